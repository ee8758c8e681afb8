// The real-time, minimum and maximum displays, and the LED-matrix display itself.

#include "AppTestSupport.h"
#include "PanelCases.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

// Checks the texts the main window's displays show for a reading, then the dot-matrix widget that
// draws them. The PanelTest cases choose a kind of meter, pass readings or minimum and maximum
// values to the window and compare what each display holds. The VrMatrix cases use the widget
// mostly without a window, following a text from its eight cells through the glyph rows to the
// painted pixels. Expected texts write the degree sign as an asterisk.
class PanelTest : public ::testing::Test {
 protected:
  // Declared before W, which is built from it; members go in reverse order, so the window is
  // destroyed first.
  TTestHome Home;
  std::unique_ptr<TfrmMain> W = WindowWithComPort(Home);
};

TEST_F(PanelTest, RealTimeTexts) {
  const TSample s = SampleOf(12.3456f, -1.5f, 0.0f, 1.2345f, 12.34f, 0.0f, 23.45f, -5.0f, 0.0f);
  // Voltage: 3 decimals only from the USB cable on this page.
  ExpectRealTime(
      *W, s, ckUsbCable,
      {"12.346V", "-1.50A", "0W", "1.235Ah", "12.3Wh", "0RPM", "23.5*C", "-5.0*C", "0.0g"},
      QLatin1Char('.'));
  ExpectRealTime(
      *W, s, ckComPort,
      {"12.35V", "-1.50A", "0W", "1.235Ah", "12.3Wh", "0RPM", "23.5*C", "-5.0*C", "0.0g"},
      QLatin1Char('.'));
  ExpectRealTime(
      *W, s, ckProMeter,
      {"12.35V", "-1.50A", "0W", "1.235Ah", "12.3Wh", "0RPM", "23.5*C", "-5.0*C", "0.0g"},
      QLatin1Char('.'));
  // These values sit on or near rounding limits: 42.125 is exact in a float and its half goes up
  // to 42.13, while 3.05f is stored slightly below 3.05 and so shows 3.0.
  const TSample pro =
      SampleOf(16.8f, 42.125f, 707.6f, 0.5f, 3.05f, 11250.0f, 61.04f, 38.96f, 2150.5f);
  ExpectRealTime(
      *W, pro, ckProMeter,
      {"16.80V", "42.13A", "708W", "0.500Ah", "3.0Wh", "11250RPM", "61.0*C", "39.0*C", "2150.5g"},
      QLatin1Char('.'));
}

TEST_F(PanelTest, ZeroMinMaxPerKind) {
  const std::array<const char*, kChannelCount> com{"0.00V", "0.00A", "0W",    "0.000Ah", "0.0Wh",
                                                   "0RPM",  "0.0*C", "0.0*C", "0.0g"};
  std::array<const char*, kChannelCount> usb = com;
  // Indexed by channel, so the order of these arrays must follow the channel constants.
  usb[chVoltage] = "0.000V";
  ExpectZeroMinMax(*W, ckComPort, com, QLatin1Char('.'));
  ExpectZeroMinMax(*W, ckUsbCable, usb, QLatin1Char('.'));
  // With a PRO the minimum and maximum voltage show 3 decimals, the live one 2.
  ExpectZeroMinMax(*W, ckProMeter, usb, QLatin1Char('.'));
}

TEST_F(PanelTest, EachMinMaxDisplayShowsItsOwnChannel) {
  ChooseKind(*W, ckComPort);
  // Nine minimums, then nine maximums in the same channel order. Leaving out 10 makes each maximum
  // its minimum plus 10, so a value that lands in the wrong display shows up as a wrong number.
  W->UpdateMinMax(1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19);
  const char* const mins[kChannelCount] = {"1.00V", "2.00A", "3W",    "4.000Ah", "5.0Wh",
                                           "6RPM",  "7.0*C", "8.0*C", "9.0g"};
  const char* const maxs[kChannelCount] = {"11.00V", "12.00A", "13W",    "14.000Ah", "15.0Wh",
                                           "16RPM",  "17.0*C", "18.0*C", "19.0g"};
  for (int ch = 0; ch < kChannelCount; ++ch) {
    EXPECT_EQ(Display(*W, "Min", ch)->Text(), Expected(mins[ch], '.')) << ch;
    EXPECT_EQ(Display(*W, "Max", ch)->Text(), Expected(maxs[ch], '.')) << ch;
  }
}

TEST_F(PanelTest, LongTextHandedOverInFullAndClearing) {
  ChooseKind(*W, ckComPort);
  W->HandleReading(SampleOf(0, 0, 0, 0, 12345.6f, 0, 0, 0, 0));
  // Nine characters, one more than the matrix has cells: the display's text stays whole, and
  // cutting it is left to Cells().
  EXPECT_EQ(Display(*W, "RT", chWattHours)->Text(), QStringLiteral("12345.6Wh"));
  W->HandleSerialStatus(lsDisconnected);  // the link closed
  for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_TRUE(Display(*W, "RT", ch)->Text().isEmpty());
}

// ---- TVrMatrix ----

TEST(VrMatrix, DegreeSignDefinedAtStart) {
  TTestHome home;
  // The window is not used again; it is built first so that the glyph is looked up after the
  // window's start.
  auto w = home.Window();
  const TVrMatrix::TGlyph degree{0x0E, 0x0A, 0x0E, 0, 0, 0, 0};
  EXPECT_EQ(TVrMatrix::Glyph(0x80), degree);
}

TEST(VrMatrix, RightJustifiedCells) {
  TVrMatrix m;
  // Turns the cell codes back into a string, with 0x80 as an asterisk. Blanks are kept, so the
  // padding is compared too: "0W" fills two cells and leaves six blank.
  const auto cells = [&m](const QString& text) {
    m.SetText(text);
    std::string s;
    for (int c : m.Cells()) s += c == 0x80 ? '*' : static_cast<char>(c);
    return s;
  };
  EXPECT_EQ(cells(QStringLiteral("0W")), "      0W");
  EXPECT_EQ(cells(QStringLiteral("12.35V")), "  12.35V");
  EXPECT_EQ(cells(QString(QStringLiteral("23.5")) + kDegreeChar + QLatin1Char('C')), "  23.5*C");
  EXPECT_EQ(cells(QString()), "        ");
  // Longer than eight cells: the first eight characters show.
  EXPECT_EQ(cells(QStringLiteral("12345.6Wh")), "12345.6W");
}

TEST(VrMatrix, EveryShownCharacterHasAGlyph) {
  for (char c : std::string("0123456789.,-VAWhRPMCgE")) {
    const TVrMatrix::TGlyph g = TVrMatrix::Glyph(static_cast<unsigned char>(c));
    bool any = false;
    for (auto row : g) any = any || row != 0;
    EXPECT_TRUE(any) << c;
    // Below 32 means that just the lowest five bits of a row are in use.
    for (auto row : g) EXPECT_LT(row, 32) << c;
  }
}

// Counts the navy-ish pixels of a rendering.
int LitPixels(const QImage& img) {
  int lit = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The silver background has 192 in red and green and fails both limits, so it is never
      // counted.
      if (c.blue() > 90 && c.red() < 60 && c.green() < 60) ++lit;
    }
  }
  return lit;
}

TEST(VrMatrix, PaintsLitDotsOnTheRightAndScales) {
  TVrMatrix m;
  m.resize(138, 32);
  m.SetText(QStringLiteral("1"));
  QImage img(m.size(), QImage::Format_RGB32);
  m.render(&img);
  // The background is silver and the lit dots are all in the rightmost cell.
  EXPECT_EQ(img.pixelColor(70, 5).rgb(), QColor(192, 192, 192).rgb());
  const int lit = LitPixels(img);
  EXPECT_GT(lit, 0);
  // The copy holds the left 118 of 138 columns; no lit pixel there puts them all in the last 20.
  EXPECT_EQ(LitPixels(img.copy(0, 0, 138 - 20, 32)), 0);

  // Twice the size (a high-density screen): four times the lit area, give or take edges.
  QImage big(QSize(276, 64), QImage::Format_RGB32);
  // With a ratio of 2 the 276 by 64 image still measures 138 by 32 to the painter, so the same
  // widget is drawn at twice the resolution. It has to be set before render().
  big.setDevicePixelRatio(2.0);
  m.render(&big);
  const int bigLit = LitPixels(big);
  EXPECT_GT(bigLit, lit * 3);
  EXPECT_LT(bigLit, lit * 5);
}

}  // namespace
}  // namespace grendalux::test
