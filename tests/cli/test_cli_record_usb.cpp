// grendalux-cli record with a second-generation meter, run as a user runs it: `simulate pro`
// or `simulate cable` in one process, declared in GRENDALUX_USB_DEVICES, and the recorder in
// another, finding the adapter by its serial number.

#include "sim/SimMeterII.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace grendalux {
namespace {

using testing::TChildProcess;
using testing::TScopedEnv;

const QString kCli = QStringLiteral(GRENDALUX_CLI);

// `simulate` in the background, declared for every process started after it.
class TSimulatedUsbMeter {
 public:
  TSimulatedUsbMeter(const char* meter, const char* serial, const char* description)
      : FProcess(kCli, {QStringLiteral("simulate"), QString::fromLatin1(meter)}) {
    const QString path = QString::fromLocal8Bit(FProcess.FirstLine().trimmed());
    FOk = path.startsWith(QLatin1String("/dev/"));
    const QString entry =
        QStringLiteral("%1|%2|%3").arg(QLatin1String(serial), QLatin1String(description), path);
    FEnv.Set("GRENDALUX_USB_DEVICES", entry);
  }
  [[nodiscard]] bool Ok() const { return FOk; }
  TChildProcess& Process() { return FProcess; }

 private:
  TChildProcess FProcess;
  bool FOk = false;
  TScopedEnv FEnv;  // declared for the processes started while it runs
};

QJsonObject Info(const QString& file) {
  TChildProcess info(kCli, {QStringLiteral("info"), QStringLiteral("--samples"), file});
  EXPECT_TRUE(info.WaitForFinished(30000));
  return QJsonDocument::fromJson(info.Out()).object();
}

// The lines of the recorder's error output that are states, in order.
bool StatesInOrder(const QByteArray& err, const std::vector<const char*>& states) {
  qsizetype at = 0;
  for (const char* s : states) {
    at = err.indexOf(QByteArray(s) + '\n', at);
    if (at < 0) return false;
  }
  return true;
}

TEST(CliRecordUsb, RecordsEightConsecutiveProFrames229MsApart) {
  QTemporaryDir dir;
  TSimulatedUsbMeter meter("pro", "QPRO0001", "Tolvandrimeter Pro");
  ASSERT_TRUE(meter.Ok());
  const QString out = dir.filePath(QStringLiteral("pro.qmd"));
  TChildProcess rec(kCli, {"record", "--meter", "pro", "--device", "QPRO0001", "--samples", "8",
                           "--name", "Pro bench", out});
  ASSERT_TRUE(rec.WaitForFinished(30000));
  ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
  EXPECT_TRUE(StatesInOrder(
      rec.Err(),
      {"Connect device to the USB port now... (QPRO0001)", "Initializing Tolvandrimeter...",
       "Starting real-time data stream...", "Connected V 020514 0103 TP20"}))
      << rec.Err().constData();
  EXPECT_TRUE(rec.Err().contains("wrote 8 samples")) << rec.Err().constData();

  const QJsonObject o = Info(out);
  EXPECT_EQ(o[u"version"].toString(), QStringLiteral("2.52"));
  EXPECT_EQ(o[u"name"].toString(), QStringLiteral("Pro bench"));
  EXPECT_EQ(o[u"pointCount"].toInt(), 8);
  EXPECT_EQ(o[u"lastTime"].toInt(), 7 * 229);
  const QJsonArray samples = o[u"samples"].toArray();
  ASSERT_EQ(samples.size(), 8);
  for (int i = 0; i < 8; ++i) {
    const QJsonObject s = samples[i].toObject();
    EXPECT_EQ(s[u"time"].toInt(), 229 * i);
    EXPECT_GT(s[u"volts"].toDouble(), 10.0);
    EXPECT_GT(s[u"rpm"].toDouble(), 3000.0);
    EXPECT_GT(s[u"temp1"].toDouble(), 20.0);
    EXPECT_GT(s[u"thrust"].toDouble(), 300.0);
  }
  // No frame was skipped: the samples are consecutive frames of what a model of the same
  // profile and seed plays from the stream's start (recording starts a few frames in).
  const auto same = [](const QJsonObject& s, const sim::TSimReadings& r) {
    return std::abs(s[u"volts"].toDouble() - std::round(r.Volts * 1000) / 1000) < 5e-4 &&
           std::abs(s[u"amps"].toDouble() - std::round(r.Amps * 100) / 100) < 5e-3 &&
           std::abs(s[u"ampHours"].toDouble() - std::round(r.AmpHours * 1000) / 1000) < 5e-4 &&
           std::abs(s[u"rpm"].toDouble() - std::round(r.Rpm)) < 0.5;
  };
  sim::TSimMeterIIModel model;
  std::vector<sim::TSimReadings> played;
  played.reserve(2000);
  for (int i = 0; i < 2000; ++i) played.push_back(model.Next());
  std::size_t first = 0;
  while (first < played.size() && !same(samples[0].toObject(), played[first])) ++first;
  ASSERT_LT(first + 8, played.size()) << "the first sample is no frame the meter played";
  for (int i = 1; i < 8; ++i)
    EXPECT_TRUE(same(samples[i].toObject(), played[first + static_cast<std::size_t>(i)]))
        << "sample " << i;
}

TEST(CliRecordUsb, TheCableMeterTaresFirstAndRecordsOnlyTheCommonChannels) {
  QTemporaryDir dir;
  TSimulatedUsbMeter meter("cable", "QCBL0001", "Quandrelo USB Cable");
  ASSERT_TRUE(meter.Ok());
  const QString out = dir.filePath(QStringLiteral("cable.qmd"));
  TChildProcess rec(kCli, {"record", "--meter", "cable", "--device", "QCBL0001", "--tare",
                           "--samples", "3", out});
  ASSERT_TRUE(rec.WaitForFinished(60000));
  ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
  EXPECT_TRUE(
      StatesInOrder(rec.Err(), {"Connected V 010907 0102 TQ11", "Saving settings, please wait...",
                                "Connected V 010907 0102 TQ11"}))
      << rec.Err().constData();
  const QJsonArray samples = Info(out)[u"samples"].toArray();
  ASSERT_EQ(samples.size(), 3);
  for (const auto& v : samples) {
    EXPECT_GT(v.toObject()[u"volts"].toDouble(), 10.0);
    EXPECT_EQ(v.toObject()[u"rpm"].toDouble(), 0.0);
    EXPECT_EQ(v.toObject()[u"thrust"].toDouble(), 0.0);
  }
}

TEST(CliRecordUsb, AMeterThatGoesSilentEndsInTheLostStateWithTheRecordingWritten) {
  QTemporaryDir dir;
  TSimulatedUsbMeter meter("pro", "QPRO0001", "Tolvandrimeter Pro");
  ASSERT_TRUE(meter.Ok());
  const QString out = dir.filePath(QStringLiteral("lost.qmd"));
  TChildProcess rec(kCli,
                    {"record", "--meter", "pro", "--device", "QPRO0001", "--seconds", "120", out});
  // Some samples, then the meter is gone.
  while (!rec.Err().contains("Connected V") && rec.Running()) rec.Collect(50);
  for (int i = 0; i < 40; ++i) rec.Collect(50);
  meter.Process().Terminate();
  ASSERT_TRUE(rec.WaitForFinished(30000));
  EXPECT_EQ(rec.ExitCode(), 1) << rec.Err().constData();
  EXPECT_TRUE(rec.Err().contains("ERR: Connection Lost\n")) << rec.Err().constData();
  EXPECT_TRUE(rec.Err().contains("wrote the ")) << rec.Err().constData();
  const QJsonObject o = Info(out);
  EXPECT_GE(o[u"pointCount"].toInt(), 3);
  EXPECT_EQ(o[u"lastTime"].toInt(), 229 * (o[u"pointCount"].toInt() - 1));
}

TEST(CliRecordUsb, ArgumentsAreChecked) {
  const QStringList cases[] = {
      {"record", "--meter", "pro", "--samples", "2", "out.qmd"},  // no serial
      {"record", "--meter", "cable", "--device", "QCBL0001", "--blades", "3", "--samples", "2",
       "out.qmd"},  // the cable has no blade setting
      {"record", "--meter", "pro", "--device", "QPRO0001", "--blades", "8", "--samples", "2",
       "out.qmd"},  // 2 to 7 blades
      {"record", "--meter", "serial", "--device", "/dev/null", "--tare", "--samples", "2",
       "out.qmd"},  // the serial meter takes no commands
      {"record", "--meter", "usb", "--device", "QPRO0001", "--samples", "2", "out.qmd"},
  };
  for (const QStringList& args : cases) {
    TChildProcess p(kCli, args);
    ASSERT_TRUE(p.WaitForFinished(10000));
    EXPECT_EQ(p.ExitCode(), 2) << args.join(' ').toStdString() << p.Err().constData();
  }
}

TEST(CliRecordUsb, TwoAdaptersWithTheSameSerialAreRefused) {
  QTemporaryDir dir;
  TScopedEnv env("GRENDALUX_USB_DEVICES",
                 "QPRO0001|Tolvandrimeter Pro|/dev/null;QPRO0001|Tolvandrimeter Pro|/dev/zero");
  TChildProcess p(kCli, {"record", "--meter", "pro", "--device", "QPRO0001", "--samples", "2",
                         dir.filePath(QStringLiteral("x.qmd"))});
  env.Restore();
  ASSERT_TRUE(p.WaitForFinished(10000));
  EXPECT_EQ(p.ExitCode(), 1);
  EXPECT_TRUE(p.Err().contains("Grendalux supports connection to one")) << p.Err().constData();
}

}  // namespace
}  // namespace grendalux
