// The COM items of the Port menu.

#include "app/MainWindow.h"
#include "app/SerialDevices.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMetaObject>
#include <QThread>

#include <future>
#include <memory>

namespace grendalux {

void TfrmMain::StartPortScan() {
  // The tests open ports (and take lock files) and new numbers go to disk: none of it may
  // hold up the first paint. The menu is completed when the scan is done, or earlier when
  // something needs it (the menu opening, a connect, the settings saved at close).
  ISerialDeviceSource* devices = FSerialDevices;
  const QString settingsFile = FSettingsFile;
  // A QThread: the ports' test opens a QSerialPort, whose notifiers need one.
  auto done = std::make_shared<std::promise<TPortScanResult>>();
  FPortScan = done->get_future();
  QThread* scan = QThread::create([this, devices, settingsFile, done] {
    TPortScanResult result = ScanComPorts(*devices, settingsFile);
    QMetaObject::invokeMethod(
        this, [this] { FinishPortScan(); }, Qt::QueuedConnection);
    // Last: the window's destructor waits for this and nothing after it touches the window.
    done->set_value(std::move(result));
  });
  connect(scan, &QThread::finished, scan, &QObject::deleteLater);
  scan->start();
  connect(mnuPort, &QMenu::aboutToShow, this, [this] { FinishPortScan(); });
}

void TfrmMain::FinishPortScan() {
  if (!FPortScan.valid()) return;
  BuildComPortItems(FPortScan.get());
  // The COM port saved at the last close, unless a port was chosen in the meantime.
  if (FSavedComPort >= 1 && FSavedComPort <= kMaxComNumber && CheckedPortTag() == 0) {
    bool present = false;
    for (QAction* item : PortItems()) {
      if (Tag(item) == FSavedComPort) {
        item->setChecked(true);
        present = true;
      }
    }
    if (present) SetSerialComNumber(FSavedComPort);
  }
}

void TfrmMain::BuildComPortItems(const TPortScanResult& scan) {
  for (QAction* item : mnuPort->actions()) {
    if (item->actionGroup() == grpPort && item != Quandrelo1 && item != TolvandrimeterPRO1) {
      grpPort->removeAction(item);
      delete item;
    }
  }
  for (const auto& [number, path] : scan.Numbers) {
    auto* item = new QAction(QStringLiteral("COM &%1").arg(number), mnuPort);
    mnuPort->insertAction(sepPortOptions, item);
    item->setObjectName(QStringLiteral("COM%1").arg(number));
    item->setCheckable(true);
    item->setToolTip(path);
    item->setStatusTip(path);
    // A port another program holds is shown, but cannot be chosen.
    const auto probe = scan.Probes.find(path);
    const bool available = probe != scan.Probes.end() && probe->second == TPortProbe::ppAvailable;
    item->setEnabled(available);
    item->setData(available ? number : 0);
    grpPort->addAction(item);
  }
}

int TfrmMain::Tag(const QAction* item) { return item ? item->data().toInt() : 0; }

std::vector<QAction*> TfrmMain::PortItems() const {
  // Whoever reads the menu sees it complete.
  const_cast<TfrmMain*>(this)->FinishPortScan();
  std::vector<QAction*> items;
  for (QAction* a : mnuPort->actions()) {
    if (a->actionGroup() == grpPort) items.push_back(a);
  }
  return items;
}

int TfrmMain::CheckedPortTag() const {
  int tag = 0;
  for (QAction* item : PortItems()) {
    if (item->isChecked()) tag = Tag(item);
  }
  return tag;
}

}  // namespace grendalux
