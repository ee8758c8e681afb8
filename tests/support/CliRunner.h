#pragma once
// grendalux-cli run as a user runs it: a separate process, its exit code and its output.
// The test target defines GRENDALUX_CLI as the program's path.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace grendalux::testing {

struct TCliRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

inline TCliRun RunCli(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(GRENDALUX_CLI), args);
  EXPECT_TRUE(p.waitForFinished(30000));
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

}  // namespace grendalux::testing
