// The battery summary and the step table as the window and the command-line tool write them.

#include "files/ResultTexts.h"

#include <gtest/gtest.h>

namespace grendalux {
namespace {

const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(ResultTexts, BatterySummaryLines) {
  analysis::TBatterySummary s;
  s.DurationS = 3512.44;
  s.CapacityAh = 2.2004;
  s.CapacityWh = 24.4321;
  s.MeanVolts = 11.104;
  s.MeanAmps = 2.256;
  s.MeanWatts = 25.04;
  const QStringList none = {"Battery test: 2.200 Ah, 24.43 Wh in 3,512.4 s",
                            "Mean: 11.10 V, 2.26 A, 25.04 W",
                            "Internal resistance: none (no load step)"};
  EXPECT_EQ(BatterySummaryLines(s, kUs), none);
  s.ResistanceMilliohm = 45.26;
  s.ResistanceSteps = 1;
  EXPECT_EQ(BatterySummaryLines(s, kUs).last(),
            QStringLiteral("Internal resistance: 45.3 mOhm (median of 1 load step)"));
  s.ResistanceSteps = 8;
  EXPECT_EQ(BatterySummaryLines(s, kGerman),
            (QStringList{"Battery test: 2,200 Ah, 24,43 Wh in 3.512,4 s",
                         "Mean: 11,10 V, 2,26 A, 25,04 W",
                         "Internal resistance: 45,3 mOhm (median of 8 load steps)"}));
}

TEST(ResultTexts, StepTableAsDelimitedText) {
  analysis::TStep step;
  step.Start = 1204.5;
  step.End = 1210.25;
  step.Volts = 11.8;
  step.Amps = 14.5;
  step.Watts = 171.1;
  step.Rpm = 7019.6;
  step.Thrust = 852.04;
  step.GramsPerWatt = 4.9798;
  step.Temp1Max = 35.7;
  step.Temp2Max = 31;
  const QString header =
      "Step\tStart s\tEnd s\tVolts V\tAmps A\tWatts W\tRPM\tThrust g\tg/W\tTemp1 max C\t"
      "Temp2 max C\r\n";
  // No group separators: the cells are split at the delimiter.
  EXPECT_EQ(
      StepTableText({step, step}, u'\t', kGerman),
      header +
          "1\t1204,500\t1210,250\t11,800\t14,500\t171,10\t7020\t852,0\t4,980\t35,7\t31,0\r\n"
          "2\t1204,500\t1210,250\t11,800\t14,500\t171,10\t7020\t852,0\t4,980\t35,7\t31,0\r\n");
  EXPECT_EQ(StepTableText({}, u';', kUs), QString(header).replace(u'\t', u';'));
}

}  // namespace
}  // namespace grendalux
