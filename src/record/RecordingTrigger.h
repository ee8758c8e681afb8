#pragma once
// A recording run by its conditions: the readings before it are watched for the start
// trigger, the recorded samples for the stop conditions. The window and `grendalux-cli
// record` share it; each starts its data set as its Record button does and stops the
// session as its Stop button does, so a conditional stop loses no sample.

#include "model/DataSet.h"
#include "record/RecordingConditions.h"

#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace grendalux {

class TRecordingTrigger {
 public:
  // intervalMs: how far apart the meter's readings are (the recording's sample interval);
  // the start trigger's times count in it, so they follow the meter's clock, not the
  // computer's.
  TRecordingTrigger(const TStartCondition& start, const TStopConditions& stop,
                    std::uint32_t intervalMs);

  // Whether a recording waits for the start trigger (until FeedLive fires it).
  [[nodiscard]] bool WaitsForStart() const { return FWaiting; }
  // A live reading while waiting; true when it fires the start. The recording then records
  // Earlier() first and this reading next. The start waits for a rise: armed while the
  // current is already above the value, it waits for the current to fall to it first.
  bool FeedLive(const TSample& reading);
  // The readings kept from the pre-trigger time, without the one that fired.
  [[nodiscard]] std::span<const TSample> Earlier() const;

  // A recorded sample, its time stamped; the reason when a stop condition is met with it.
  // The stop conditions watch the samples from the one that fired the start on (the
  // pre-trigger samples came before the test began); times count from the recording's
  // first sample, as its graphs show them.
  std::optional<TConditionalStop> FeedRecorded(const TSample& sample);

 private:
  TStartWatch FStartWatch;
  TStopWatch FStopWatch;
  std::uint32_t FIntervalMs;
  std::uint64_t FLiveCount = 0;
  std::size_t FEarlierToSkip = 0;
  double FStartAmps;
  bool FSeenNotAbove = false;
  bool FWaiting;
};

// Adds a line at the end of a data set's description (lines end CR LF there).
void AppendDescriptionLine(TDataSet& dataSet, const QString& line);

}  // namespace grendalux
