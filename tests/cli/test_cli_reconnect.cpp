// grendalux-cli record --reconnect, run as a user runs it: `simulate` in one process behind a
// stable name (a link the test re-points, as an adapter plugged in again gets a new device
// under its old name), the recorder in another; the simulator is stopped mid-recording and
// started again, for both generations.

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace grendalux {
namespace {

using testing::TChildProcess;
using testing::TScopedEnv;

const QString kCli = QStringLiteral(GRENDALUX_CLI);

struct TGeneration {
  const char* Name;
  const char* Simulate;  // the simulator's meter
  const char* Meter;     // record's --meter
  bool Usb;              // --device is the adapter's serial number
  int IntervalMs;
};

class CliReconnect : public ::testing::TestWithParam<TGeneration> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // Short intervals for the recorder; its journal in the test's folder.
    Env.Set("GRENDALUX_TEST_TIMINGS", "burst=40,watchdog=800,lost=800,retry=200");
    Env.Set("XDG_STATE_HOME", Dir.filePath(QStringLiteral("state")));
    Env.Set("GRENDALUX_USB_DEVICES", QStringLiteral("QPRO0001|Tolvandrimeter Pro|%1").arg(Name()));
  }
  QString Name() const { return Dir.filePath(QStringLiteral("meter")); }
  // A simulator, its terminal behind the stable name.
  bool StartMeter() {
    Meter = std::make_unique<TChildProcess>(
        kCli, QStringList{"simulate", GetParam().Simulate, "--period", "100"});
    const QString path = QString::fromLocal8Bit(Meter->FirstLine().trimmed());
    QFile::remove(Name());
    return path.startsWith(QLatin1String("/dev/")) && QFile::link(path, Name());
  }
  // Collects the recorder's output until `text` shows in its error output.
  static bool WaitForErr(TChildProcess& rec, const char* text, int timeoutMs = 15000) {
    for (int waited = 0; !rec.Err().contains(text) && waited < timeoutMs; waited += 50) {
      if (!rec.Collect(50) && !rec.Running()) break;
    }
    return rec.Err().contains(text);
  }

  QTemporaryDir Dir;
  TScopedEnv Env;
  std::unique_ptr<TChildProcess> Meter;
};

TEST_P(CliReconnect, ARunGoesOnAcrossAStoppedAndRestartedSimulator) {
  const TGeneration& g = GetParam();
  ASSERT_TRUE(StartMeter());
  const QString out = Dir.filePath(QStringLiteral("run.qmd"));
  TChildProcess rec(
      kCli, {"record", "--meter", g.Meter, "--device", g.Usb ? QStringLiteral("QPRO0001") : Name(),
             "--samples", "30", "--reconnect", out});
  ASSERT_TRUE(WaitForErr(rec, ", 10 points")) << rec.Err().constData();

  // The simulator ends; its terminal and its name go away, as an unplugged adapter's device
  // does (a name left behind could meet another test's terminal that gets the same number).
  Meter.reset();
  QFile::remove(Name());
  ASSERT_TRUE(WaitForErr(rec, "record: the meter is lost after ")) << rec.Err().constData();
  EXPECT_TRUE(rec.Err().contains("Waiting for the meter to come back...\n"));
  ASSERT_TRUE(rec.Running());
  ASSERT_TRUE(StartMeter());
  ASSERT_TRUE(rec.WaitForFinished(30000));
  ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
  EXPECT_TRUE(rec.Err().contains("record: the meter is back; the recording goes on\n"))
      << rec.Err().constData();
  EXPECT_TRUE(rec.Err().contains("wrote 30 samples")) << rec.Err().constData();

  TChildProcess info(kCli, {"info", "--samples", out});
  ASSERT_TRUE(info.WaitForFinished(30000));
  const QJsonObject o = QJsonDocument::fromJson(info.Out()).object();
  const QJsonArray samples = o[u"samples"].toArray();
  ASSERT_EQ(samples.size(), 30);
  // The gap as the description says it, and the samples on either side of it in the times.
  const QRegularExpression gap(QStringLiteral(
      "^Meter lost after (\\d+\\.\\d{3}) s; readings resumed at (\\d+\\.\\d{3}) s \\(a gap of "
      "\\d+\\.\\d{3} s\\)\\.$"));
  const QRegularExpressionMatch m = gap.match(o[u"description"].toString());
  ASSERT_TRUE(m.hasMatch()) << o[u"description"].toString().toStdString();
  const int lostMs = qRound(m.captured(1).toDouble() * 1000);
  const int backMs = qRound(m.captured(2).toDouble() * 1000);
  int jumps = 0;
  int before = 0;
  for (qsizetype i = 0; i < samples.size(); ++i) {
    const int t = samples[i].toObject()[u"time"].toInt();
    if (t <= lostMs) ++before;
    if (i == 0) continue;
    const int prev = samples[i - 1].toObject()[u"time"].toInt();
    if (t - prev == g.IntervalMs) continue;
    // No sample twice, none lost: every step is the interval but the one across the gap.
    ++jumps;
    EXPECT_EQ(prev, lostMs);
    EXPECT_EQ(t, backMs);
    EXPECT_GT(t - prev, g.IntervalMs);
  }
  EXPECT_EQ(jumps, 1);
  EXPECT_GE(before, 10);  // every sample of before the gap
  EXPECT_LT(before, 30);  // and some after it
}

INSTANTIATE_TEST_SUITE_P(Generations, CliReconnect,
                         ::testing::Values(TGeneration{"Serial", "serial-b", "serial", false, 320},
                                           TGeneration{"Pro", "pro", "pro", true, 229}),
                         [](const ::testing::TestParamInfo<TGeneration>& p) {
                           return std::string(p.param.Name);
                         });

}  // namespace
}  // namespace grendalux
