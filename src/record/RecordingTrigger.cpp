/*
 * Live readings feed the start watch until it fires; after that, recorded samples feed the stop
 * watch, once the pre-trigger ones have been counted off.
 */
#include "record/RecordingTrigger.h"

namespace grendalux {

TRecordingTrigger::TRecordingTrigger(const TStartCondition& start, const TStopConditions& stop,
                                     std::uint32_t intervalMs)
    : FStartWatch(start),
      FStopWatch(stop),
      FIntervalMs(intervalMs),
      FStartAmps(start.AboveAmps.Value),
      FWaiting(start.AboveAmps.Enabled) {}

bool TRecordingTrigger::FeedLive(const TSample& reading) {
  if (!FWaiting) return false;
  // Counts readings that arrive before arming too: at 500 ms intervals the fourth is at 1.5 s.
  const double timeS = static_cast<double>(FLiveCount++) * FIntervalMs / 1000.0;
  // The negated comparison keeps a NaN current from arming the trigger.
  if (!FSeenNotAbove && !(reading.Amps <= FStartAmps)) return false;
  FSeenNotAbove = true;
  if (!FStartWatch.Feed(timeS, reading)) return false;
  FWaiting = false;
  // Earlier() must be recorded in full before the firing reading, or this count skips the wrong
  // samples.
  FEarlierToSkip = Earlier().size();
  return true;
}

std::span<const TSample> TRecordingTrigger::Earlier() const {
  std::span<const TSample> kept = FStartWatch.Kept();
  return kept.empty() ? kept : kept.first(kept.size() - 1);
}

std::optional<TConditionalStop> TRecordingTrigger::FeedRecorded(const TSample& sample) {
  if (FEarlierToSkip > 0) {
    --FEarlierToSkip;
    return std::nullopt;
  }
  return FStopWatch.Feed(sample.Time / 1000.0, sample);
}

void AppendDescriptionLine(TDataSet& dataSet, const QString& line) {
  QString text = dataSet.Description();
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  // Trailing breaks are gone by now, so no blank line appears between old text and new.
  if (!text.isEmpty()) text += QStringLiteral("\r\n");
  dataSet.SetDescription(text + line);
}

}  // namespace grendalux
