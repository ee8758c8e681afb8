/*
 * Decides from single readings when a recording starts, when it stops and when an alarm is raised,
 * and puts these conditions and events into words. The three watches are independent: each copies
 * its limits when built and keeps its own state between calls to Feed, so readings must be fed in
 * time order. TStartWatch buffers readings until the current has held long enough, TStopWatch
 * integrates charge and energy and remembers the first reason met, and TAlarmWatch remembers which
 * alarms are on. The text functions only format the values they are given.
 */
#include "record/RecordingConditions.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace grendalux {

namespace {

// A hold time as typed: "2", "1.5".
QString HoldText(double seconds, const QLocale& locale) { return locale.toString(seconds, 'g', 6); }

// Keeps trailing zeros, so 10.5 with two decimals reads "10.50", with the locale's own decimal
// sign.
QString Fixed(double value, int decimals, const QLocale& locale) {
  return locale.toString(value, 'f', decimals);
}

}  // namespace

bool TStopConditions::Any() const {
  return BelowVolts.Enabled || BelowAmps.Enabled || ChargeAh.Enabled || EnergyWh.Enabled ||
         ElapsedSeconds.Enabled;
}

double CutoffVolts(int cells, double voltsPerCell) { return cells * voltsPerCell; }

// PreSeconds does not count: without the current limit there is no automatic start for it to act
// on.
bool TRecordingConditions::Any() const {
  return Start.AboveAmps.Enabled || Stop.Any() || Alarms.TempAbove.Enabled ||
         Alarms.AmpsAbove.Enabled || Alarms.VoltsBelow.Enabled;
}

// Builds up to three parts and joins those that have something to say, so nothing armed gives an
// empty text. Stops are joined with "or" because any one of them ends the recording.
QString ArmedText(const TRecordingConditions& c, const QLocale& locale) {
  QStringList parts;
  if (c.Start.AboveAmps.Enabled) {
    QString start = QStringLiteral("Start: current above %1 A for %2 s")
                        .arg(Fixed(c.Start.AboveAmps.Value, 2, locale),
                             HoldText(c.Start.AboveAmps.HoldSeconds, locale));
    if (c.Start.PreSeconds > 0)
      start += QStringLiteral(", %1 s before kept").arg(HoldText(c.Start.PreSeconds, locale));
    parts << start;
  }
  QStringList stops;
  const TStopConditions& s = c.Stop;
  if (s.BelowVolts.Enabled)
    stops << QStringLiteral("voltage below %1 V for %2 s")
                 .arg(Fixed(s.BelowVolts.Value, 2, locale),
                      HoldText(s.BelowVolts.HoldSeconds, locale));
  if (s.BelowAmps.Enabled)
    stops << QStringLiteral("current below %1 A for %2 s")
                 .arg(Fixed(s.BelowAmps.Value, 2, locale),
                      HoldText(s.BelowAmps.HoldSeconds, locale));
  if (s.ChargeAh.Enabled)
    stops << QStringLiteral("charge %1 Ah").arg(Fixed(s.ChargeAh.Value, 3, locale));
  if (s.EnergyWh.Enabled)
    stops << QStringLiteral("energy %1 Wh").arg(Fixed(s.EnergyWh.Value, 2, locale));
  if (s.ElapsedSeconds.Enabled)
    stops << QStringLiteral("after %1 s").arg(HoldText(s.ElapsedSeconds.Value, locale));
  if (!stops.isEmpty()) parts << QStringLiteral("Stop: ") + stops.join(QStringLiteral(" or "));
  QStringList alarms;
  const TAlarmLimits& a = c.Alarms;
  if (a.TempAbove.Enabled)
    alarms
        << QStringLiteral("temperature above %1 \u00b0C").arg(Fixed(a.TempAbove.Value, 1, locale));
  if (a.AmpsAbove.Enabled)
    alarms << QStringLiteral("current above %1 A").arg(Fixed(a.AmpsAbove.Value, 2, locale));
  if (a.VoltsBelow.Enabled)
    alarms << QStringLiteral("voltage below %1 V").arg(Fixed(a.VoltsBelow.Value, 2, locale));
  if (!alarms.isEmpty()) parts << QStringLiteral("Alarms: ") + alarms.join(QStringLiteral(", "));
  return parts.join(QStringLiteral("; "));
}

// Hold times appear only for voltage and current, the two causes that must last. The limit is
// shown with the same decimals as in ArmedText, so both texts name the same number.
QString TConditionalStop::Text(const QLocale& locale) const {
  const QString at = Fixed(AtSeconds, 1, locale);
  switch (Cause) {
    case TStopCause::VoltsBelow:
      return QStringLiteral("Stopped: voltage below %1 V for %2 s at %3 s")
          .arg(Fixed(Limit, 2, locale), HoldText(HoldSeconds, locale), at);
    case TStopCause::AmpsBelow:
      return QStringLiteral("Stopped: current below %1 A for %2 s at %3 s")
          .arg(Fixed(Limit, 2, locale), HoldText(HoldSeconds, locale), at);
    case TStopCause::Charge:
      return QStringLiteral("Stopped: charge reached %1 Ah at %2 s")
          .arg(Fixed(Limit, 3, locale), at);
    case TStopCause::Energy:
      return QStringLiteral("Stopped: energy reached %1 Wh at %2 s")
          .arg(Fixed(Limit, 2, locale), at);
    case TStopCause::Elapsed:
      return QStringLiteral("Stopped: elapsed time reached %1 s at %2 s")
          .arg(HoldText(Limit, locale), at);
  }
  // Reached only by a value outside the enumeration; the switch covers all five causes.
  return {};
}

QString TAlarm::Text(const QLocale& locale) const {
  switch (Cause) {
    case TAlarmCause::TempAbove:
      return QStringLiteral("Alarm: temperature above %1 \u00b0C (%2 \u00b0C)")
          .arg(Fixed(Limit, 1, locale), Fixed(Value, 1, locale));
    case TAlarmCause::AmpsAbove:
      return QStringLiteral("Alarm: current above %1 A (%2 A)")
          .arg(Fixed(Limit, 2, locale), Fixed(Value, 2, locale));
    case TAlarmCause::VoltsBelow:
      return QStringLiteral("Alarm: voltage below %1 V (%2 V)")
          .arg(Fixed(Limit, 2, locale), Fixed(Value, 2, locale));
  }
  return {};
}

// ---------------------------------------------------------------- start

TStartWatch::TStartWatch(const TStartCondition& condition) : FCondition(condition) {
  // The upper bound limits how much is buffered while waiting. A negative time would put the
  // cut-off in Feed after the current reading and drop the one just added, so -5 becomes 0; 90
  // becomes 60.
  FCondition.PreSeconds = std::clamp(FCondition.PreSeconds, 0.0, kMaxPreSeconds);
}

void TStartWatch::Reset() {
  FRecent.clear();
  FRiseS.reset();
  FKept.clear();
}

bool TStartWatch::Feed(double timeS, const TSample& sample) {
  if (!FCondition.AboveAmps.Enabled) return false;
  FRecent.push_back({timeS, sample});
  // The current must be strictly above the value: one reading at or below it ends the hold, and
  // the next rise starts from nothing.
  if (sample.Amps > FCondition.AboveAmps.Value) {
    // Set by the first reading above the value and left alone by the later ones, so the hold is
    // measured from the rise.
    if (!FRiseS) FRiseS = timeS;
  } else {
    FRiseS.reset();
  }
  // Readings older than the pre-trigger time before a rise that could still fire go.
  const double keepFrom = (FRiseS ? *FRiseS : timeS) - FCondition.PreSeconds;
  while (!FRecent.empty() && FRecent.front().TimeS < keepFrom) FRecent.pop_front();
  // With 2 A, a hold of 1 s and 5 s before: a rise at 10.0 s fixes the cut-off at 5.0 s, and the
  // reading at 11.0 s fires with those from 5.0 s to 11.0 s kept. A hold of 0 fires on the first
  // reading above the value.
  if (!FRiseS || timeS - *FRiseS < FCondition.AboveAmps.HoldSeconds) return false;
  FKept.clear();
  for (const TTimed& t : FRecent) FKept.push_back(t.Sample);
  // The watch starts over after firing and could fire again if it is still fed. FKept stays until
  // the next firing or a Reset.
  FRecent.clear();
  FRiseS.reset();
  return true;
}

// ---------------------------------------------------------------- stop

TStopWatch::TStopWatch(const TStopConditions& conditions) : FConditions(conditions) {}

std::optional<TConditionalStop> TStopWatch::Feed(double timeS, const TSample& sample) {
  // From here on nothing is added either, so charge and energy stay as they were when the
  // condition was met.
  if (FMet) return FMet;
  if (FPreviousS) {
    const double dt = timeS - *FPreviousS;
    // The mean of two neighbouring readings times the seconds between them: 10 A and 12 A half a
    // second apart add 5.5 ampere-seconds. The first sample has no neighbour and adds nothing.
    FChargeAs += (double{FPrevious.Amps} + sample.Amps) / 2.0 * dt;
    FEnergyWs += (double{FPrevious.Watts} + sample.Watts) / 2.0 * dt;
  }
  FPreviousS = timeS;
  FPrevious = sample;

  // How long a reading has stayed below a limit, or nothing when it is not below.
  const auto held = [&](const THeldLimit& limit, double value,
                        std::optional<double>& since) -> bool {
    // Written as "not below" so that a NaN also ends the hold instead of continuing it.
    if (!limit.Enabled || !(value < limit.Value)) {
      since.reset();
      return false;
    }
    // Below the limit from 20.0 s with a hold of 1 s, the condition is met by the first reading at
    // 21.0 s or later.
    if (!since) since = timeS;
    return timeS - *since >= limit.HoldSeconds;
  };
  const auto met = [&](TStopCause cause, double limit, double hold) {
    FMet = TConditionalStop{cause, limit, hold, timeS};
    return FMet;
  };
  const TStopConditions& c = FConditions;
  // The order decides which reason is given when one sample meets several: voltage, current,
  // charge, energy, then time.
  if (held(c.BelowVolts, sample.Volts, FVoltsBelowSinceS))
    return met(TStopCause::VoltsBelow, c.BelowVolts.Value, c.BelowVolts.HoldSeconds);
  if (held(c.BelowAmps, sample.Amps, FAmpsBelowSinceS))
    return met(TStopCause::AmpsBelow, c.BelowAmps.Value, c.BelowAmps.HoldSeconds);
  // The integral already includes this sample. Reaching the limit exactly is enough, unlike the
  // two checks above, which need a value below theirs.
  if (c.ChargeAh.Enabled && ChargeAh() >= c.ChargeAh.Value)
    return met(TStopCause::Charge, c.ChargeAh.Value, 0);
  if (c.EnergyWh.Enabled && EnergyWh() >= c.EnergyWh.Value)
    return met(TStopCause::Energy, c.EnergyWh.Value, 0);
  if (c.ElapsedSeconds.Enabled && timeS >= c.ElapsedSeconds.Value)
    return met(TStopCause::Elapsed, c.ElapsedSeconds.Value, 0);
  return std::nullopt;
}

// ---------------------------------------------------------------- alarms

TAlarmWatch::TAlarmWatch(const TAlarmLimits& limits) : FLimits(limits) {}

bool TAlarmWatch::Active(TAlarmCause cause) const { return FActive[static_cast<int>(cause)]; }

// Returns only alarms that switch on with this reading, in the order temperature, current,
// voltage; one reading can raise several. A first reading already past its limit raises its alarm
// too.
std::vector<TAlarm> TAlarmWatch::Feed(const TSample& sample) {
  std::vector<TAlarm> raised;
  // above: the alarm is past the limit when the value is above it (else below it).
  const auto watch = [&](TAlarmCause cause, const TLimit& limit, double value, bool above,
                         double margin) {
    // A reference into the member array, so the state set here is still there for the next reading
    // and for Active().
    bool& active = FActive[static_cast<int>(cause)];
    if (!limit.Enabled) {
      active = false;
      return;
    }
    const bool past = above ? value > limit.Value : value < limit.Value;
    // Between the two tests the state does not change. With a limit of 60 °C, 60.2 raises the
    // alarm, 59.8 leaves it on, 59.5 clears it, and the next reading above 60 raises it again.
    const bool back = above ? value <= limit.Value - margin : value >= limit.Value + margin;
    if (!active && past) {
      active = true;
      raised.push_back({cause, limit.Value, value});
    } else if (active && back) {
      active = false;
    }
  };
  // One alarm covers both sensors, so it clears only when the hotter one has cooled enough.
  const double temp = std::max(sample.Temp1, sample.Temp2);
  watch(TAlarmCause::TempAbove, FLimits.TempAbove, temp, true, 0.5);
  watch(TAlarmCause::AmpsAbove, FLimits.AmpsAbove, sample.Amps, true,
        0.01 * std::abs(FLimits.AmpsAbove.Value));
  // A limit of 10 V clears at 10.1 V. The absolute value keeps the margin from turning negative
  // with a negative limit, which would let the alarm clear while still past it.
  watch(TAlarmCause::VoltsBelow, FLimits.VoltsBelow, sample.Volts, false,
        0.01 * std::abs(FLimits.VoltsBelow.Value));
  return raised;
}

}  // namespace grendalux
