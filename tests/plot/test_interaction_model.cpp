// The widget-free parts of graph interaction: cursor read-outs, autoscale ranges and the
// graph state block and file.

#include "core/NumberFormat.h"
#include "plot/AutoScale.h"
#include "plot/CursorReadout.h"
#include "plot/GraphState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace grendalux {
namespace {

// Expected texts are written with '.', and the user's separator put in.
QString Local(const char* text) {
  return QString::fromLatin1(text).replace(QLatin1Char('.'), SystemDecimalSeparator());
}

TEST(CursorReadout, FormatsOfEveryPage) {
  struct Case {
    int page;
    double y, x;
    const char* text;
  };
  const Case cases[] = {
      {0, 12.346, 61.2, "12.35 volts, 61.20 seconds  "},
      {1, 2.004, 0, "2.00 amps, 0.00 seconds  "},
      {2, 25.4, 3, "25 watts, 3.00 seconds  "},  // watts without a decimal point
      {3, 0.12345, 10.005, "0.123 amp-hours, 10.01 seconds  "},
      {4, 7.25, 1234.5, "7.3 watt-hours, 1234.50 seconds  "},
      {0, -0.5, 2, "-0.50 volts, 2.00 seconds  "},
      {8, 123, 4.5, ", 4.50 seconds  "},  // the custom page has no value part
      {5, 1000, 1, ""},                   // RPM, Temp and Thrust have no read-out
      {7, 1000, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CursorReadout(c.page, c.y, c.x), Local(c.text));
  }
}

TEST(CursorReadout, TheLocalesDecimalComma) {
  if (qEnvironmentVariable("LC_ALL") != QLatin1String("de_DE.UTF-8")) GTEST_SKIP();
  EXPECT_EQ(CursorReadout(0, 12.346, 61.2), QStringLiteral("12,35 volts, 61,20 seconds  "));
}

TEST(AutoScale, ChannelGraphRanges) {
  // No data sets: both axes 0 to 0.1.
  TAutoScaleRanges r = AutoScaleChannelGraph(1, {});
  EXPECT_DOUBLE_EQ(r.X.Min, 0);
  EXPECT_DOUBLE_EQ(r.X.Max, 0.1);
  EXPECT_DOUBLE_EQ(r.Y.Min, 0);
  EXPECT_DOUBLE_EQ(r.Y.Max, 0.1);

  // 30 s and 2 A: 30.6 s and 2.04 A; the longer and larger of two data sets counts.
  TChannelStats a[kChannelCount]{}, b[kChannelCount]{};
  a[chCurrent].Max = 2.0f;
  b[chCurrent].Max = 1.5f;
  a[chTemp1].Max = 30;
  a[chTemp2].Max = 45;
  const TAutoScaleInput both[] = {{TChannelStatsView(a), 30000}, {TChannelStatsView(b), 12000}};
  r = AutoScaleChannelGraph(1, both);
  EXPECT_DOUBLE_EQ(r.X.Max, 30.6);
  EXPECT_DOUBLE_EQ(r.Y.Max, 2.04);
  // The temperature graph takes the larger of the two temperatures.
  EXPECT_DOUBLE_EQ(AutoScaleChannelGraph(kTempGraph, both).Y.Max, 45.9);
  // A channel with nothing above 0.1 and a data set without samples keep the 0.1 start.
  const TAutoScaleInput empty[] = {{TChannelStatsView(b), 0}};
  r = AutoScaleChannelGraph(4, empty);
  EXPECT_DOUBLE_EQ(r.X.Max, 0.1);
  EXPECT_DOUBLE_EQ(r.Y.Max, 0.1);
}

TEST(AutoScale, TraceRangesHoldNegativeValuesToo) {
  const float mixed[] = {-10, 4, 20};
  TAxisRange r = AutoScaleTrace(mixed);
  EXPECT_DOUBLE_EQ(r.Min, -10.5);  // below -10, not -9.5 above it
  EXPECT_DOUBLE_EQ(r.Max, 21);
  const float negative[] = {-40, -20};
  r = AutoScaleTrace(negative);
  EXPECT_DOUBLE_EQ(r.Min, -42);
  EXPECT_DOUBLE_EQ(r.Max, -19);
  // Values above 9999 / 0.95 never lower the 9999 start of the minimum, and below
  // -9999 / 1.05 never raise the -9999 start of the maximum.
  const float huge[] = {20000};
  EXPECT_DOUBLE_EQ(AutoScaleTrace(huge).Min, 9999);
  const float hugeNegative[] = {-20000};
  EXPECT_DOUBLE_EQ(AutoScaleTrace(hugeNegative).Max, -9999);
  r = AutoScaleTrace({});
  EXPECT_DOUBLE_EQ(r.Min, 9999);
  EXPECT_DOUBLE_EQ(r.Max, -9999);
}

std::uint32_t Crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<std::uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

TGraphState FullState() {
  TGraphState s;
  s.MinX = 0;
  s.MaxX = 30.6;
  s.YRanges = std::vector<TGraphState::TYRange>{{0, 2.04}, {-9.5, 21}};
  s.ForeColor = 0x0000FF;
  s.BackColor = 0x000000;
  s.DeskColor = 0x808080;
  s.TextColor = 0xFFFFFF;
  s.TitleFont = QStringLiteral("DejaVu Sans");
  s.TitleBold = false;
  s.PlottingMethod = 2;
  s.GridLines = 1;
  s.LegendLocation = 1;
  s.ShowAnnotations = false;
  s.AnnotationsInFront = false;
  s.AnnotationTextSize = 100;
  s.Decimals = 1;
  s.GridColor = 0x00FF00;
  s.LabelFont = QStringLiteral("DejaVu Serif");
  s.LabelFontSize = 11;
  s.MainTitle = QStringLiteral("Pack 3 \u00b0C");  // beyond Latin-1 survives too
  s.SubTitle = QString();
  s.XAxisLabel = QStringLiteral("Seconds");
  s.YAxisLabel = QStringLiteral("Volts");
  s.SubsetColors = std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF};
  s.SubsetLineTypes = std::vector<std::int32_t>{0, 5, 10};
  return s;
}

TEST(GraphState, BlockRoundTripAndFieldsAddedLater) {
  const TGraphState s = FullState();
  const QByteArray block = EncodeGraphState(s);
  const std::optional<TGraphState> back = DecodeGraphState(block);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);

  // A field this program does not know (as a later version may write) is passed over.
  QByteArray later = block.left(block.size() - 4);
  const char unknown[] = {char(0x34), char(0x12), 3, 0, 0, 0, 'x', 'y', 'z'};
  later.insert(8, unknown, sizeof(unknown));
  const std::uint32_t crc = Crc32(later);
  for (int i = 0; i < 4; ++i) later.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
  EXPECT_EQ(DecodeGraphState(later), s);

  // A block that lacks fields restores only what it has.
  TGraphState partial;
  partial.MaxX = 12;
  const std::optional<TGraphState> fewer = DecodeGraphState(EncodeGraphState(partial));
  ASSERT_TRUE(fewer);
  EXPECT_EQ(fewer->MaxX, 12);
  EXPECT_FALSE(fewer->ForeColor);
}

// A list field whose length is not a whole number of entries is damage, not a shorter list.
TEST(GraphState, ListFieldOfBrokenLengthIsRefused) {
  for (const std::uint16_t tag : {std::uint16_t{70}, std::uint16_t{71}}) {
    QByteArray block("GXGS\x01\x00\x00\x00", 8);
    const char field[] = {char(tag & 0xFF), char(tag >> 8), 5, 0, 0, 0, 1, 2, 3, 4, 5};
    block.append(field, sizeof(field));
    const std::uint32_t crc = Crc32(block);
    for (int i = 0; i < 4; ++i) block.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
    SCOPED_TRACE(tag);
    EXPECT_FALSE(DecodeGraphState(block));
  }
}

TEST(GraphState, DamagedBlocksAreRefusedWhole) {
  const QByteArray block = EncodeGraphState(FullState());
  QByteArray otherVersion = block;
  otherVersion[4] = 2;
  QByteArray flipped = block;
  flipped[20] = static_cast<char>(flipped[20] ^ 0x40);
  const QByteArray cases[] = {
      QByteArray(),
      block.left(7),
      block.left(block.size() - 1),
      block.left(block.size() / 2),
      otherVersion,
      flipped,
      QByteArray(64, '\xA5'),
      QByteArray("GXGS\x01\x00\x00\x00", 8) + QByteArray(4, '\0'),
  };
  for (const QByteArray& c : cases) {
    SCOPED_TRACE(c.toHex().toStdString());
    EXPECT_FALSE(DecodeGraphState(c));
  }
}

TEST(GraphState, FileIsLengthThenBlockAndShortFilesAreSkipped) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("g3.dat"));
  EXPECT_FALSE(ReadGraphStateFile(path));  // missing
  const QByteArray block = EncodeGraphState(FullState());
  ASSERT_TRUE(WriteGraphStateFile(path, block));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  ASSERT_EQ(bytes.size(), block.size() + 4);
  const auto n = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[0])) |
                 static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[1])) << 8 |
                 static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[2])) << 16 |
                 static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3])) << 24;
  EXPECT_EQ(n, static_cast<std::uint32_t>(block.size()));
  EXPECT_EQ(bytes.mid(4), block);
  EXPECT_EQ(ReadGraphStateFile(path), block);
  // Nothing but the state file is left in the folder (the temporary file was renamed).
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("g3.dat")});

  // Shorter than its length prefix, or a prefix only: skipped.
  for (const QByteArray& truncated : {bytes.left(bytes.size() - 1), bytes.left(3)}) {
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(truncated);
    f.close();
    EXPECT_FALSE(ReadGraphStateFile(path));
  }
  // A folder that cannot be written to: false, no crash.
  EXPECT_FALSE(WriteGraphStateFile(dir.filePath(QStringLiteral("no/such/folder/g0.dat")), block));
}

}  // namespace
}  // namespace grendalux
