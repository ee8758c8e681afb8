/*
 * Stores the MQTT broker's settings and builds the dialogs that ask for them. The same settings
 * structure links both halves: the load function fills one, SetSettings puts one into the fields,
 * and Settings reads the fields back into one that can be saved. Whether publishing is on has its
 * own pair of functions, so the switch can change without rewriting the broker's settings. The
 * second dialog asks for nothing but a password and stores nothing itself.
 */
#include "app/MqttDialog.h"

#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace grendalux {
namespace {

// Settings and publishing switch share this section, so their key names must differ.
const QString kSection = QStringLiteral("MQTT");

}  // namespace

// The key names must match those in SaveMqttSettings. Port, Prefix and Tls have their fallbacks
// here; Password is not read and keeps the structure's default.
publish::TMqttSettings LoadMqttSettings(const QString& settingsFile) {
  const TRegistryStore store(settingsFile, kSection);
  publish::TMqttSettings s;
  s.Host = store.ReadString(QStringLiteral("Host")).toStdString();
  s.Port = store.ReadInteger(QStringLiteral("Port"), publish::kMqttPort);
  s.Prefix = store.ReadString(QStringLiteral("Prefix"), QStringLiteral("grendalux")).toStdString();
  s.ClientId = store.ReadString(QStringLiteral("ClientId")).toStdString();
  // The flag is stored as a number: SaveMqttSettings writes 1 or 0, and any value but 0 reads as
  // on.
  s.Tls = store.ReadInteger(QStringLiteral("Tls"), 0) != 0;
  s.CaFile = store.ReadString(QStringLiteral("CaFile")).toStdString();
  s.User = store.ReadString(QStringLiteral("User")).toStdString();
  return s;
}

// s.Password is not written, so a caller that wants to keep it must do so separately.
void SaveMqttSettings(const QString& settingsFile, const publish::TMqttSettings& s) {
  TRegistryStore store(settingsFile, kSection);
  store.WriteString(QStringLiteral("Host"), QString::fromStdString(s.Host));
  store.WriteInteger(QStringLiteral("Port"), s.Port);
  store.WriteString(QStringLiteral("Prefix"), QString::fromStdString(s.Prefix));
  store.WriteString(QStringLiteral("ClientId"), QString::fromStdString(s.ClientId));
  store.WriteInteger(QStringLiteral("Tls"), s.Tls ? 1 : 0);
  store.WriteString(QStringLiteral("CaFile"), QString::fromStdString(s.CaFile));
  store.WriteString(QStringLiteral("User"), QString::fromStdString(s.User));
  store.Flush();
}

// A settings file without the key counts as publishing off.
bool LoadMqttPublishing(const QString& settingsFile) {
  return TRegistryStore(settingsFile, kSection).ReadInteger(QStringLiteral("Publish"), 0) != 0;
}

void SaveMqttPublishing(const QString& settingsFile, bool on) {
  TRegistryStore store(settingsFile, kSection);
  store.WriteInteger(QStringLiteral("Publish"), on ? 1 : 0);
  store.Flush();
}

TfrmMqttSettings::TfrmMqttSettings(bool secretStore, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMqttSettings"));
  setWindowTitle(QStringLiteral("MQTT Settings"));
  // Returns the plain QWidget pointer, so each call casts back to the type it has just created.
  // The type in the cast and the one after new must agree, since static_cast does not check this.
  const auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  edtHost = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtMqttHost"));
  edtHost->setPlaceholderText(QStringLiteral("broker.lab or 192.168.1.20"));
  spnPort = static_cast<QSpinBox*>(named(new QSpinBox(this), "spnMqttPort"));
  // The spin box also limits values set by code: a stored port of 70000 would show as 65535.
  spnPort->setRange(1, 65535);
  edtPrefix = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtMqttPrefix"));
  edtClientId = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtMqttClientId"));
  edtClientId->setPlaceholderText(QStringLiteral("made up at each connection"));
  chkTls =
      static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Use TLS"), this), "chkMqttTls"));
  edtCaFile = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtMqttCaFile"));
  edtCaFile->setPlaceholderText(QStringLiteral("the system's authorities"));
  btnCaFile = static_cast<QPushButton*>(
      named(new QPushButton(QStringLiteral("Browse..."), this), "btnMqttCaFile"));
  edtUser = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtMqttUser"));
  edtUser->setPlaceholderText(QStringLiteral("none"));
  edtPassword = static_cast<QLineEdit*>(named(new QLineEdit(this), "edtMqttPassword"));
  edtPassword->setEchoMode(QLineEdit::Password);

  // This row and the form are made without a parent; adding them to the outer layout hands them to
  // the dialog.
  auto* caRow = new QHBoxLayout;
  caRow->addWidget(edtCaFile, 1);
  caRow->addWidget(btnCaFile);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Host:"), edtHost);
  form->addRow(QStringLiteral("Port:"), spnPort);
  form->addRow(QStringLiteral("Topic prefix:"), edtPrefix);
  form->addRow(QStringLiteral("Client id:"), edtClientId);
  form->addRow(QString(), chkTls);
  form->addRow(QStringLiteral("CA file:"), caRow);
  form->addRow(QStringLiteral("User name:"), edtUser);
  form->addRow(QStringLiteral("Password:"), edtPassword);
  auto* note =
      new QLabel(secretStore ? QStringLiteral("The password is kept in the desktop's secret store.")
                             : QStringLiteral("No secret store is available: the password is "
                                              "kept only until the program ends."),
                 this);
  note->setObjectName(QStringLiteral("lblMqttPasswordNote"));
  note->setWordWrap(true);
  form->addRow(QString(), note);
  auto* topics = new QLabel(this);
  topics->setObjectName(QStringLiteral("lblMqttTopics"));
  topics->setWordWrap(true);
  form->addRow(QString(), topics);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Must be set before SetSettings runs at the end of this constructor, as that enables or
  // disables the button.
  btnOk = buttons->button(QDialogButtonBox::Ok);
  btnOk->setObjectName(QStringLiteral("btnMqttOk"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // The prefix goes through TopicPrefix just as in Settings(), so the note shows the form that
  // will be used, not the raw text. One arg() fills both places: a resulting prefix of "lab" gives
  // lab/METER/readings and lab/METER/status. The label is captured by value because the slot
  // outlives this constructor.
  const auto showTopics = [this, topics] {
    const std::string prefix = publish::TopicPrefix(edtPrefix->text().toStdString());
    topics->setText(QStringLiteral("Readings go to %1/METER/readings, the link's state to "
                                   "%1/METER/status (METER: the device's serial number or "
                                   "COM port).")
                        .arg(QString::fromStdString(prefix)));
  };
  connect(edtPrefix, &QLineEdit::textChanged, this, showTopics);
  // A host of spaces alone counts as empty and keeps OK disabled.
  connect(edtHost, &QLineEdit::textChanged, this,
          [this] { btnOk->setEnabled(!edtHost->text().trimmed().isEmpty()); });
  connect(chkTls, &QCheckBox::toggled, this, [this](bool on) {
    // The usual port follows the choice unless another was typed.
    if (on && spnPort->value() == publish::kMqttPort) spnPort->setValue(publish::kMqttTlsPort);
    // A port such as 9000 equals neither usual one and stays through any number of toggles.
    if (!on && spnPort->value() == publish::kMqttTlsPort) spnPort->setValue(publish::kMqttPort);
    UpdateTls();
  });
  connect(btnCaFile, &QPushButton::clicked, this, &TfrmMqttSettings::ChooseCaFile);
  // Default settings bring the fields, the OK button and the CA file row into a consistent state
  // before a caller sets its own.
  SetSettings({});
  // Called directly because textChanged is emitted only when the text really changes; an empty
  // prefix put into an empty field would leave the note blank.
  showTopics();
}

// Fills the fields and then sets what depends on them.
void TfrmMqttSettings::SetSettings(const publish::TMqttSettings& s) {
  edtHost->setText(QString::fromStdString(s.Host));
  // TLS comes before the port, because toggling it may swap the port. The other way round, stored
  // settings with TLS on and a port of kMqttPort would end up with kMqttTlsPort.
  chkTls->setChecked(s.Tls);
  spnPort->setValue(s.Port);
  edtPrefix->setText(QString::fromStdString(s.Prefix));
  edtClientId->setText(QString::fromStdString(s.ClientId));
  edtCaFile->setText(QString::fromStdString(s.CaFile));
  edtUser->setText(QString::fromStdString(s.User));
  edtPassword->setText(QString::fromStdString(s.Password));
  // Done here as well as in the slots, which stay silent when a value does not change, for example
  // an empty host on a new dialog.
  btnOk->setEnabled(!edtHost->text().trimmed().isEmpty());
  UpdateTls();
}

// Outer spaces are cut from host, client id, file and user name, as they easily come along when
// pasting. The password is taken exactly as typed, since a space may belong to it.
publish::TMqttSettings TfrmMqttSettings::Settings() const {
  publish::TMqttSettings s;
  s.Host = edtHost->text().trimmed().toStdString();
  s.Port = spnPort->value();
  s.Prefix = publish::TopicPrefix(edtPrefix->text().toStdString());
  s.ClientId = edtClientId->text().trimmed().toStdString();
  s.Tls = chkTls->isChecked();
  s.CaFile = edtCaFile->text().trimmed().toStdString();
  s.User = edtUser->text().trimmed().toStdString();
  s.Password = edtPassword->text().toStdString();
  return s;
}

// Only the controls are disabled: a CA file already entered stays in its field, and Settings()
// still returns it with TLS off.
void TfrmMqttSettings::UpdateTls() {
  edtCaFile->setEnabled(chkTls->isChecked());
  btnCaFile->setEnabled(chkTls->isChecked());
}

// The dialog starts at the file now in the field. Cancelling gives an empty name, and the field
// keeps its text.
void TfrmMqttSettings::ChooseCaFile() {
  const QString file =
      QFileDialog::getOpenFileName(this, QStringLiteral("CA file"), edtCaFile->text(),
                                   QStringLiteral("Certificates (*.crt *.pem);;All files (*)"));
  if (!file.isEmpty()) edtCaFile->setText(file);
}

TfrmMqttPassword::TfrmMqttPassword(const QString& user, const QString& host, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frmMqttPassword"));
  setWindowTitle(QStringLiteral("MQTT Password"));
  auto* layout = new QVBoxLayout(this);
  // Both values go in with one arg() call, so a "%2" inside the user name is shown as it is and
  // not replaced by the host.
  auto* text = new QLabel(
      QStringLiteral("MQTT publishing is on. The password of \"%1\" on %2:").arg(user, host), this);
  text->setObjectName(QStringLiteral("lblMqttPassword"));
  text->setWordWrap(true);
  layout->addWidget(text);
  edtPassword = new QLineEdit(this);
  edtPassword->setObjectName(QStringLiteral("edtMqttPassword"));
  edtPassword->setEchoMode(QLineEdit::Password);
  layout->addWidget(edtPassword);
  auto* note = new QLabel(
      QStringLiteral("Cancel: publishing stays off until it is turned on again and a password is "
                     "given (File > MQTT Publishing)."),
      this);
  note->setObjectName(QStringLiteral("lblMqttPasswordCancel"));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  setMinimumWidth(360);
}

// Gives the field's text however the dialog was closed, so the caller must first check that it was
// accepted.
QString TfrmMqttPassword::Password() const { return edtPassword->text(); }

}  // namespace grendalux
