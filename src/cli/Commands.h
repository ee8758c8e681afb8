#pragma once
// The tool's commands; each takes the arguments after its name and returns the exit status.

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
int RunDevices(const QStringList& args);
int RunSimulate(const QStringList& args);
int RunRecord(const QStringList& args);

}  // namespace grendalux::cli
