#include "core/ChannelTable.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <cstddef>

namespace grendalux {
namespace {

// Every text column: each channel has one, and those that name things (keys, object names,
// headings) name each channel differently.
TEST(ChannelTable, TextsAreGivenAndTellChannelsApart) {
  struct TColumn {
    const char* Name;
    const char* TChannelInfo::*Text;
    bool Unique;
  };
  const TColumn columns[] = {
      {"Key", &TChannelInfo::Key, true},
      {"Name", &TChannelInfo::Name, true},
      {"InfoName", &TChannelInfo::InfoName, true},
      {"Unit", &TChannelInfo::Unit, false},
      {"AxisLabel", &TChannelInfo::AxisLabel, true},
      {"BoxLabel", &TChannelInfo::BoxLabel, true},
      {"XYLabel", &TChannelInfo::XYLabel, true},
      {"ExportColumn", &TChannelInfo::ExportColumn, true},
      {"WorkbookColumn", &TChannelInfo::WorkbookColumn, true},
  };
  for (const TColumn& column : columns) {
    SCOPED_TRACE(column.Name);
    QSet<QString> seen;
    for (int c = 0; c < kChannelCount; ++c) {
      const QString text = ChannelText(ChannelInfo(c).*column.Text);
      EXPECT_FALSE(text.trimmed().isEmpty()) << c;
      seen.insert(text);
    }
    if (column.Unique) {
      EXPECT_EQ(seen.size(), kChannelCount);
    }
  }
}

// Fields filled by name with distinct values: each channel reads its own, whatever the
// record's order.
TEST(ChannelTable, EachChannelReadsItsSampleField) {
  TSample s{};
  s.Volts = 1;
  s.Amps = 2;
  s.Watts = 3;
  s.AmpHours = 4;
  s.WattHours = 5;
  s.RPM = 6;
  s.Temp1 = 7;
  s.Temp2 = 8;
  s.Thrust = 9;
  for (int c = 0; c < kChannelCount; ++c) {
    EXPECT_EQ(s.*ChannelInfo(c).Member, static_cast<float>(c + 1)) << c;
    EXPECT_EQ(SampleChannel(s, c), static_cast<float>(c + 1)) << c;
  }
  EXPECT_EQ(SampleChannel(s, kChannelCount), 0.0f);
  EXPECT_TRUE(ChannelUnit(-1).isNull());
}

// The slots are the fields' places in the 44-byte record, which code reading the nine floats
// in one copy relies on.
TEST(ChannelTable, RecordSlotsFollowTheRecordLayout) {
  const TSample s{};
  const auto* base = reinterpret_cast<const char*>(&s.Volts);
  for (int slot = 0; slot < kChannelCount; ++slot) {
    const auto* field =
        reinterpret_cast<const char*>(&(s.*kRecordFields[static_cast<std::size_t>(slot)]));
    EXPECT_EQ(field - base, static_cast<std::ptrdiff_t>(slot * sizeof(float))) << slot;
    const int c = ChannelAtSlot(slot);
    ASSERT_GE(c, 0) << slot;
    EXPECT_EQ(RecordSlot(c), slot);
  }
  EXPECT_EQ(RecordSlot(chWatts), 3);
  EXPECT_EQ(RecordSlot(chAmpHours), 2);
}

// The Real-Time rows place every display once; the basic channels come first, are measured by
// every meter and have the graphs whose scale a data file keeps; a graph's curves are
// consecutive channels.
TEST(ChannelTable, RowsAndPagesAreConsistent) {
  QSet<int> rows;
  for (int c = 0; c < kChannelCount; ++c) {
    const TChannelInfo& info = ChannelInfo(c);
    EXPECT_GE(info.RealTimeRow, 0);
    EXPECT_LT(info.RealTimeRow, kChannelCount);
    rows.insert(info.RealTimeRow);
    EXPECT_EQ(info.ProOnly, c >= kBasicGraphCount) << c;
    if (c < kBasicGraphCount) {
      EXPECT_EQ(info.GraphPage, c);
    }
    if (c > 0) {
      const int step = info.GraphPage - ChannelInfo(c - 1).GraphPage;
      EXPECT_TRUE(step == 0 || step == 1) << c;
    }
    EXPECT_GE(info.Decimals, 0);
    EXPECT_GE(info.ReadoutDecimals, 0);
  }
  EXPECT_EQ(rows.size(), kChannelCount);
}

}  // namespace
}  // namespace grendalux
