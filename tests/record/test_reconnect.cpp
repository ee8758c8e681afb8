// A meter lost during a recording: both link generations with their real links, a simulated
// meter on a pseudo-terminal stopped and started again behind the same name (a link the test
// re-points, as an adapter plugged in again gets a new device under its old name).

#include "link/SerialMeterLink.h"
#include "link/UsbMeterLink.h"
#include "record/RecordingSession.h"
#include "sim/SerialMeterSim.h"
#include "sim/SimMeterIIPty.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace grendalux {
namespace {

using TActivity = TLinkActivity;

constexpr int kRetryMs = 150;

// Points `name` at `target`, replacing what it pointed at.
bool PointAt(const QString& name, const QString& target) {
  QFile::remove(name);
  return QFile::link(target, name);
}

// One generation: its link, and its simulated meter behind a stable name.
class TBench {
 public:
  virtual ~TBench() = default;
  virtual IMeterLink& Link() = 0;
  // Starts a fresh simulated meter and points the stable name at it.
  virtual bool StartMeter() = 0;
  // The meter goes away: its terminal closes and its name with it, as an unplugged
  // adapter's device goes (a name left behind could meet another test's terminal that gets
  // the same number).
  void StopMeter() {
    DropMeter();
    QFile::remove(Name());
  }
  [[nodiscard]] virtual std::uint32_t IntervalMs() const = 0;

 protected:
  virtual void DropMeter() = 0;
  QTemporaryDir FDir;
  QString Name() const { return FDir.filePath(QStringLiteral("meter")); }
};

class TSerialBench : public TBench {
 public:
  TSerialBench() : FLink(nullptr, TLinkTimings{40, 600, 20, kRetryMs}) {
    FLink.SetPortResolver([name = Name()](int n) { return n == 1 ? name : QString(); });
  }
  IMeterLink& Link() override { return FLink; }
  bool StartMeter() override {
    FMeter = std::make_unique<sim::TSerialMeterSim>('B', 80);
    if (!FMeter->Start() || !PointAt(Name(), FMeter->DevicePath())) return false;
    if (FLink.GetComNumber() == 0) {
      FLink.SetComNumber(1);
      FLink.OpenPort();
    }
    return true;
  }
  void DropMeter() override { FMeter.reset(); }
  std::uint32_t IntervalMs() const override { return kSerialSampleIntervalMs; }

 private:
  TQM_RS232 FLink;
  std::unique_ptr<sim::TSerialMeterSim> FMeter;
};

class TUsbBench : public TBench {
 public:
  TUsbBench() : FLink(nullptr, TUsbLinkTimings{100, 250, 2500, 1800, 600, kRetryMs}) {
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");  // only the declared adapter
    FLink.SelectKind(ckProMeter);
    FEnv.Set("GRENDALUX_USB_DEVICES",
             QStringLiteral("%1|%2|%3")
                 .arg(QLatin1String(sim::kProSerial), QLatin1String(sim::kProDescription), Name()));
  }
  IMeterLink& Link() override { return FLink; }
  bool StartMeter() override {
    FMeter = std::make_unique<sim::TSimMeterIIPty>(sim::TSimMeterII::TFraming::Pro, 60);
    return FMeter->Start() && PointAt(Name(), FMeter->DevicePath());
  }
  void DropMeter() override { FMeter.reset(); }
  std::uint32_t IntervalMs() const override { return kUsbSampleIntervalMs; }

 private:
  testing::TScopedEnv FEnv;
  TUsbMeterLink FLink;
  std::unique_ptr<sim::TSimMeterIIPty> FMeter;
};

// What happens while the meter is away.
enum class TDuringWait {
  MeterBack,   // the meter comes back: the recording goes on
  Stop,        // the owner stops the recording
  Disconnect,  // the user disconnects
  SettingOff,  // riding through is off: the loss ends the recording as it always did
};

struct TCase {
  const char* Name;
  bool Usb;
  TDuringWait During;
};

class Reconnect : public ::testing::TestWithParam<TCase> {};

TEST_P(Reconnect, ALostMeterPausesTheRecording) {
  const TCase& c = GetParam();
  std::unique_ptr<TBench> bench;
  if (c.Usb) {
    bench = std::make_unique<TUsbBench>();
  } else {
    bench = std::make_unique<TSerialBench>();
  }
  IMeterLink& link = bench->Link();
  TRecordingSession session;
  session.SetKeepThroughReconnects(c.During != TDuringWait::SettingOff);
  std::unique_ptr<TDataSet> ds;
  std::vector<TSample> recorded;
  std::vector<TLinkStatus> states;
  std::vector<TStopReason> stops;
  session.OnSampleRecorded = [&](const TSample& s) { recorded.push_back(s); };
  session.OnRecordingStopped = [&](TStopReason r) { stops.push_back(r); };
  session.OnLinkState = [&](const TLinkStatus& s) {
    states.push_back(s);
    if (s.Activity == TActivity::laStreaming && !ds) ds = session.Start(link.Kind());
  };
  session.Attach(&link);
  ASSERT_TRUE(bench->StartMeter());
  ASSERT_FALSE(link.ConnectLink());
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.size() >= 5; }, 15000));
  EXPECT_TRUE(link.RetryWhenLost() == (c.During != TDuringWait::SettingOff));

  bench->StopMeter();
  QElapsedTimer away;
  away.start();
  if (c.During == TDuringWait::SettingOff) {
    // As before: the loss ends the recording, its samples kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.Recording(); }, 10000));
    EXPECT_EQ(stops, std::vector<TStopReason>{TStopReason::srLinkEnded});
    EXPECT_EQ(states.back().Activity, TActivity::laFailed);
    EXPECT_EQ(states.back().View.PanelText, QStringLiteral("ERR: Connection Lost"));
    EXPECT_EQ(ds->Samples.size(), recorded.size());
    return;
  }

  ASSERT_TRUE(QTest::qWaitFor([&] { return session.WaitingForMeter(); }, 10000));
  EXPECT_TRUE(session.Recording());
  const TLinkStatus& waiting = states.back();
  EXPECT_EQ(waiting.Activity, TActivity::laReconnecting);
  EXPECT_EQ(waiting.View.PanelText, QStringLiteral("Waiting for the meter to come back..."));
  EXPECT_EQ(waiting.View.Color, TLinkColor::lcWarning);
  const std::size_t before = recorded.size();
  const std::int32_t lostAt = ds->Rec.LastTime;
  // Several looks at a port that is not there: nothing fails, nothing is recorded, and the
  // recording time counts on.
  QTest::qWait(10 * kRetryMs);
  EXPECT_EQ(recorded.size(), before);
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(states.back().Activity, TActivity::laReconnecting);
  EXPECT_GT(session.RunningSeconds() * 1000.0f, static_cast<float>(lostAt + 3 * kRetryMs));

  if (c.During == TDuringWait::Stop || c.During == TDuringWait::Disconnect) {
    if (c.During == TDuringWait::Stop) {
      session.Stop();
    } else {
      link.DisconnectLink();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !session.Recording(); }, 5000));
      EXPECT_EQ(stops, std::vector<TStopReason>{TStopReason::srLinkEnded});
    }
    EXPECT_FALSE(session.Recording());
    EXPECT_FALSE(session.WaitingForMeter());
    // The link looks no more: stopped by the user, or lost as without riding through.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const TActivity now = link.LinkStatus().Activity;
          return now == TActivity::laStopped || now == TActivity::laFailed;
        },
        5000));
    EXPECT_EQ(link.LinkStatus().Activity == TActivity::laFailed, c.During == TDuringWait::Stop);
    EXPECT_EQ(ds->Samples.size(), before);
    EXPECT_EQ(ds->Description(), TRecordingSession::GapLine(lostAt, -1));
    // A meter back now is not recorded.
    ASSERT_TRUE(bench->StartMeter());
    QTest::qWait(8 * kRetryMs);
    EXPECT_EQ(ds->Samples.size(), before);
    return;
  }

  ASSERT_TRUE(bench->StartMeter());
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.size() >= before + 5; }, 15000));
  const qint64 gapMs = away.elapsed();
  EXPECT_FALSE(session.WaitingForMeter());
  EXPECT_EQ(states.back().Activity, TActivity::laStreaming);
  for (const TLinkStatus& s : states) EXPECT_NE(s.Activity, TActivity::laFailed);
  session.Stop();
  EXPECT_TRUE(stops.empty());

  // Every sample recorded is in the data set once, in order; the times show the gap.
  ASSERT_EQ(ds->Samples.size(), recorded.size());
  const std::uint32_t interval = bench->IntervalMs();
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_EQ(ds->Samples[i].Time, recorded[i].Time) << i;
    EXPECT_EQ(ds->Samples[i].Volts, recorded[i].Volts) << i;
    if (i == 0) continue;
    const std::uint32_t step = recorded[i].Time - recorded[i - 1].Time;
    if (i == before) {
      // At least the time the meter was away, at most that and the wait for readings.
      EXPECT_GE(step, 4u * kRetryMs) << i;
      EXPECT_LE(step, static_cast<std::uint32_t>(gapMs) + interval) << i;
    } else {
      EXPECT_EQ(step, interval) << i;
    }
  }
  EXPECT_EQ(recorded[before - 1].Time, static_cast<std::uint32_t>(lostAt));
  EXPECT_EQ(ds->Description(),
            TRecordingSession::GapLine(lostAt, static_cast<std::int64_t>(recorded[before].Time)));
}

INSTANTIATE_TEST_SUITE_P(
    Generations, Reconnect,
    ::testing::Values(TCase{"SerialMeterBack", false, TDuringWait::MeterBack},
                      TCase{"SerialStop", false, TDuringWait::Stop},
                      TCase{"SerialDisconnect", false, TDuringWait::Disconnect},
                      TCase{"SerialSettingOff", false, TDuringWait::SettingOff},
                      TCase{"UsbMeterBack", true, TDuringWait::MeterBack},
                      TCase{"UsbStop", true, TDuringWait::Stop},
                      TCase{"UsbDisconnect", true, TDuringWait::Disconnect},
                      TCase{"UsbSettingOff", true, TDuringWait::SettingOff}),
    [](const ::testing::TestParamInfo<TCase>& p) { return std::string(p.param.Name); });

TEST(ReconnectGapLine, SaysWhereTheGapIsInTheDataSetsOwnTimes) {
  EXPECT_EQ(TRecordingSession::GapLine(12320, 16420),
            QStringLiteral("Meter lost after 12.320 s; readings resumed at 16.420 s (a gap of "
                           "4.100 s)."));
  EXPECT_EQ(TRecordingSession::GapLine(640, -1),
            QStringLiteral("Meter lost after 0.640 s; the recording ended before it came back."));
}

}  // namespace
}  // namespace grendalux
