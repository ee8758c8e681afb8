// Program entry.

#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/QtMessageService.h"
#include "app/SerialDevices.h"
#include "app/SvgIcon.h"
#include "app/WindowStyle.h"
#include "record/RecordingJournal.h"
#include "sim/SerialMeterSim.h"
#include "sim/SimMeterII.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {

int gSignalFds[2] = {-1, -1};

void OnTerminate(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(gSignalFds[0], &c, 1);
}

// A logout or `kill` closes the window the normal way, so settings and unsaved data sets
// are handled as when the user closes it.
void CloseOnTermination(QWidget* window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char c;
    [[maybe_unused]] const ssize_t n = ::read(gSignalFds[1], &c, 1);
    window->close();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char* argv[]) {
  // --help and --version answer before Qt starts, so they need no display.
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  const grendalux::TAppCommandLine early = grendalux::ParseAppCommandLine(raw);
  if (early.Help || early.Version) {
    const QString text = early.Help ? grendalux::AppUsage() : grendalux::AppVersion();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Grendalux"));
  QApplication::setOrganizationName(QStringLiteral("Quillonbergwerk"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.quillonbergwerk.Grendalux"));

  grendalux::TQtMessageService messages;
  grendalux::TQtFileDialogService fileDialogs;
  grendalux::TMainWindowOptions options;
  options.Messages = &messages;
  options.FileDialogs = &fileDialogs;
  const grendalux::TAppCommandLine commandLine =
      grendalux::ParseAppCommandLine(QApplication::arguments().mid(1));
  if (!commandLine.Error.isEmpty()) {
    std::fprintf(stderr, "grendalux: %s\nTry 'grendalux --help'.\n",
                 commandLine.Error.toLocal8Bit().constData());
    return 2;
  }
  options.Arguments = commandLine.Files;
  options.JournalFolder = grendalux::TRecordingJournal::DefaultFolder();
  options.DeferStartUp = true;

  // --demo: a simulated first-generation meter on a pseudo-terminal, offered in the Port
  // menu like any serial port, and a simulated Pro meter and cable meter found as USB
  // adapters.
  std::unique_ptr<grendalux::sim::TSerialMeterSim> demoMeter;
  if (commandLine.Demo) {
    const auto profile =
        commandLine.DemoProfile.isEmpty()
            ? std::optional(grendalux::sim::TSimProfile::Steady)
            : grendalux::sim::ParseSimProfile(commandLine.DemoProfile.toStdString());
    if (!profile) {
      std::fprintf(stderr, "grendalux: the demo profile is steady, sweep or discharge\n");
      return 2;
    }
    grendalux::sim::InstallSimulatedMeters(*profile);
    demoMeter = std::make_unique<grendalux::sim::TSerialMeterSim>('B');
    QString error;
    if (demoMeter->Start(&error)) {
      // Offered under a name that stays the same, so it keeps its COM number.
      QString linkError;
      if (grendalux::sim::LinkDemoMeter(demoMeter->DevicePath(), &linkError)) {
        grendalux::AddExtraComDevice(grendalux::sim::DemoMeterLinkPath());
      } else {
        std::fprintf(stderr, "grendalux: demo meter without a stable name: %s\n",
                     linkError.toLocal8Bit().constData());
        grendalux::AddExtraComDevice(demoMeter->DevicePath());
      }
    } else {
      std::fprintf(stderr, "grendalux: no demo meter: %s\n", error.toLocal8Bit().constData());
    }
  }

  QApplication::setStyle(new grendalux::TApplicationStyle);
  grendalux::TfrmMain frmMain(options);
  messages.SetOwner(&frmMain);
  fileDialogs.SetOwner(&frmMain);
  CloseOnTermination(&frmMain);
  frmMain.show();
  // Set once the window is on its way: drawing it at every size the desktop may ask for
  // need not hold up the window.
  QApplication::setWindowIcon(grendalux::SvgIcon(QStringLiteral(":/icons/logo.svg")));
  return QApplication::exec();
}
