// grendalux-cli record with a second-generation meter, run as a user runs it: `simulate pro`
// or `simulate cable` in one process, declared in GRENDALUX_USB_DEVICES, and the recorder in
// another, finding the adapter by its serial number.

#include "sim/SimMeterII.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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
  TSimulatedUsbMeter(const char* meter, const char* serial, const char* description,
                     const QStringList& options = {})
      : FProcess(kCli,
                 QStringList{QStringLiteral("simulate"), QString::fromLatin1(meter)} + options) {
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

// Where the recorded samples begin among the frames a model of the simulated meter plays
// from the stream's start (recording starts a few frames in); empty unless every sample is
// the next frame, none skipped.
std::optional<std::size_t> ConsecutiveFrames(const QJsonArray& samples, sim::TSimProfile profile,
                                             int frames = 2000) {
  const auto same = [](const QJsonObject& s, const sim::TSimReadings& r) {
    return std::abs(s[u"volts"].toDouble() - std::round(r.Volts * 1000) / 1000) < 5e-4 &&
           std::abs(s[u"amps"].toDouble() - std::round(r.Amps * 100) / 100) < 5e-3 &&
           std::abs(s[u"ampHours"].toDouble() - std::round(r.AmpHours * 1000) / 1000) < 5e-4 &&
           std::abs(s[u"rpm"].toDouble() - std::round(r.Rpm)) < 0.5;
  };
  sim::TSimMeterIIModel model(profile);
  std::vector<sim::TSimReadings> played;
  played.reserve(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) played.push_back(model.Next());
  if (samples.isEmpty()) return std::nullopt;
  std::size_t first = 0;
  while (first < played.size() && !same(samples[0].toObject(), played[first])) ++first;
  if (first + static_cast<std::size_t>(samples.size()) > played.size()) return std::nullopt;
  for (qsizetype i = 1; i < samples.size(); ++i)
    if (!same(samples[i].toObject(), played[first + static_cast<std::size_t>(i)]))
      return std::nullopt;
  return first;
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
  // profile and seed plays from the stream's start.
  EXPECT_TRUE(ConsecutiveFrames(samples, sim::TSimProfile::Steady).has_value());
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

// The simulated pack discharged at 8 A with load steps of 12 A; its frames come every 5 ms
// and stand for 229 ms each, so a discharge to the cut-off takes seconds.
const QStringList kFastDischarge = {"--profile", "discharge", "--period", "5"};

// The first sample at which the voltage has been below `volts` for `hold` seconds; -1 when
// none.
qsizetype FirstHeldBelow(const QJsonArray& samples, double volts, double hold) {
  qsizetype since = -1;
  for (qsizetype i = 0; i < samples.size(); ++i) {
    const QJsonObject s = samples[i].toObject();
    if (s[u"volts"].toDouble() >= volts) {
      since = -1;
      continue;
    }
    if (since < 0) since = i;
    if (s[u"time"].toDouble() - samples[since].toObject()[u"time"].toDouble() >= hold * 1000)
      return i;
  }
  return -1;
}

TEST(CliRecordUsb, AVoltageCutOffStopsTheRecordingWithNoSampleLost) {
  struct TCase {
    QStringList Options;
    double Volts = 0;
    double Hold = 0;
    const char* Reason = "";
  } cases[] = {
      {{"--stop-below-volts", "10.5"}, 10.5, 1, "Stopped: voltage below 10.50 V for 1 s at "},
      {{"--cells", "3", "--cutoff-per-cell", "3.6", "--hold", "2"},
       10.8,
       2,
       "Stopped: voltage below 10.80 V for 2 s at "},
  };
  for (const TCase& c : cases) {
    const std::string name = c.Options.join(' ').toStdString();
    QTemporaryDir dir;
    TSimulatedUsbMeter meter("pro", "QPRO0001", "Tolvandrimeter Pro", kFastDischarge);
    ASSERT_TRUE(meter.Ok());
    const QString out = dir.filePath(QStringLiteral("cutoff.qmd"));
    TChildProcess rec(kCli, QStringList{"record", "--meter", "pro", "--device", "QPRO0001"} +
                                c.Options + QStringList{out});
    ASSERT_TRUE(rec.WaitForFinished(50000)) << name;
    ASSERT_EQ(rec.ExitCode(), 0) << name << rec.Err().constData();
    EXPECT_TRUE(rec.Err().contains("record: " + QByteArray(c.Reason))) << rec.Err().constData();

    const QJsonObject o = Info(out);
    const QJsonArray samples = o[u"samples"].toArray();
    // It ran down to the cut-off and stopped at the very sample where the condition held,
    // keeping it; every frame the meter sent on the way is there.
    ASSERT_GT(samples.size(), 100) << name;
    EXPECT_EQ(FirstHeldBelow(samples, c.Volts, c.Hold), samples.size() - 1) << name;
    EXPECT_EQ(o[u"lastTime"].toInt(), 229 * (samples.size() - 1)) << name;
    EXPECT_TRUE(ConsecutiveFrames(samples, sim::TSimProfile::Discharge).has_value()) << name;
    const QString reason = QString::fromLatin1(c.Reason) +
                           QLocale(QLocale::English, QLocale::UnitedStates)
                               .toString(o[u"lastTime"].toInt() / 1000.0, 'f', 1) +
                           QStringLiteral(" s");
    EXPECT_EQ(o[u"description"].toString(), reason) << name;

    // battery reports the capacity to the cut-off: what the meter's own counter says.
    TChildProcess battery(kCli, {"battery", "--json", out});
    ASSERT_TRUE(battery.WaitForFinished(20000));
    ASSERT_EQ(battery.ExitCode(), 0) << battery.Err().constData();
    const QJsonObject b = QJsonDocument::fromJson(battery.Out()).array()[0].toObject();
    EXPECT_EQ(b.keys(), (QStringList{"capacityAh", "capacityWh", "damagedSamples", "duration",
                                     "file", "meanAmps", "meanVolts", "meanWatts", "name",
                                     "resistanceMilliohm", "resistanceSteps"}));
    EXPECT_EQ(b[u"damagedSamples"].toInteger(-1), 0);
    const double meterAh = samples.last().toObject()[u"ampHours"].toDouble() -
                           samples.first().toObject()[u"ampHours"].toDouble();
    EXPECT_NEAR(b[u"capacityAh"].toDouble(), meterAh, 0.002) << name;
    EXPECT_NEAR(b[u"duration"].toDouble(), o[u"lastTime"].toInt() / 1000.0, 1e-9) << name;
    // The pack's 45 milliohms, seen at its load steps.
    EXPECT_NEAR(b[u"resistanceMilliohm"].toDouble(), 45, 3) << name;
    EXPECT_GE(b[u"resistanceSteps"].toInt(), 2) << name;
  }
}

TEST(CliRecordUsb, AStartTriggerKeepsThePreTriggerSecondsAndAStopFollows) {
  // The load steps from 8 A to 12 A for 4 s: the recording starts at the first, 2 s of
  // 8 A before it kept, and stops as the current falls back below 10 A for 0.5 s.
  QTemporaryDir dir;
  TSimulatedUsbMeter meter("pro", "QPRO0001", "Tolvandrimeter Pro", kFastDischarge);
  ASSERT_TRUE(meter.Ok());
  const QString out = dir.filePath(QStringLiteral("step.qmd"));
  TChildProcess rec(kCli,
                    {"record", "--meter", "pro", "--device", "QPRO0001", "--start-above-amps", "10",
                     "--hold", "0.5", "--pre-seconds", "2", "--stop-below-amps", "10", out});
  ASSERT_TRUE(rec.WaitForFinished(50000));
  ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();
  EXPECT_TRUE(rec.Err().contains("record: waiting for the current to rise above 10.00 A"))
      << rec.Err().constData();
  const QJsonArray samples = Info(out)[u"samples"].toArray();
  ASSERT_FALSE(samples.isEmpty());
  EXPECT_TRUE(ConsecutiveFrames(samples, sim::TSimProfile::Discharge).has_value());
  qsizetype rise = 0;
  while (rise < samples.size() && samples[rise].toObject()[u"amps"].toDouble() < 10) ++rise;
  // The readings within 2 s before the rise, 229 ms apart.
  EXPECT_EQ(rise, 8);
  for (qsizetype i = 0; i < rise; ++i)
    EXPECT_NEAR(samples[i].toObject()[u"amps"].toDouble(), 8, 0.1) << i;
  qsizetype fall = rise;
  while (fall < samples.size() && samples[fall].toObject()[u"amps"].toDouble() >= 10) ++fall;
  EXPECT_GE(fall - rise, 17);  // the 4 s step
  // Below 10 A for 0.5 s: the fourth reading below is the stop's, and the last.
  EXPECT_EQ(samples.size(), fall + 4);
  EXPECT_TRUE(
      rec.Err().contains(QByteArray("record: Stopped: current below 10.00 A for 0.5 s at ") +
                         QByteArray::number((samples.size() - 1) * 0.229, 'f', 1) + " s\n"))
      << rec.Err().constData();
}

TEST(CliRecordUsb, TheStepsOfARecordedSweepAreItsPlateausUpAndDown) {
  QTemporaryDir dir;
  TSimulatedUsbMeter meter("pro", "QPRO0001", "Tolvandrimeter Pro",
                           {"--profile", "sweep", "--period", "10"});
  ASSERT_TRUE(meter.Ok());
  const QString out = dir.filePath(QStringLiteral("sweep.qmd"));
  // One sweep, 68.5 s, from the idle before the throttle rises: the recording waits for the
  // next sweep to begin.
  TChildProcess rec(
      kCli, {"record", "--meter", "pro", "--device", "QPRO0001", "--start-above-amps", "0.5",
             "--hold", "0", "--pre-seconds", "1", "--seconds", "68.5", "--name", "Sweep", out});
  ASSERT_TRUE(rec.WaitForFinished(50000));
  ASSERT_EQ(rec.ExitCode(), 0) << rec.Err().constData();

  TChildProcess steps(kCli, {"steps", "--json", out});
  ASSERT_TRUE(steps.WaitForFinished(20000));
  ASSERT_EQ(steps.ExitCode(), 0) << steps.Err().constData();
  const QJsonArray files = QJsonDocument::fromJson(steps.Out()).array();
  ASSERT_EQ(files.size(), 1);
  const QJsonObject file = files[0].toObject();
  EXPECT_EQ(file.keys(), (QStringList{"damagedSamples", "file", "name", "steps"}));
  EXPECT_EQ(file[u"damagedSamples"].toInteger(-1), 0);
  EXPECT_EQ(file[u"name"].toString(), QStringLiteral("Sweep"));
  const QJsonArray found = file[u"steps"].toArray();
  // Six plateaus up, five down.
  ASSERT_EQ(found.size(), 11) << steps.Out().constData();
  for (qsizetype k = 0; k < found.size(); ++k) {
    const QJsonObject step = found[k].toObject();
    EXPECT_EQ(step.keys(), (QStringList{"amps", "end", "gramsPerWatt", "rpm", "start", "temp1Max",
                                        "temp2Max", "thrust", "volts", "watts"}));
    EXPECT_GE(step[u"end"].toDouble() - step[u"start"].toDouble(), 2.0) << k;
    if (k > 0) {
      EXPECT_EQ(step[u"rpm"].toDouble() > found[k - 1].toObject()[u"rpm"].toDouble(), k < 6) << k;
    }
  }
  // The options reach the finder: no plateau lasts 6 s.
  TChildProcess none(kCli, {"steps", "--min-seconds", "6", "--csv", out});
  ASSERT_TRUE(none.WaitForFinished(20000));
  EXPECT_EQ(none.Out(),
            "File,Name,Step,Start s,End s,Volts V,Amps A,Watts W,RPM,Thrust g,g/W,Temp1 max C,"
            "Temp2 max C\n");
  TChildProcess csv(kCli, {"steps", "--csv", "--settle-seconds", "1", out});
  ASSERT_TRUE(csv.WaitForFinished(20000));
  EXPECT_EQ(csv.Out().count('\n'), 12);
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
      {"record", "--meter", "pro", "--device", "QPRO0001", "out.qmd"},  // no end
      {"record", "--meter", "pro", "--device", "QPRO0001", "--samples", "2", "--seconds", "3",
       "out.qmd"},
      {"record", "--meter", "pro", "--device", "QPRO0001", "--pre-seconds", "5",
       "--stop-below-volts", "10.5", "out.qmd"},  // nothing to start
      {"record", "--meter", "pro", "--device", "QPRO0001", "--start-above-amps", "2",
       "--pre-seconds", "61", "--samples", "5", "out.qmd"},  // at most 60 s
      {"record", "--meter", "pro", "--device", "QPRO0001", "--cells", "3", "out.qmd"},
      {"record", "--meter", "pro", "--device", "QPRO0001", "--cells", "3", "--cutoff-per-cell",
       "3.5", "--stop-below-volts", "10", "out.qmd"},
      {"record", "--meter", "pro", "--device", "QPRO0001", "--hold", "2", "--samples", "5",
       "out.qmd"},  // nothing to hold
      {"record", "--meter", "pro", "--device", "QPRO0001", "--stop-after-ah", "-1", "out.qmd"},
      {"steps", "--json", "--csv", "x.qmd"},
      {"steps", "--tolerance", "2", "x.qmd"},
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
