// MQTT publishing from the window: File > MQTT Publishing turns it on and off, File > MQTT
// Settings... sets the broker, and the status bar shows the publisher's state. Recorded
// samples are handed to the publisher, whose threads do the rest.

#include "app/MainWindow.h"
#include "app/MqttDialog.h"
#include "app/OutputsController.h"

#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace grendalux {
namespace {

// Turns an MQTT publisher on and off from a checkable menu item and mirrors its state in a status
// bar label. MqttPublishingClick settles the broker and password, saves the on/off setting, then
// calls EnsureMqttPublisher, which builds a publisher only while the item is checked. FMeter owns
// the publisher; FMqttMeter remembers the meter name it was built for, so a link state arriving
// through MqttLinkState can replace it when that name changes. The timer polls the publisher's
// status from its start until StopMqttPublisher.
constexpr int kMqttStatusMs = 500;

}  // namespace

void TfrmMain::CreateMqttControls() {
  MqttPublishing1 = new QAction(QStringLiteral("MQTT Publishing"), this);
  MqttPublishing1->setObjectName(QStringLiteral("MqttPublishing1"));
  MqttPublishing1->setCheckable(true);
  MqttPublishing1->setStatusTip(
      QStringLiteral("Publishes each recorded reading to the MQTT broker of MQTT Settings"));
  MqttSettings1 = new QAction(QStringLiteral("MQTT Settings..."), this);
  MqttSettings1->setObjectName(QStringLiteral("MqttSettings1"));
  MqttSettings1->setStatusTip(
      QStringLiteral("The broker, topic prefix, TLS and login for MQTT publishing"));
  // After Report..., in a group of their own.
  const QList<QAction*> actions = mnuFile->actions();
  const qsizetype report = actions.indexOf(FOutputs->Action(QStringLiteral("Report1")));
  // A missing Report item gives index -1 and a last one has nothing after it: both leave before
  // null, and insertAction then appends. With Report at index 4 of 9, before is item 5, and the
  // three inserts ahead of it keep their order.
  QAction* before = report >= 0 && report + 1 < actions.size() ? actions[report + 1] : nullptr;
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  mnuFile->insertAction(before, separator);
  mnuFile->insertAction(before, MqttPublishing1);
  mnuFile->insertAction(before, MqttSettings1);
  connect(MqttPublishing1, &QAction::triggered, this, [this](bool on) { MqttPublishingClick(on); });
  connect(MqttSettings1, &QAction::triggered, this, [this] { MqttSettingsClick(); });

  sbMqtt = new QLabel(statusBar());
  sbMqtt->setObjectName(QStringLiteral("sbMqtt"));
  sbMqtt->setFrameShape(QFrame::StyledPanel);
  sbMqtt->setFrameShadow(QFrame::Sunken);
  sbMqtt->hide();
  statusBar()->insertPermanentWidget(3, sbMqtt, 0);
  tmrMqttStatus = new QTimer(this);
  tmrMqttStatus->setObjectName(QStringLiteral("tmrMqttStatus"));
  tmrMqttStatus->setInterval(kMqttStatusMs);
  connect(tmrMqttStatus, &QTimer::timeout, this, [this] { ShowMqttStatus(); });

  // On as it was left; a password to ask for waits until the window is up.
  if (LoadMqttPublishing(FSettingsFile)) {
    QTimer::singleShot(0, this, [this] {
      // setChecked does not emit triggered, so the handler is called by hand, and only after the
      // check: EnsureMqttPublisher returns at once while the item is unchecked.
      MqttPublishing1->setChecked(true);
      MqttPublishingClick(true);
    });
  }
}

void TfrmMain::MqttPublishingClick(bool on) {
  if (!on) {
    StopMqttPublisher();
    SaveMqttPublishing(FSettingsFile, false);
    return;
  }
  publish::TMqttSettings settings = LoadMqttSettings(FSettingsFile);
  // An empty host means no broker is set, so the settings dialog comes first. It saves what was
  // accepted, which the second load picks up.
  bool ready = !settings.Host.empty() || AskMqttSettings();
  settings = LoadMqttSettings(FSettingsFile);
  // Without a user name no password is looked for. An empty password already entered counts as
  // known, because the optional then holds a value.
  if (ready && !settings.User.empty() && !FMqttPassword) {
    // Once per start: from the secret store, or else from the user.
    if (const std::optional<std::string> kept = FSecrets->Lookup(settings.Host, settings.User))
      FMqttPassword = *kept;
    else
      ready = AskMqttPassword(settings);
  }
  if (!ready) {
    // Off, in the menu and in the settings alike, until the user turns it on again.
    MqttPublishing1->setChecked(false);
    SaveMqttPublishing(FSettingsFile, false);
    return;
  }
  SaveMqttPublishing(FSettingsFile, true);
  EnsureMqttPublisher();
}

// Returns false on cancel, with nothing saved. The dialog opens with this run's password, or else
// the one stored for the host and user, so accepting it unchanged keeps the login.
bool TfrmMain::AskMqttSettings() {
  TfrmMqttSettings dialog(FSecrets->Available(), this);
  publish::TMqttSettings settings = LoadMqttSettings(FSettingsFile);
  if (FMqttPassword) {
    settings.Password = *FMqttPassword;
  } else if (!settings.User.empty()) {
    settings.Password = FSecrets->Lookup(settings.Host, settings.User).value_or(std::string());
  }
  dialog.SetSettings(settings);
  if ((ExecDialog ? ExecDialog(dialog) : dialog.exec()) != QDialog::Accepted) return false;
  const publish::TMqttSettings chosen = dialog.Settings();
  publish::TMqttSettings stored = chosen;
  stored.Password.clear();  // never into the settings file
  SaveMqttSettings(FSettingsFile, stored);
  FMqttPassword = chosen.Password;
  if (!chosen.User.empty() && FSecrets->Available())
    FSecrets->Store(chosen.Host, chosen.User, chosen.Password);
  return true;
}

bool TfrmMain::AskMqttPassword(const publish::TMqttSettings& settings) {
  TfrmMqttPassword dialog(QString::fromStdString(settings.User),
                          QString::fromStdString(settings.Host), this);
  if ((ExecDialog ? ExecDialog(dialog) : dialog.exec()) != QDialog::Accepted) return false;
  FMqttPassword = dialog.Password().toStdString();
  if (FSecrets->Available()) FSecrets->Store(settings.Host, settings.User, *FMqttPassword);
  return true;
}

// The publisher has to be stopped first: with an unchanged meter name EnsureMqttPublisher would
// keep the running one, and with it the old settings.
void TfrmMain::MqttSettingsClick() {
  if (!AskMqttSettings() || !MqttPublishing1->isChecked()) return;
  // The new settings apply at once.
  StopMqttPublisher();
  EnsureMqttPublisher();
}

// COM port 3 gives "COM 3". A USB meter gives its serial number, or "pro" or "cable" while that is
// empty.
std::string TfrmMain::MqttMeterName() const {
  switch (FMeter->Kind()) {
    case ckComPort:
      return QStringLiteral("COM %1").arg(FMeter->SerialLink().GetComNumber()).toStdString();
    case ckProMeter:
    case ckUsbCable:
      if (!FMeter->UsbLink().OpenedSerial().isEmpty())
        return FMeter->UsbLink().OpenedSerial().toStdString();
      return FMeter->Kind() == ckProMeter ? "pro" : "cable";
  }
  return "meter";
}

// Keeps a publisher already running under the same meter name, so repeated streaming reports do
// not restart it. One begun as "pro" is replaced once the serial number is known, since the name
// is passed in at construction.
void TfrmMain::EnsureMqttPublisher() {
  if (!MqttPublishing1->isChecked()) return;
  const std::string meter = MqttMeterName();
  if (FMeter->Publisher() && meter == FMqttMeter) return;
  publish::TMqttSettings settings = LoadMqttSettings(FSettingsFile);
  settings.Password = FMqttPassword.value_or(std::string());
  FMeter->SetPublisher(
      std::make_unique<publish::TMqttPublisher>(settings, meter, FMeter->Kind() == ckProMeter));
  FMqttMeter = meter;
  publish::TMqttPublisher& publisher = *FMeter->Publisher();
  publisher.Start();
  // The new publisher has been told no link state yet, so it gets the text now in the first panel
  // instead of waiting for the next change.
  const QString state = FStatusBar->Text(0);
  if (!state.isEmpty()) publisher.SetLinkState(state.toStdString());
  tmrMqttStatus->start();
  ShowMqttStatus();
}

void TfrmMain::StopMqttPublisher() {
  // Cleared before ShowMqttStatus runs, which hides the label only when it finds no publisher.
  FMeter->SetPublisher(nullptr);
  FMqttMeter.clear();
  tmrMqttStatus->stop();
  ShowMqttStatus();
}

void TfrmMain::ShowMqttStatus() {
  const publish::TMqttPublisher* publisher = FMeter->Publisher();
  if (!publisher) {
    sbMqtt->hide();
    return;
  }
  const publish::TMqttStatus status = publisher->Status();
  sbMqtt->setText(QString::fromStdString(publish::MqttStatusText(status)));
  sbMqtt->setToolTip(
      QString::fromStdString(status.Detail.empty() ? publisher->ReadingsTopic() : status.Detail));
  const bool trouble = status.State == publish::TMqttState::Refused ||
                       status.State == publish::TMqttState::Reconnecting;
  // Asked every half second: a style sheet set again polishes the panel again.
  const QString look = trouble ? QStringLiteral("color: #B00000;") : QString();
  if (sbMqtt->styleSheet() != look) sbMqtt->setStyleSheet(look);
  sbMqtt->show();
}

void TfrmMain::MqttLinkState(const TLinkStatus& status) {
  // A link state that arrives before CreateMqttControls has made the item is ignored here.
  if (!MqttPublishing1 || !MqttPublishing1->isChecked()) return;
  // A USB meter's serial number is known once its link streams.
  if (status.Activity == TLinkActivity::laStreaming) EnsureMqttPublisher();
  if (FMeter->Publisher() && !status.View.PanelText.isEmpty())
    FMeter->Publisher()->SetLinkState(status.View.PanelText.toStdString());
}

}  // namespace grendalux
