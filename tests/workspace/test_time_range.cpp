// The analysis time range: its ends in order, refused ends, and a signal for every change.

#include "analysis/RangeStats.h"
#include "workspace/TimeRange.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace grendalux {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TimeRange, SetOrdersItsEndsAndRefusesWhatIsNoTime) {
  struct TCase {
    double from, to;
    bool taken;
    double wantFrom, wantTo;
  };
  const TCase cases[] = {
      {2, 5, true, 2, 5},     {5, 2, true, 2, 5},     {3, 3, true, 3, 3},      {-1, 0, true, -1, 0},
      {kNaN, 5, false, 7, 9}, {2, kInf, false, 7, 9}, {-kInf, 1, false, 7, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " .. " + std::to_string(c.to));
    TTimeRange range;
    ASSERT_TRUE(range.Set(7, 9));
    QSignalSpy changed(&range, &TTimeRange::Changed);
    EXPECT_EQ(range.Set(c.from, c.to), c.taken);
    EXPECT_EQ(changed.count(), c.taken ? 1 : 0);
    EXPECT_TRUE(range.On());
    EXPECT_EQ(range.From(), c.wantFrom);
    EXPECT_EQ(range.To(), c.wantTo);
    EXPECT_EQ(range.FromOrStart(), c.wantFrom);
    EXPECT_EQ(range.ToOrEnd(), c.wantTo);
  }
}

TEST(TimeRange, OffCoversTheWholeDataSetAndEveryChangeIsAnnounced) {
  TTimeRange range;
  QSignalSpy changed(&range, &TTimeRange::Changed);
  EXPECT_FALSE(range.On());
  EXPECT_EQ(range.FromOrStart(), kWholeDataSetFrom);
  EXPECT_EQ(range.ToOrEnd(), kWholeDataSetTo);
  range.Set(1, 2);
  EXPECT_TRUE(range.Is(1, 2));
  // The same range again is announced: graphs rebuilt since take it again.
  range.Set(2, 1);
  range.Clear();
  EXPECT_FALSE(range.On());
  EXPECT_FALSE(range.Is(1, 2));
  EXPECT_EQ(range.FromOrStart(), kWholeDataSetFrom);
  EXPECT_EQ(changed.count(), 3);
}

}  // namespace
}  // namespace grendalux
