#pragma once
// Recordings that start and stop themselves, and alarms while connected: the conditions a
// user sets, and watches that are fed the readings one by one and say when a condition is
// met. Pure: the window and the command-line tool feed them and act on what they say.

#include "core/Channels.h"

#include <QLocale>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace grendalux {

// A threshold the user can switch on; Value keeps what was typed while it is off.
struct TLimit {
  bool Enabled = false;
  double Value = 0;
};

// A threshold that must hold for a time before it counts.
struct THeldLimit {
  bool Enabled = false;
  double Value = 0;
  double HoldSeconds = 1;
};

// Start by hand, or when the current rises above a value and stays there for the hold time;
// the PreSeconds before the rise are kept in the recording.
struct TStartCondition {
  THeldLimit AboveAmps;
  double PreSeconds = 0;
};
inline constexpr double kMaxPreSeconds = 60;

// Stop by hand, or when any condition switched on holds.
struct TStopConditions {
  THeldLimit BelowVolts;
  THeldLimit BelowAmps;
  TLimit ChargeAh;  // since the start, the trapezoid integral of the amps
  TLimit EnergyWh;  // the same of the watts
  TLimit ElapsedSeconds;
  [[nodiscard]] bool Any() const;
};

// The cut-off voltage of a pack given as cells x volts per cell.
[[nodiscard]] double CutoffVolts(int cells, double voltsPerCell);

struct TAlarmLimits {
  TLimit TempAbove;  // either temperature, degrees C
  TLimit AmpsAbove;
  TLimit VoltsBelow;
};

// Everything the user sets: kept in the settings by the window, given as options to the
// command-line tool.
struct TRecordingConditions {
  TStartCondition Start;
  TStopConditions Stop;
  TAlarmLimits Alarms;
  [[nodiscard]] bool Any() const;
};

// What is armed, for the status bar: "Start: current above 2.00 A for 1 s, 5 s before kept;
// Stop: voltage below 10.50 V for 1 s or charge 0.500 Ah; Alarms: temperature above 60.0 °C".
// Empty when nothing is.
[[nodiscard]] QString ArmedText(const TRecordingConditions& conditions,
                                const QLocale& locale = QLocale());

enum class TStopCause { VoltsBelow, AmpsBelow, Charge, Energy, Elapsed };

struct TConditionalStop {
  TStopCause Cause = TStopCause::VoltsBelow;
  double Limit = 0;
  double HoldSeconds = 0;  // for the held conditions
  double AtSeconds = 0;    // the recording's time when it was met
  // "Stopped: voltage below 10.50 V for 2 s at 3,512.4 s", numbers in the locale given.
  [[nodiscard]] QString Text(const QLocale& locale = QLocale()) const;
};

enum class TAlarmCause { TempAbove, AmpsAbove, VoltsBelow };

struct TAlarm {
  TAlarmCause Cause = TAlarmCause::TempAbove;
  double Limit = 0;
  double Value = 0;  // the reading that crossed
  // "Alarm: temperature above 60.0 °C (61.2 °C)".
  [[nodiscard]] QString Text(const QLocale& locale = QLocale()) const;
};

// Watches live readings before a recording for the start condition. Times are seconds on
// any clock that only moves forward.
class TStartWatch {
 public:
  explicit TStartWatch(const TStartCondition& condition);
  // True when this reading fires the start: the current has stayed above the value for the
  // hold time. Kept() then holds the readings to record first, from PreSeconds before the
  // rise to this one.
  bool Feed(double timeS, const TSample& sample);
  [[nodiscard]] const std::vector<TSample>& Kept() const { return FKept; }
  void Reset();

 private:
  struct TTimed {
    double TimeS;
    TSample Sample;
  };
  TStartCondition FCondition;
  std::deque<TTimed> FRecent;  // the pre-trigger time and the hold so far
  std::optional<double> FRiseS;
  std::vector<TSample> FKept;
};

// Watches a recording's samples for the stop conditions.
class TStopWatch {
 public:
  explicit TStopWatch(const TStopConditions& conditions);
  // Feeds the recording's next sample (timeS since its start); the reason when a condition
  // is met with it. Once met, the watch keeps answering with the same reason.
  std::optional<TConditionalStop> Feed(double timeS, const TSample& sample);
  [[nodiscard]] double ChargeAh() const { return FChargeAs / 3600.0; }
  [[nodiscard]] double EnergyWh() const { return FEnergyWs / 3600.0; }

 private:
  TStopConditions FConditions;
  std::optional<double> FPreviousS;
  TSample FPrevious{};
  double FChargeAs = 0;
  double FEnergyWs = 0;
  std::optional<double> FVoltsBelowSinceS;
  std::optional<double> FAmpsBelowSinceS;
  std::optional<TConditionalStop> FMet;
};

// Watches live readings for the alarms: each fires once as its reading crosses the limit,
// and again only after the reading went back past the limit by a margin (1 % of it, 0.5 °C
// for temperatures) so that noise around a limit does not repeat it.
class TAlarmWatch {
 public:
  explicit TAlarmWatch(const TAlarmLimits& limits);
  // The alarms this reading raises.
  std::vector<TAlarm> Feed(const TSample& sample);
  // Whether a cause is past its limit now (the status stays red while one is).
  [[nodiscard]] bool Active(TAlarmCause cause) const;

 private:
  TAlarmLimits FLimits;
  bool FActive[3] = {false, false, false};
};

}  // namespace grendalux
