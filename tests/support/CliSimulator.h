#pragma once
// For the command-line tests: `grendalux-cli simulate METER` in the background, and the
// samples of a recorded file as `info --samples` gives them. The test target defines
// GRENDALUX_CLI as the program's path.

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

namespace grendalux::testing {

// `simulate METER` in the background; with a serial, that USB meter is declared for the
// processes started after it. The first-generation meter negotiates at its own pace: its
// frames come no faster.
class TSimulator {
 public:
  TSimulator(const char* meter, const char* serial)
      : FProcess(
            QStringLiteral(GRENDALUX_CLI),
            {QStringLiteral("simulate"), QString::fromLatin1(meter), QStringLiteral("--period"),
             serial ? QStringLiteral("60") : QStringLiteral("200")}) {
    FPath = QString::fromLocal8Bit(FProcess.FirstLine().trimmed());
    if (serial) {
      FEnv.Set("GRENDALUX_USB_DEVICES",
               QStringLiteral("%1|Simulated|%2").arg(QLatin1String(serial), FPath));
    }
  }
  [[nodiscard]] const QString& Path() const { return FPath; }

 private:
  TChildProcess FProcess;
  QString FPath;
  TScopedEnv FEnv;
};

// The samples of a data file, as `info --samples` lists them.
inline QJsonArray Samples(const QString& file) {
  TChildProcess info(QStringLiteral(GRENDALUX_CLI),
                     {QStringLiteral("info"), QStringLiteral("--samples"), file});
  EXPECT_TRUE(info.WaitForFinished(30000));
  return QJsonDocument::fromJson(info.Out()).object()[u"samples"].toArray();
}

}  // namespace grendalux::testing
