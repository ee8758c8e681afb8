// Connection control: the Port menu choices, the Link toolbar, the USB poll and the
// settings commands. Empty until the meter links are built; the controls are already wired.

#include "app/fMain.h"

namespace grendalux {

void TfrmMain::CreateLinks() {}

void TfrmMain::ReportLinkStatus() {}

void TfrmMain::SetSerialComNumber(int number) { (void)number; }

void TfrmMain::SelectComPort() { FConnectionKind = ckComPort; }

void TfrmMain::SelectUsbCable() { FConnectionKind = ckUsbCable; }

void TfrmMain::SelectProMeter() { FConnectionKind = ckProMeter; }

void TfrmMain::COMMenuClick(QAction* item) { (void)item; }

void TfrmMain::StartReceiveData() {}

void TfrmMain::btnDisconnectClick() {}

void TfrmMain::StopReceiveData() {}

void TfrmMain::tbtnQMIITareClick() {}

void TfrmMain::ComboBox1Change(int index) { (void)index; }

void TfrmMain::tmrUSBPollTimer() {}

void TfrmMain::tmrRestartConnectionTimer() {}

}  // namespace grendalux
