// Connection control: the Port menu choices, the Link toolbar, the first-generation link's
// handlers, the USB poll and the settings commands.

#include "app/MainWindow.h"
#include "app/Palette.h"
#include "app/SerialDevices.h"
#include "app/UsbLinkMessages.h"
#include "core/NumberFormat.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QComboBox>

namespace grendalux {

namespace {

QColor LinkColor(TLinkColor color) {
  switch (color) {
    case TLinkColor::lcWorking:
      return clYellow;
    case TLinkColor::lcConnected:
      return clMoneyGreen;
    case TLinkColor::lcFailed:
      return clRed;
    case TLinkColor::lcWarning:
      return clWarning;
    case TLinkColor::lcNeutral:
      break;
  }
  return clBtnFace();
}

}  // namespace

void TfrmMain::CreateLinks() {
  FMeter->SerialLink().SetPortResolver([this](int number) { return ComPortPath(number); });
  // The meter's session takes the link's readings and states and hands them on, stopping a
  // recording first when the link ends. The serial link stays attached while a USB kind is
  // chosen until that kind has a link of its own. Within one reading the meter publishes, then
  // the window records and marks an alarm, then the meter checks its stop conditions.
  connect(FMeter.get(), &TLiveMeter::LiveReading, this,
          [this](const TSample& reading) { UpdateRTPanel(reading); });
  connect(FMeter.get(), &TLiveMeter::SampleRecorded, this, [this](const TSample& sample) {
    RecordData(sample);
    MarkAlarm();
  });
  connect(FMeter.get(), &TLiveMeter::RecordingStopped, this,
          [this](TStopReason reason) { RecordingStoppedBySession(reason); });
  connect(FMeter.get(), &TLiveMeter::LinkStateChanged, this,
          [this](const TLinkStatus& status) { HandleLinkState(status); });
  FMeter->Session().SetKeepThroughReconnects(KeepRecording1->isChecked());
  tmrMeterWait = new QTimer(this);
  tmrMeterWait->setInterval(kMeterWaitTickMs);
  connect(tmrMeterWait, &QTimer::timeout, this, [this] { ShowMeterWait(); });
}

void TfrmMain::KeepRecordingClick(bool keep) {
  // Turned off during a wait, the wait ends as a lost meter always ended a recording.
  FMeter->Session().SetKeepThroughReconnects(keep);
  TRegistryStore store(FSettingsFile);
  store.WriteInteger(QLatin1String(kKeepRecordingSetting), keep ? 1 : 0);
  store.Flush();
}

void TfrmMain::ShowMeterWait() {
  if (!FMeter->Session().WaitingForMeter()) {
    tmrMeterWait->stop();
    return;
  }
  // The recording is paused, not ended: its time counts on as it did while recording.
  FStatusBar->SetText(0,
                      QLatin1String(kTextWaitingForMeter) + QStringLiteral("  ") +
                          FormatFixed(FMeter->Session().RunningSeconds(), 3) +
                          QStringLiteral(" Seconds"),
                      FMeter->Session().WaitingForMeter());
  FStatusBar->SetHint(FMeter->Session().WaitingHint());
}

IMeterLink* TfrmMain::ActiveLink() const { return FMeter->KindLink(); }

void TfrmMain::AttachActiveLink() {
  IMeterLink* link = ActiveLink();
  if (FMeter->Session().Link() == link) return;
  // The link left behind no longer reports: a recording from it ends here.
  if (FMeter->Session().Recording()) StopDataRecording();
  FMeter->Session().Attach(link);
  // The link left behind reports its end to nobody now: shown disconnected here, as after
  // Disconnect, so no reading of it stays on the panels and nothing records from it.
  ClearRTPanel();
  btnDisconnect->setChecked(true);
  btnStartRecord->setEnabled(false);
  btnStopRecord->setEnabled(false);
  UpdateQMIIControls();
}

void TfrmMain::UpdateQMIIControls() {
  const bool usb = FMeter->Kind() != ckComPort;
  tbtnQMIITare->setEnabled(usb && FMeter->UsbLink().CanTare());
  ComboBox1->setEnabled(usb && FMeter->Kind() == ckProMeter && FMeter->UsbLink().CanSetBlades());
}

QString TfrmMain::ComPortPath(int number) const {
  if (number < 1 || number > kMaxComNumber) return {};
  const TRegistryStore store(FSettingsFile, QLatin1String(kComPortsSection));
  const std::map<int, QString> numbers = LoadComNumbers(store);
  const auto it = numbers.find(number);
  return it == numbers.end() ? QString() : it->second;
}

void TfrmMain::ReportLinkStatus() {
  if (IMeterLink* link = FMeter->Session().Link()) link->ReportStatus();
}

void TfrmMain::SetSerialComNumber(int number) {
  try {
    FMeter->SerialLink().SetComNumber(number);
  } catch (const EPortOpenError&) {
    // The number is taken; the port's state is reported when it is next opened.
  }
}

void TfrmMain::SelectComPort() {
  FMeter->SetKind(ckComPort);
  AttachActiveLink();
}

void TfrmMain::SelectUsbCable() {
  FMeter->SetKind(ckUsbCable);
  FMeter->UsbLink().SelectKind(ckUsbCable);
  AttachActiveLink();
}

void TfrmMain::SelectProMeter() {
  FMeter->SetKind(ckProMeter);
  FMeter->UsbLink().SelectKind(ckProMeter);
  AttachActiveLink();
}

QAction* TfrmMain::PortItemInUse() const {
  if (FMeter->Kind() == ckUsbCable) return Quandrelo1;
  if (FMeter->Kind() == ckProMeter) return TolvandrimeterPRO1;
  for (QAction* item : PortItems())
    if (item != Quandrelo1 && item != TolvandrimeterPRO1 &&
        Tag(item) == FMeter->SerialLink().GetComNumber())
      return item;
  return nullptr;
}

void TfrmMain::COMMenuClick(QAction* item) {
  if (FMeter->Session().Recording()) {
    // The group has already moved its check to the new item.
    QAction* inUse = PortItemInUse();
    TMessage question;
    question.Caption = QStringLiteral("Recording");
    question.Text = QStringLiteral(
        "A recording is running. Choosing another port ends it.\n\nEnd the recording and "
        "change the port?");
    question.Icon = TMsgIcon::Question;
    question.Buttons = TMsgButtons::YesNo;
    question.Owned = true;
    if (FMessages->Show(question) != TMsgResult::Yes) {
      if (inUse) {
        inUse->setChecked(true);
      } else if (item) {
        item->setChecked(false);
      }
      return;
    }
    StopDataRecording();
  }
  btnDisconnectClick();
  const int tag = Tag(item);
  if (tag == kTagUsbCable) {
    SelectUsbCable();
  } else if (tag == kTagProMeter) {
    SelectProMeter();
  } else {
    SelectComPort();
    // A failed reopening leaves the port closed; OpenPort then reports the failure.
    SetSerialComNumber(tag);
    FMeter->SerialLink().OpenPort();
  }
  if (item) item->setChecked(true);
}

void TfrmMain::StartReceiveData() {
  IMeterLink* link = ActiveLink();
  FinishPortScan();  // the saved COM port may still be on its way
  if (const std::optional<TLinkRefusal> refusal = link->ConnectLink()) {
    TMessage box;
    box.Caption = refusal->Caption;
    box.Text = refusal->Text;
    box.Icon = refusal->Icon;
    box.Owned = true;
    FMessages->Show(box);
    btnDisconnect->setChecked(true);  // nothing started
  }
}

void TfrmMain::btnDisconnectClick() {
  if (IMeterLink* link = ActiveLink()) link->DisconnectLink();
}

void TfrmMain::StopReceiveData() {
  btnStartRecord->setEnabled(false);
  btnStopRecord->setEnabled(false);
  // Closing: whatever still records ends here without the window's stop steps.
  FMeter->Session().Stop();
  if (IMeterLink* link = ActiveLink()) link->DisconnectLink();
}

void TfrmMain::HandleLinkState(const TLinkStatus& status) {
  // A recording the state ends was stopped by the session before this runs.
  switch (status.Activity) {
    case TLinkActivity::laStreaming:
      btnConnect->setChecked(true);
      // The stream also resumes after a pause or a lost meter while a recording runs.
      btnStartRecord->setEnabled(!FMeter->Session().Recording());
      if (FMeter->Session().Recording()) btnDisconnect->setEnabled(false);
      tmrMeterWait->stop();
      break;
    case TLinkActivity::laReconnecting:
      // The last reading is not the meter's now; the user may give up on the meter:
      // Disconnect ends the recording, as Stop does.
      ClearRTPanel();
      btnDisconnect->setEnabled(true);
      break;
    case TLinkActivity::laStopped:
      ClearRTPanel();
      btnDisconnect->setChecked(true);
      btnStartRecord->setEnabled(false);
      btnStopRecord->setEnabled(false);
      break;
    case TLinkActivity::laFailed:
      btnStartRecord->setEnabled(false);
      btnStopRecord->setEnabled(false);
      btnDisconnect->setChecked(true);
      break;
    default:
      break;
  }
  if (!status.View.PanelText.isEmpty()) {
    FStatusBar->SetColor(LinkColor(status.View.Color));
    FStatusBar->SetText(0, status.View.PanelText, FMeter->Session().WaitingForMeter());
  }
  if (!status.View.Hint.isEmpty()) FStatusBar->SetHint(status.View.Hint);
  if (status.Activity == TLinkActivity::laReconnecting && FMeter->Session().WaitingForMeter()) {
    ShowMeterWait();
    tmrMeterWait->start();
  } else if (status.Activity != TLinkActivity::laReconnecting) {
    tmrMeterWait->stop();
  }
  UpdateQMIIControls();
  WatchLinkState(status);
  MqttLinkState(status);
}

void TfrmMain::HandleSerialStatus(TLinkState state) {
  FMeter->Session().HandleLinkState(TLinkStatus{
      SerialLinkActivity(state),
      LinkStatusView(state, FMeter->SerialLink().GetVersion(), FMeter->SerialLink().GetComNumber()),
      state});
}

void TfrmMain::HandleReading(const TSample& sample) { FMeter->Session().HandleReading(sample); }

void TfrmMain::tbtnQMIITareClick() {
  if (FMeter->Kind() != ckComPort) FMeter->UsbLink().Tare();
}

void TfrmMain::ComboBox1Change(int index) {
  // Items "2" to "7": the blade count is the index plus 2.
  if (FMeter->Kind() == ckProMeter && index >= 0) FMeter->UsbLink().SetBlades(index + 2);
}

}  // namespace grendalux
