#pragma once
// The tool's commands; each reads its checked arguments and returns the exit status.

#include "cli/CommandLine.h"

#include <QCoreApplication>

namespace grendalux::cli {

int RunInfo(const TArgs& args);
int RunExport(const TArgs& args);
int RunConvert(const TArgs& args);
int RunStats(const TArgs& args);
int RunBattery(const TArgs& args);
int RunSteps(const TArgs& args);
int RunRecover(const TArgs& args);
int RunDevices(const TArgs& args);
int RunSimulate(const TArgs& args);
int RunRecord(const TArgs& args);
int RunPlot(const TArgs& args);
int RunReport(const TArgs& args);

// The application object of the drawing commands (widgets, off screen by default).
QCoreApplication* CreatePlotApplication(int& argc, char** argv);

}  // namespace grendalux::cli
