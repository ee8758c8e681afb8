#pragma once
// The tool's commands; each takes the arguments after its name and returns the exit status.

#include <QCoreApplication>
#include <QStringList>

namespace grendalux::cli {

struct TCommand {
  const char* Name;
  const char* Usage;  // the argument synopsis
  int (*Run)(const QStringList& args);
};

int RunInfo(const QStringList& args);
int RunExport(const QStringList& args);
int RunConvert(const QStringList& args);
int RunStats(const QStringList& args);
// A time in seconds given to an option (--from, --to); a usage error when it does not parse.
double ParseSecondsOption(const char* command, const QString& option, const QString& text);
int RunRecover(const QStringList& args);
int RunDevices(const QStringList& args);
int RunSimulate(const QStringList& args);
int RunSimulateUsb(const QStringList& args);  // simulate pro|cable
int RunRecord(const QStringList& args);
int RunPlot(const QStringList& args);

// The application object of the drawing commands (widgets, off screen by default).
QCoreApplication* CreatePlotApplication(int& argc, char** argv);

}  // namespace grendalux::cli
