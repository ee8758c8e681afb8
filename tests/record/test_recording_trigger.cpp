// A session recording by its conditions, fed readings as a link feeds them: the start
// trigger's kept readings lead the recording, the stop conditions watch from the trigger on,
// and a stop ends the recording at the sample that met it.

#include "record/RecordingSession.h"
#include "record/RecordingTrigger.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace grendalux {
namespace {

TSample Reading(double volts, double amps, float marker) {
  TSample s{};
  s.Volts = static_cast<float>(volts);
  s.Amps = static_cast<float>(amps);
  s.Watts = static_cast<float>(volts * amps);
  s.Thrust = marker;  // tells the readings apart
  return s;
}

struct TRun {
  std::vector<TSample> Recorded;
  std::optional<TConditionalStop> Stop;
  bool Started = false;
};

// Feeds `readings` (one per 229 ms) through a session as the command-line tool does.
TRun Record(const std::vector<TSample>& readings, const TStartCondition& start,
            const TStopConditions& stop) {
  TRecordingSession session;
  TRecordingTrigger trigger(start, stop, kUsbSampleIntervalMs);
  std::unique_ptr<TDataSet> dataSet;
  TRun run;
  const auto begin = [&] {
    dataSet = session.Start(ckProMeter);
    run.Started = true;
  };
  if (!trigger.WaitsForStart()) begin();
  session.OnLiveReading = [&](const TSample& reading) {
    if (dataSet || !trigger.FeedLive(reading)) return;
    begin();
    session.RecordEarlier(trigger.Earlier());
  };
  session.OnSampleRecorded = [&](const TSample& sample) {
    run.Recorded.push_back(sample);
    if ((run.Stop = trigger.FeedRecorded(sample))) session.Stop();
  };
  for (const TSample& r : readings) session.HandleReading(r);
  if (dataSet) {
    EXPECT_EQ(dataSet->Samples.size(), run.Recorded.size());
  }
  return run;
}

TEST(RecordingTrigger, StartsWithTheKeptReadingsAndStopsAtTheSampleThatMetTheCondition) {
  // Idle at 0.5 A for 20 readings, then 8 A for 20 with the voltage falling 0.1 V a reading
  // from 12 V, then idle again.
  std::vector<TSample> readings;
  for (int k = 0; k < 60; ++k) {
    const bool load = k >= 20 && k < 40;
    readings.push_back(
        Reading(load ? 12.0 - 0.1 * (k - 20) : 12.5, load ? 8 : 0.5, static_cast<float>(k)));
  }
  struct TCase {
    const char* Name = "";
    TStartCondition Start;
    TStopConditions Stop;
    int FirstRecorded = -1;  // the readings' numbers; -1: nothing recorded
    int LastRecorded = -1;
    std::optional<TStopCause> Cause;
    int FirstFed = 0;  // when the link came up
  };
  TStopConditions belowVolts;
  belowVolts.BelowVolts = {true, 11.0, 0.5};  // below from reading 31, held from 34
  TStopConditions belowAmps;
  belowAmps.BelowAmps = {true, 1.0, 0.2};  // the idle before the trigger does not count
  TStopConditions charge;
  charge.ChargeAh = {true, 8.0 * 0.229 * 4.5 / 3600};  // met after five intervals of 8 A
  const TStartCondition above{{true, 4.0, 0.4}, 1.0};  // fires at 22, keeps 16 to 21
  const TCase cases[] = {
      {"by hand, stopped by the voltage", {}, belowVolts, 0, 34, TStopCause::VoltsBelow},
      {"triggered, stopped by the voltage", above, belowVolts, 16, 34, TStopCause::VoltsBelow},
      {"triggered, stopped by the current", above, belowAmps, 16, 41, TStopCause::AmpsBelow},
      {"triggered, stopped by the charge", above, charge, 16, 27, TStopCause::Charge},
      {"never triggered", {{true, 9.0, 0}, 5.0}, belowVolts, -1, -1, std::nullopt},
      // Armed with the load on: the current never rises again.
      {"armed while above", above, belowVolts, -1, -1, std::nullopt, 25},
  };
  for (const TCase& c : cases) {
    const TRun run = Record({readings.begin() + c.FirstFed, readings.end()}, c.Start, c.Stop);
    if (c.FirstRecorded < 0) {
      EXPECT_FALSE(run.Started) << c.Name;
      continue;
    }
    ASSERT_FALSE(run.Recorded.empty()) << c.Name;
    // Every reading from the first kept to the stop, stamped 229 ms apart from 0.
    ASSERT_EQ(run.Recorded.size(), static_cast<std::size_t>(c.LastRecorded - c.FirstRecorded + 1))
        << c.Name;
    for (std::size_t i = 0; i < run.Recorded.size(); ++i) {
      EXPECT_EQ(run.Recorded[i].Thrust, static_cast<float>(c.FirstRecorded + static_cast<int>(i)))
          << c.Name;
      EXPECT_EQ(run.Recorded[i].Time, 229 * i) << c.Name;
    }
    ASSERT_TRUE(run.Stop.has_value()) << c.Name;
    EXPECT_EQ(run.Stop->Cause, *c.Cause) << c.Name;
    EXPECT_DOUBLE_EQ(run.Stop->AtSeconds, run.Recorded.back().Time / 1000.0) << c.Name;
  }
}

TEST(RecordingTrigger, AStopReasonIsAppendedAsTheDescriptionsLastLine) {
  TDataSet ds;
  AppendDescriptionLine(ds, QStringLiteral("first"));
  EXPECT_EQ(ds.Description(), QStringLiteral("first"));
  ds.SetDescription(QStringLiteral("Pack 3\r\nBench 2\r\n"));
  AppendDescriptionLine(ds, QStringLiteral("Stopped: current below 1.00 A for 1 s at 2.0 s"));
  EXPECT_EQ(ds.Description(),
            QStringLiteral("Pack 3\r\nBench 2\r\nStopped: current below 1.00 A for 1 s at 2.0 s"));
}

}  // namespace
}  // namespace grendalux
