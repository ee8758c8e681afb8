// Connection control: the Port menu choices, the Link toolbar, the first-generation link's
// handlers, the USB poll and the settings commands.

#include "app/SerialDevices.h"
#include "app/StatusPanel.h"
#include "app/VclColors.h"
#include "app/fMain.h"
#include "platform/SettingsStore.h"

#include <QAction>

namespace grendalux {

namespace {

// lcNeutral leaves the switch and shares the last return, so an idle link gets the button-face
// colour, as would a value outside the enum.
QColor LinkColor(TLinkColor color) {
  switch (color) {
    case TLinkColor::lcWorking:
      return clYellow;
    case TLinkColor::lcConnected:
      return clMoneyGreen;
    case TLinkColor::lcFailed:
      return clRed;
    case TLinkColor::lcNeutral:
      break;
  }
  return clBtnFace();
}

}  // namespace

// The callbacks capture this, so the link must not call them once the form is gone. The resolver
// lets the link work with COM numbers alone: ComPortPath turns a number into a device path when
// the link asks.
void TfrmMain::CreateLinks() {
  FQMLink = std::make_unique<TQM_RS232>();
  FQMLink->SetPortResolver([this](int number) { return ComPortPath(number); });
  FQMLink->OnStatus = [this](TLinkState state) { HandleSerialStatus(state); };
  FQMLink->OnData = [this](const std::uint8_t* frame, int size, const TSample& reading) {
    HandleSerialReading(frame, size, reading);
  };
}

QString TfrmMain::ComPortPath(int number) const {
  // An empty path means that no device has this number. That covers 0, the tag BuildComPortItems
  // gives a port held by another program.
  if (number < 1 || number > kMaxComNumber) return {};
  const TRegistryStore store(FSettingsFile, QLatin1String(kComPortsSection));
  // The table is read from the settings on each call, so numbers that BuildComPortItems has just
  // saved are found without a copy to keep in step.
  const std::map<int, QString> numbers = LoadComNumbers(store);
  const auto it = numbers.find(number);
  return it == numbers.end() ? QString() : it->second;
}

void TfrmMain::ReportLinkStatus() {
  if (FQMLink) FQMLink->ReportStatus();
}

void TfrmMain::SetSerialComNumber(int number) {
  try {
    FQMLink->SetComNumber(number);
  } catch (const EPortOpenError&) {
    // The number is taken; the port's state is reported when it is next opened.
  }
}

void TfrmMain::SelectComPort() { FConnectionKind = ckComPort; }

void TfrmMain::SelectUsbCable() { FConnectionKind = ckUsbCable; }

void TfrmMain::SelectProMeter() { FConnectionKind = ckProMeter; }

void TfrmMain::COMMenuClick(QAction* item) {
  // This has to come before the kind changes: btnDisconnectClick acts only while FConnectionKind
  // is ckComPort, so after SelectUsbCable it would leave the serial link open.
  btnDisconnectClick();
  const int tag = Tag(item);
  // The two fixed items are told apart by their own tags; any other tag is taken as a COM number.
  if (tag == kTagUsbCable) {
    SelectUsbCable();
  } else if (tag == kTagProMeter) {
    SelectProMeter();
  } else {
    SelectComPort();
    // A failed reopening leaves the port closed; OpenPort then reports the failure.
    SetSerialComNumber(tag);
    FQMLink->OpenPort();
  }
  if (item) item->setChecked(true);
}

void TfrmMain::StartReceiveData() {
  if (FConnectionKind != ckComPort) return;  // the USB kinds connect through their poll
  FinishPortScan();                          // the saved COM port may still be on its way
  // Number 0 stands for no port. The test must follow FinishPortScan, or a saved port not yet
  // restored would be reported as missing.
  if (FQMLink->GetComNumber() == 0) {
    TMessage box;
    box.Caption = QStringLiteral("No port selected");
    box.Text = QStringLiteral("Select a COM port from the \"Port\" menu first");
    box.Icon = TMsgIcon::Error;
    box.Owned = true;
    FMessages->Show(box);
    btnDisconnect->setChecked(true);  // nothing started
    return;
  }
  try {
    // Success sets no button here; btnConnect is checked when the link reports lsReceiving to
    // HandleSerialStatus.
    FQMLink->Connect();
  } catch (const EPortOpenError& e) {
    TMessage box;
    box.Caption = QStringLiteral("Error");
    box.Text = QString::fromStdString(e.what());
    box.Icon = TMsgIcon::Error;
    box.Owned = true;
    FMessages->Show(box);
    btnDisconnect->setChecked(true);
  }
}

void TfrmMain::btnDisconnectClick() {
  if (FConnectionKind == ckComPort) FQMLink->Disconnect();
}

void TfrmMain::StopReceiveData() {
  btnStartRecord->setEnabled(false);
  btnStopRecord->setEnabled(false);
  // Cleared before the link closes, so an lsDisconnected status arriving after this does not call
  // StopDataRecording from HandleSerialStatus.
  FRecording = false;
  if (FConnectionKind == ckComPort && FQMLink) FQMLink->Disconnect();
}

// Sets the buttons and the recording state first, then the status panel. A plain disconnection
// also clears the readings panel, while a failed or lost link leaves the last readings on view.
void TfrmMain::HandleSerialStatus(TLinkState state) {
  FStatusColor = clBtnFace();
  switch (state) {
    case lsReceiving:
      btnConnect->setChecked(true);
      btnStartRecord->setEnabled(true);
      break;
    case lsDisconnected:
      ClearRTPanel();
      btnDisconnect->setChecked(true);
      // FRecording must still be set here, since it tells whether there is a recording to stop; it
      // is cleared only afterwards.
      if (FRecording) StopDataRecording();
      btnStartRecord->setEnabled(false);
      btnStopRecord->setEnabled(false);
      FRecording = false;
      break;
    case lsNegotiateFailed:
    case lsConnectionLost:
      if (FRecording) StopDataRecording();
      btnStartRecord->setEnabled(false);
      btnStopRecord->setEnabled(false);
      FRecording = false;
      btnDisconnect->setChecked(true);
      break;
    default:
      break;
  }
  // Runs for every state, also those the switch passes over, and after any recording was stopped,
  // so the link's text is the one left in panel 0.
  const TLinkStatusView view =
      LinkStatusView(state, FQMLink->GetVersion(), FQMLink->GetComNumber());
  SetStatusColor(LinkColor(view.Color));
  SetStatusPanelText(0, view.PanelText);
  SetStatusHint(view.Hint);
}

void TfrmMain::HandleSerialReading(const std::uint8_t* frame, int frameSize,
                                   const TSample& reading) {
  (void)frame;
  (void)frameSize;
  const TSample sample = reading;
  HandleReading(sample);
}

// The readings panel follows every reading, recorded or not. Panel 0 is shared: the link's status
// stands there until a recorded sample replaces it with the recorder's text.
void TfrmMain::HandleReading(const TSample& sample) {
  UpdateRTPanel(sample);
  if (!FRecording) return;
  // RecordData takes its sample by non-const reference, so it gets a copy and the caller's reading
  // stays as it was.
  TSample stored = sample;
  RecordData(stored);
  if (!FRecording) return;  // memory ran out; the link's state is back in the panel
  SetStatusPanelText(0, FRecorder.StatusText());
  SetStatusHint(FRecorder.StatusHint());
}

void TfrmMain::tbtnQMIITareClick() {}

void TfrmMain::ComboBox1Change(int index) { (void)index; }

void TfrmMain::tmrUSBPollTimer() {}

void TfrmMain::tmrRestartConnectionTimer() {}

}  // namespace grendalux
