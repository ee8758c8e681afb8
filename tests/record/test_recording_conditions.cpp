#include "record/RecordingConditions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace grendalux {
namespace {

const QLocale kUs(QLocale::English, QLocale::UnitedStates);

TSample Reading(double volts, double amps, double temp1 = 25, double temp2 = 25) {
  TSample s{};
  s.Volts = static_cast<float>(volts);
  s.Amps = static_cast<float>(amps);
  s.Watts = static_cast<float>(volts * amps);
  s.Temp1 = static_cast<float>(temp1);
  s.Temp2 = static_cast<float>(temp2);
  return s;
}

TEST(StopConditions, EachConditionStopsWhenItHoldsForItsTime) {
  // A discharge sampled every 0.5 s: 12 V at 10 A, from t = 20 s the voltage sags to 10.4 V
  // for 1 s (a load step), recovers, and from t = 40 s stays at 10.4 V; from t = 60 s the
  // current falls to 0.2 A.
  const auto run = [](double t) {
    const bool sag = (t >= 20 && t < 21) || t >= 40;
    return Reading(sag ? 10.4 : 12.0, t >= 60 ? 0.2 : 10.0);
  };
  struct TCase {
    const char* Name;
    std::function<void(TStopConditions&)> Set;
    std::optional<double> StopAt;  // s
    const char* Text;
  } cases[] = {
      {"nothing set", [](TStopConditions& c) { EXPECT_FALSE(c.Any()); }, std::nullopt, ""},
      // The 1 s sag is shorter than the 2 s hold; the lasting one stops 2 s after it began.
      {"voltage, 2 s",
       [](TStopConditions& c) {
         c.BelowVolts = {true, 10.5, 2};
       },
       42.0, "Stopped: voltage below 10.50 V for 2 s at 42.0 s"},
      // With a hold of 0.5 s the load step's sag is enough.
      {"voltage, 0.5 s",
       [](TStopConditions& c) {
         c.BelowVolts = {true, 10.5, 0.5};
       },
       20.5, "Stopped: voltage below 10.50 V for 0.5 s at 20.5 s"},
      {"voltage as 3 cells x 3.5 V",
       [](TStopConditions& c) {
         c.BelowVolts = {true, CutoffVolts(3, 3.5), 2};
       },
       42.0, "Stopped: voltage below 10.50 V for 2 s at 42.0 s"},
      {"voltage not reached",
       [](TStopConditions& c) {
         c.BelowVolts = {true, 10.0, 0};
       },
       std::nullopt, ""},
      {"voltage switched off",
       [](TStopConditions& c) {
         c.BelowVolts = {false, 10.5, 2};
         EXPECT_FALSE(c.Any());
       },
       std::nullopt, ""},
      {"current, 3 s",
       [](TStopConditions& c) {
         c.BelowAmps = {true, 0.5, 3};
       },
       63.0, "Stopped: current below 0.50 A for 3 s at 63.0 s"},
      // 10 A: 0.1 Ah after 36 s.
      {"charge",
       [](TStopConditions& c) {
         c.ChargeAh = {true, 0.1};
       },
       36.0, "Stopped: charge reached 0.100 Ah at 36.0 s"},
      // 120 W, then 104 W from 40 s (the sag too): 1 Wh after about 30.1 s, at the next sample.
      {"energy",
       [](TStopConditions& c) {
         c.EnergyWh = {true, 1.0};
       },
       30.5, "Stopped: energy reached 1.00 Wh at 30.5 s"},
      {"elapsed",
       [](TStopConditions& c) {
         c.ElapsedSeconds = {true, 12.25};
       },
       12.5, "Stopped: elapsed time reached 12.25 s at 12.5 s"},
      // Any condition: the first to hold.
      {"any of several",
       [](TStopConditions& c) {
         c.BelowVolts = {true, 10.5, 2};
         c.ElapsedSeconds = {true, 50};
         c.ChargeAh = {true, 1.0};
       },
       42.0, "Stopped: voltage below 10.50 V for 2 s at 42.0 s"},
  };
  for (const TCase& c : cases) {
    TStopConditions conditions;
    c.Set(conditions);
    TStopWatch watch(conditions);
    std::optional<TConditionalStop> reason;
    double t = 0;
    for (; t <= 100 && !reason; t += 0.5) reason = watch.Feed(t, run(t));
    if (!c.StopAt) {
      EXPECT_FALSE(reason.has_value()) << c.Name;
      continue;
    }
    ASSERT_TRUE(reason.has_value()) << c.Name;
    EXPECT_DOUBLE_EQ(reason->AtSeconds, *c.StopAt) << c.Name;
    EXPECT_EQ(reason->Text(kUs), QString::fromUtf8(c.Text)) << c.Name;
    // Once met it stays met.
    EXPECT_DOUBLE_EQ(watch.Feed(t, run(t))->AtSeconds, *c.StopAt) << c.Name;
  }
}

TEST(StopConditions, ChargeAndEnergyAreTrapezoidIntegralsSinceTheStart) {
  TStopWatch watch({});
  // 0 A rising evenly to 10 A over 10 s at 12 V, one reading a second: 50 As, 600 Ws.
  for (int k = 0; k <= 10; ++k) watch.Feed(k, Reading(12, k));
  EXPECT_NEAR(watch.ChargeAh(), 50.0 / 3600, 1e-9);
  EXPECT_NEAR(watch.EnergyWh(), 600.0 / 3600, 1e-7);
}

TEST(StopConditions, TheReasonTakesTheUsersNumberFormat) {
  const TConditionalStop r{TStopCause::VoltsBelow, 10.5, 2, 3512.4};
  EXPECT_EQ(r.Text(kUs), QStringLiteral("Stopped: voltage below 10.50 V for 2 s at 3,512.4 s"));
  EXPECT_EQ(r.Text(QLocale(QLocale::German, QLocale::Germany)),
            QStringLiteral("Stopped: voltage below 10,50 V for 2 s at 3.512,4 s"));
  const TConditionalStop e{TStopCause::Energy, 25, 0, 1800};
  EXPECT_EQ(e.Text(kUs), QStringLiteral("Stopped: energy reached 25.00 Wh at 1,800.0 s"));
}

TEST(StartCondition, FiresAfterTheHoldAndKeepsThePreTriggerReadings) {
  // Readings every 0.5 s: idle at 0.3 A, a 0.5 s blip to 5 A at t = 4 s, the load on at 5 A
  // from t = 10 s.
  const auto amps = [](double t) { return (t >= 4 && t < 4.5) || t >= 10 ? 5.0 : 0.3; };
  struct TCase {
    double Hold{}, Pre{};
    std::optional<double> FiresAt;
    double KeptFrom{};  // the first reading kept
  } cases[] = {
      {1.0, 2.0, 11.0, 8.0},   // the blip is too short; 2 s before the rise at 10 s
      {1.0, 0.0, 11.0, 10.0},  // from the rise itself
      {0.0, 0.0, 4.0, 4.0},    // no hold: the blip starts it
      {0.0, 1.5, 4.0, 2.5},         {1.0, 90.0, 11.0, 0.0},  // at most 60 s: all there is
      {30.0, 0.0, std::nullopt, 0},
  };
  for (const TCase& c : cases) {
    TStartCondition condition;
    condition.AboveAmps = {true, 2.0, c.Hold};
    condition.PreSeconds = c.Pre;
    TStartWatch watch(condition);
    std::optional<double> fired;
    for (double t = 0; t <= 20 && !fired; t += 0.5) {
      TSample s = Reading(12, amps(t));
      s.Time = static_cast<std::uint32_t>(t * 1000);  // to tell the readings apart
      if (watch.Feed(t, s)) fired = t;
    }
    const std::string at = "hold " + std::to_string(c.Hold) + " pre " + std::to_string(c.Pre);
    ASSERT_EQ(fired.has_value(), c.FiresAt.has_value()) << at;
    if (!fired) continue;
    EXPECT_DOUBLE_EQ(*fired, *c.FiresAt) << at;
    const std::vector<TSample>& kept = watch.Kept();
    ASSERT_FALSE(kept.empty()) << at;
    EXPECT_EQ(kept.front().Time, static_cast<std::uint32_t>(c.KeptFrom * 1000)) << at;
    EXPECT_EQ(kept.back().Time, static_cast<std::uint32_t>(*c.FiresAt * 1000)) << at;
    EXPECT_EQ(kept.size(), static_cast<std::size_t>((*c.FiresAt - c.KeptFrom) / 0.5) + 1) << at;
  }

  // Switched off: never fires.
  TStartWatch off(TStartCondition{});
  EXPECT_FALSE(off.Feed(0, Reading(12, 50)));
}

TEST(Alarms, EachFiresOncePerCrossing) {
  TAlarmLimits limits;
  limits.TempAbove = {true, 60};
  limits.AmpsAbove = {true, 30};
  limits.VoltsBelow = {true, 10};
  TAlarmWatch watch(limits);
  struct TStepCase {
    double Volts, Amps, Temp1, Temp2;
    std::vector<TAlarmCause> Raised;
  } steps[] = {
      {12.0, 10, 40, 38, {}},
      {12.0, 10, 60.2, 38, {TAlarmCause::TempAbove}},
      {12.0, 10, 59.8, 38, {}},  // noise around the limit: no new alarm
      {12.0, 10, 60.3, 38, {}},
      {12.0, 10, 55.0, 38, {}},                        // back well below: armed again
      {12.0, 10, 40.0, 61, {TAlarmCause::TempAbove}},  // Temp2 crosses
      {9.9, 31, 40, 40, {TAlarmCause::AmpsAbove, TAlarmCause::VoltsBelow}},
      {9.8, 32, 40, 40, {}},
      {10.5, 25, 40, 40, {}},
      {9.9, 31, 40, 40, {TAlarmCause::AmpsAbove, TAlarmCause::VoltsBelow}},
  };
  int n = 0;
  for (const TStepCase& s : steps) {
    std::vector<TAlarmCause> raised;
    for (const TAlarm& a : watch.Feed(Reading(s.Volts, s.Amps, s.Temp1, s.Temp2)))
      raised.push_back(a.Cause);
    EXPECT_EQ(raised, s.Raised) << "reading " << n++;
  }
  EXPECT_TRUE(watch.Active(TAlarmCause::VoltsBelow));

  const TAlarm a{TAlarmCause::TempAbove, 60, 61.24};
  EXPECT_EQ(a.Text(kUs), QStringLiteral("Alarm: temperature above 60.0 \u00b0C (61.2 \u00b0C)"));
  EXPECT_EQ((TAlarm{TAlarmCause::VoltsBelow, 10.5, 10.42}.Text(kUs)),
            QStringLiteral("Alarm: voltage below 10.50 V (10.42 V)"));

  // Alarms switched off raise nothing.
  TAlarmWatch none({});
  EXPECT_TRUE(none.Feed(Reading(1, 500, 200, 200)).empty());
}

}  // namespace
}  // namespace grendalux
