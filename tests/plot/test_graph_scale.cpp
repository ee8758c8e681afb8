#include "plot/GraphScale.h"

#include <gtest/gtest.h>

#include <array>

namespace grendalux {
namespace {

TEST(GraphScale, LabelTables) {
  EXPECT_STREQ(GraphAxisLabels[7], "Thrust (g)");
  EXPECT_STREQ(GraphTitles[2], "Power");
  EXPECT_STREQ(GraphPageCaptions[kCustomGraph], "Custom");
}

TEST(Capacity, DoublesWhileSmallThenGrowsBy2000) {
  const int cases[][2] = {{5, 10},      {10, 20},     {1000, 2000},
                          {2000, 4000}, {2500, 4500}, {4000, 6000}};
  for (const auto& c : cases) EXPECT_EQ(GrownCapacity(c[0]), c[1]) << c[0];
}

// The numbers the window's graphs and the command-line recording both widen with, and the
// scale both store in a data file.
TEST(GraphScale, WidensLikeTheGraphsAndStoresTheFileScale) {
  std::array<TChannelStats, kChannelCount> stats{};
  stats[chVoltage].Max = 10.1f;  // within 2 % of 10: widened by 25 %
  stats[chCurrent].Max = 3.0f;   // well below 5: unchanged
  stats[chTemp2].Max = 70.0f;    // the temperature graph takes the larger maximum + 2 %
  TGraphScale scale;
  scale.MaxY[chVoltage] = 10.0;
  EXPECT_TRUE(scale.FitData(stats, 0.02, 0.25));
  EXPECT_NEAR(scale.MaxY[chVoltage], 10.1f * 1.25, 1e-5);
  EXPECT_DOUBLE_EQ(scale.MaxY[chCurrent], 5.0);
  EXPECT_NEAR(scale.MaxY[kTempGraph], 70.0 * 1.02, 1e-9);
  EXPECT_FALSE(scale.FitData(stats, 0.02, 0.25));

  EXPECT_FALSE(scale.FitTime(50, 0.02, 0.25));
  EXPECT_TRUE(scale.FitTime(59, 0.02, 0.25));
  EXPECT_DOUBLE_EQ(scale.MaxX, 73.75);

  scale.MinY[chCurrent] = -1.0;
  float saved[kSavedScaleCount];
  StoreSavedScale(scale, 12340, saved);
  EXPECT_FLOAT_EQ(saved[0], static_cast<float>(scale.MaxY[chVoltage]));
  EXPECT_FLOAT_EQ(saved[2], 5.0f);
  EXPECT_FLOAT_EQ(saved[3], -1.0f);
  EXPECT_FLOAT_EQ(saved[10], 0.0f);
  EXPECT_FLOAT_EQ(saved[11], 12.34f);
  StoreSavedScale(scale, 0, saved);
  EXPECT_FLOAT_EQ(saved[11], 0.0f);
}

}  // namespace
}  // namespace grendalux
