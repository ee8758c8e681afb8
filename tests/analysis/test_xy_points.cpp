// The XY view's point pairs: channels by name, a range, thrust per watt where it exists.

#include "analysis/XYPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace grendalux {
namespace {

// Watts is set independently of Volts, which stays at 12, so a test can give a sample zero or
// negative power; channels not set here are zero.
TSample Pro(std::uint32_t ms, float watts, float thrust, float rpm) {
  TSample s{};
  s.Time = ms;
  s.Volts = 12;
  s.Watts = watts;
  s.Thrust = thrust;
  s.RPM = rpm;
  return s;
}

TEST(XYPoints, ChannelNamesAreTheJsonKeys) {
  // Listed in the enumerators' numeric order, because the loop casts its index to TXYChannel; a
  // new channel needs its key at the matching place.
  const char* keys[] = {"volts", "amps",  "watts",  "ampHours",     "wattHours", "rpm",
                        "temp1", "temp2", "thrust", "gramsPerWatt", "time"};
  for (int i = 0; i < kXYChannelCount; ++i) {
    const auto c = static_cast<TXYChannel>(i);
    EXPECT_STREQ(XYChannelKey(c), keys[i]);
    EXPECT_EQ(XYChannelFromKey(QString::fromLatin1(keys[i])), c);
  }
  EXPECT_FALSE(XYChannelFromKey(u"Volts"));
  EXPECT_FALSE(XYChannelFromKey(u"voltage"));
  EXPECT_EQ(static_cast<int>(TXYChannel::Thrust), chThrust);
}

TEST(XYPoints, PairsOfTheSamplesInTheRange) {
  TDataSet ds;
  const TSample samples[] = {Pro(0, 100, 500, 5000), Pro(500, 0, 0, 0), Pro(1000, 200, 900, 7000),
                             Pro(1500, -10, 50, 1000), Pro(2000, 300, 1200, 9000)};
  for (const TSample& s : samples) ASSERT_TRUE(ds.AppendSample(s));
  const TRangeIndex index(ds.Samples);

  TXYSeries all = XYPoints(index, TXYChannel::RPM, TXYChannel::Thrust);
  // Points keep the order of the samples and are not sorted by X. The samples with 0 W and -10 W
  // stay, as neither axis divides by power.
  EXPECT_EQ(all.X, (std::vector<double>{5000, 0, 7000, 1000, 9000}));
  EXPECT_EQ(all.Y, (std::vector<double>{500, 0, 900, 50, 1200}));

  // Thrust per watt leaves out the samples without power; the range includes its ends.
  TXYSeries gw = XYPoints(index, TXYChannel::Time, TXYChannel::GramsPerWatt, 0, 1.5);
  // Times are in seconds. Of the samples at 0, 0.5, 1 and 1.5 s, those at 0.5 (0 W) and 1.5 (-10
  // W) drop out, leaving 500 / 100 = 5 and 900 / 200 = 4.5.
  EXPECT_EQ(gw.X, (std::vector<double>{0, 1}));
  EXPECT_EQ(gw.Y, (std::vector<double>{5, 4.5}));
  EXPECT_DOUBLE_EQ(ThrustPerWatt(samples[4]), 4);
  EXPECT_TRUE(std::isnan(ThrustPerWatt(samples[1])));

  // The range falls between the samples at 0.5 and 1 s; no value is interpolated.
  const TXYSeries between = XYPoints(index, TXYChannel::Time, TXYChannel::Volts, 0.6, 0.9);
  EXPECT_TRUE(between.X.empty());
  const TXYSeries outside = XYPoints(index, TXYChannel::Time, TXYChannel::Volts, 3, 4);
  EXPECT_TRUE(outside.X.empty());
}

TEST(XYPoints, ProChannelsOfADataSetWithoutThemGiveNoPoints) {
  TDataSet ds;
  // Power is 50 W throughout, so only the all-zero thrust can empty the series below.
  for (std::uint32_t t = 0; t < 5; ++t) ASSERT_TRUE(ds.AppendSample(Pro(t * 100, 50, 0, 0)));
  const TRangeIndex index(ds.Samples);
  EXPECT_TRUE(XYPoints(index, TXYChannel::Thrust, TXYChannel::Watts).X.empty());
  EXPECT_TRUE(XYPoints(index, TXYChannel::Time, TXYChannel::GramsPerWatt).Y.empty());
  const TXYSeries v = XYPoints(index, TXYChannel::Time, TXYChannel::Watts);
  EXPECT_EQ(v.X, (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4}));
}

}  // namespace
}  // namespace grendalux
