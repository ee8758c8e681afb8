// Program entry.

#include "app/QtMessageService.h"
#include "app/SerialDevices.h"
#include "app/fMain.h"
#include "sim/SerialMeterSim.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Grendalux"));
  QApplication::setOrganizationName(QStringLiteral("Quillonbergwerk"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.svg")));

  grendalux::TQtMessageService messages;
  grendalux::TQtFileDialogService fileDialogs;
  grendalux::TMainWindowOptions options;
  options.Messages = &messages;
  options.FileDialogs = &fileDialogs;
  options.Arguments = QApplication::arguments().mid(1);

  // --demo: a simulated first-generation meter on a pseudo-terminal, offered in the Port
  // menu like any serial port.
  std::unique_ptr<grendalux::sim::TSerialMeterSim> demoMeter;
  if (options.Arguments.removeAll(QStringLiteral("--demo")) > 0) {
    demoMeter = std::make_unique<grendalux::sim::TSerialMeterSim>('B');
    QString error;
    if (demoMeter->Start(&error)) {
      grendalux::AddExtraComDevice(demoMeter->DevicePath());
    } else {
      std::fprintf(stderr, "grendalux: no demo meter: %s\n", error.toLocal8Bit().constData());
    }
  }

  grendalux::TfrmMain frmMain(options);
  messages.SetOwner(&frmMain);
  fileDialogs.SetOwner(&frmMain);
  frmMain.show();
  return QApplication::exec();
}
