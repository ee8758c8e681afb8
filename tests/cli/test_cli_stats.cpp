// grendalux-cli stats, export's range and plot's XY view run as a user runs them, on data
// files built byte by byte.

#include "files/DataFileFixture.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace grendalux {
namespace {

using testing::RunCli;
using TRun = testing::TCliRun;

// Four samples worked by hand: at 0, 1, 2 and 4 seconds.
testing::TFixture ProRun() {
  // In each row watts is volts times amps, as in 12 * 4 = 48, and the two meter columns only rise.
  // The step from 2 s to 4 s is twice as long as the others, so a plain average of the samples
  // differs from a mean weighted by time: the volts average 11.5 over the samples but 11.625 over
  // the time.
  testing::TFixture f;
  f.name = "pro-run";
  for (auto& c : f.lineColors) c = 0x0000C0;  // red
  //          V   A  Ah   W  Wh   rpm   T1  T2  thrust aux ms
  f.samples = {{10, 2, 0, 20, 0, 1000, 20, 30, 100, 0, 0},
               {12, 4, 1, 48, 10, 2000, 22, 31, 300, 0, 1000},
               {11, 0, 2, 0, 20, 0, 25, 29, 0, 0, 2000},
               {13, 6, 4, 78, 60, 3000, 21, 35, 600, 0, 4000}};
  return f;
}

// Only the name, the colour and the four extra columns differ from ProRun, so both runs share the
// same electrical figures. The tests expect a column that is zero in each sample to count as a
// channel the file doesn't have.
testing::TFixture PlainRun() {
  testing::TFixture f = ProRun();
  f.name = "plain-run";
  for (auto& c : f.lineColors) c = 0x008000;  // green
  for (auto& s : f.samples) s.rpm = s.temp1 = s.temp2 = s.thrust = 0;
  return f;
}

// Googletest builds a new fixture for each test, so each one gets its own directory and fresh
// copies of the two data files.
class CliStats : public ::testing::Test {
 protected:
  void SetUp() override {
    FPro = Write(QStringLiteral("pro.qmd"), testing::BuildDataFile("2.52", ProRun()));
    FPlain = Write(QStringLiteral("plain.qmd"), testing::BuildDataFile("2.52", PlainRun()));
  }
  // Returns the full path for use as a command line argument. The QFile closes when it goes out of
  // scope, so the bytes are on disk before the program is started. The check is an EXPECT because
  // ASSERT can't be used in a function that returns a value.
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile f(FDir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  // Checks the exit code and the syntax before handing out the array. Output that isn't a JSON
  // array gives an empty one, which is why callers check the size before they index.
  static QJsonArray Json(const TRun& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
    EXPECT_TRUE(doc.isArray());
    return doc.array();
  }
  static void ExpectFigures(const QJsonObject& o, const char* key, double mean, double min,
                            double max) {
    SCOPED_TRACE(key);
    const QJsonObject f = o[QLatin1String(key)].toObject();
    // QJsonObject returns its keys sorted, hence this order. A missing entry turns into an empty
    // object and fails here.
    EXPECT_EQ(f.keys(), (QStringList{"max", "mean", "min"}));
    // The mean is the result of a division and gets a small tolerance. Minimum and maximum are
    // sample values that a double holds exactly, so they are compared exactly.
    EXPECT_NEAR(f[u"mean"].toDouble(), mean, 1e-12);
    EXPECT_EQ(f[u"min"].toDouble(), min);
    EXPECT_EQ(f[u"max"].toDouble(), max);
  }
  // A set makes the comparison independent of key order, and a surplus key fails it just as a
  // missing one does.
  static QSet<QString> KeySet(const QJsonObject& o) {
    const QStringList keys = o.keys();
    return {keys.begin(), keys.end()};
  }
  QTemporaryDir FDir;
  QString FPro;
  QString FPlain;
};

TEST_F(CliStats, JsonGivesTheFiguresOfTheDefinitions) {
  const QJsonArray a = Json(
      RunCli({QStringLiteral("stats"), QStringLiteral("--json"), QStringLiteral("--from"),
              QStringLiteral("0.5"), QStringLiteral("--to"), QStringLiteral("3"), FPro, FPlain}));
  ASSERT_EQ(a.size(), 2);
  const QJsonObject pro = a[0].toObject();
  const QStringList basic = {"file",     "name",           "from",    "to",     "duration",
                             "samples",  "damagedSamples", "volts",   "amps",   "watts",
                             "chargeAh", "energyWh",       "meterAh", "meterWh"};
  QStringList all = basic;
  all << QStringList{"rpm", "thrust", "temp1", "temp2", "gramsPerWatt"};
  EXPECT_EQ(KeySet(pro), QSet<QString>(all.begin(), all.end()));
  EXPECT_EQ(pro[u"file"].toString(), FPro);
  EXPECT_EQ(pro[u"name"].toString(), QStringLiteral("pro-run"));
  EXPECT_EQ(pro[u"from"].toDouble(), 0.5);
  EXPECT_EQ(pro[u"to"].toDouble(), 3.0);
  EXPECT_EQ(pro[u"duration"].toDouble(), 2.5);
  // Only recorded samples count, here those at 1 s and 2 s. The two interpolated ends don't.
  EXPECT_EQ(pro[u"samples"].toInt(), 2);
  // Ends interpolated at 0.5 s and 3 s; the samples at 1 s and 2 s inside.
  ExpectFigures(pro, "volts", 28.75 / 2.5, 11, 12);
  // Each mean is the area under straight lines between the points, divided by the duration. Amps
  // are 3, 4, 0 and 3 at 0.5, 1, 2 and 3 s, so the area is 1.75 + 2 + 1.5 = 5.25.
  ExpectFigures(pro, "amps", 5.25 / 2.5, 0, 4);
  // Watts are interpolated as a channel of their own: halfway between 20 and 48 is 34, while the
  // interpolated volts and amps would give 11 * 3 = 33. The area is 20.5 + 24 + 19.5 = 64.
  ExpectFigures(pro, "watts", 64 / 2.5, 0, 48);
  ExpectFigures(pro, "rpm", 2625 / 2.5, 0, 2000);
  ExpectFigures(pro, "thrust", 425 / 2.5, 0, 300);
  // The extremes come from the samples inside the range alone. The interpolated value at 0.5 s is
  // 21, yet the minimum expected is 22.
  ExpectFigures(pro, "temp1", 58.25 / 2.5, 22, 25);
  // The same rule at the other end: the line reaches 32 at 3 s, but the maximum stays at the
  // sample's 31.
  ExpectFigures(pro, "temp2", 75.875 / 2.5, 29, 31);
  // Unrounded: the full double, not a few decimals.
  EXPECT_NEAR(pro[u"chargeAh"].toDouble(), 5.25 / 3600, 1e-17);
  // The area is in watt seconds, so dividing by 3600 gives watt hours. The tolerance is this tight
  // because the value itself is only about 0.018.
  EXPECT_NEAR(pro[u"energyWh"].toDouble(), 64 / 3600.0, 1e-17);
  // The meter's own counter is interpolated at both ends and subtracted: 3 - 0.5 = 2.5 Ah. It is
  // independent of the charge integrated from the amps above.
  EXPECT_NEAR(pro[u"meterAh"].toDouble(), 2.5, 1e-12);
  // Likewise 40 - 5 = 35 Wh, with 40 halfway between the 20 at 2 s and the 60 at 4 s.
  EXPECT_NEAR(pro[u"meterWh"].toDouble(), 35, 1e-12);
  // Thrust area over watts area, which equals the ratio of the two means since the duration
  // cancels out.
  EXPECT_NEAR(pro[u"gramsPerWatt"].toDouble(), 425.0 / 64, 1e-12);

  // The default of -1 keeps a missing key from passing as a count of zero.
  EXPECT_EQ(pro[u"damagedSamples"].toInteger(-1), 0);  // every value a reading

  const QJsonObject plain = a[1].toObject();
  // The five keys that need the extra channels must be left out altogether, not written as zeros
  // or nulls.
  EXPECT_EQ(KeySet(plain), QSet<QString>(basic.begin(), basic.end()));
  ExpectFigures(plain, "watts", 64 / 2.5, 0, 48);
}

TEST_F(CliStats, RangeDefaultsToTheWholeFileAndMissesGiveNulls) {
  QJsonArray a = Json(RunCli({QStringLiteral("stats"), QStringLiteral("--json"), FPro}));
  ASSERT_EQ(a.size(), 1);
  QJsonObject o = a[0].toObject();
  EXPECT_EQ(o[u"from"].toDouble(), 0.0);
  EXPECT_EQ(o[u"to"].toDouble(), 4.0);
  EXPECT_EQ(o[u"samples"].toInt(), 4);
  // The areas are 11, 11.5 and 24, the last being 2 s at an average of 12, which makes 46.5 over 4
  // s.
  ExpectFigures(o, "volts", 46.5 / 4, 10, 13);

  // --from alone, in the = form; the end of the file closes the range.
  a = Json(RunCli(
      {QStringLiteral("stats"), QStringLiteral("--json"), QStringLiteral("--from=2"), FPro}));
  o = a[0].toObject();
  // The sample at exactly 2 s belongs to the range, so it counts along with the one at 4 s.
  EXPECT_EQ(o[u"samples"].toInt(), 2);
  ExpectFigures(o, "volts", 12, 11, 13);

  // No overlap: samples 0, every figure null, and still the same keys.
  a = Json(RunCli({QStringLiteral("stats"), QStringLiteral("--json"), QStringLiteral("--from"),
                   QStringLiteral("10"), QStringLiteral("--to"), QStringLiteral("20"), FPro}));
  // The last sample is at 4 s, so a range from 10 s to 20 s has nothing to interpolate either.
  o = a[0].toObject();
  EXPECT_EQ(o[u"samples"].toInt(), 0);
  EXPECT_TRUE(o.contains(u"samples"));
  for (const char* key :
       {"from", "to", "duration", "chargeAh", "energyWh", "meterAh", "meterWh", "gramsPerWatt"})
    EXPECT_TRUE(o[QLatin1String(key)].isNull()) << key;
  for (const char* key : {"volts", "amps", "watts", "rpm", "thrust", "temp1", "temp2"})
    for (const char* figure : {"mean", "min", "max"})
      EXPECT_TRUE(o[QLatin1String(key)].toObject()[QLatin1String(figure)].isNull())
          << key << " " << figure;
}

TEST_F(CliStats, PlainTableHasAHeaderAndARowPerFile) {
  const TRun r = RunCli({QStringLiteral("stats"), QStringLiteral("--from"), QStringLiteral("0.5"),
                         QStringLiteral("--to"), QStringLiteral("3"), FPro, FPlain});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << r.out.constData();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("File")));
  EXPECT_TRUE(lines[0].contains(QStringLiteral("Charge Ah")));
  // Cells are split at blanks after runs of them are collapsed, which relies on file paths and
  // names without spaces. The header isn't split this way because titles such as "Charge Ah"
  // contain one.
  const QStringList pro = lines[1].simplified().split(u' ');
  const QStringList plain = lines[2].simplified().split(u' ');
  ASSERT_EQ(pro.size(), 25) << lines[1].toStdString();
  ASSERT_EQ(plain.size(), 25) << lines[2].toStdString();
  EXPECT_EQ(pro[1], QStringLiteral("pro-run"));
  // From, to, duration, samples and mean volts, the last being 28.75 / 2.5.
  EXPECT_EQ(pro.mid(2, 5), (QStringList{"0.500", "3.000", "2.500", "2", "11.500"}));
  // 425 / 64 is 6.640625, rounded to three decimals.
  EXPECT_EQ(pro.last(), QStringLiteral("6.641"));
  // Without the Pro channels their columns are dashes.
  EXPECT_EQ(plain.mid(19), QStringList(6, QStringLiteral("-")));
  // Mean watts, 64 / 2.5. The columns before the dashes keep their places when the extra channels
  // are absent.
  EXPECT_EQ(plain[12], QStringLiteral("25.60"));
}

TEST_F(CliStats, ErrorsAreMessagesAndAFailingExit) {
  // A file that can't be read exits with 1, a command line that can't be used with 2. Each message
  // is only a part of the expected error text.
  const struct {
    QStringList args;
    int exit{};
    const char* message{};
  } cases[] = {
      {{QStringLiteral("stats"), FDir.filePath(QStringLiteral("missing.qmd"))}, 1, "missing.qmd"},
      {{QStringLiteral("stats"), QStringLiteral("--from"), QStringLiteral("3"),
        QStringLiteral("--to"), QStringLiteral("1"), FPro},
       2,
       "--from 3 is after --to 1"},
      {{QStringLiteral("stats"), QStringLiteral("--from"), QStringLiteral("1:30"), FPro},
       2,
       "--from needs a time in seconds, not \"1:30\""},
      {{QStringLiteral("stats"), QStringLiteral("--to=nan"), FPro}, 2, "--to needs a time"},
      {{QStringLiteral("stats"), FPro, QStringLiteral("--to")}, 2, "Missing value after '--to'"},
      {{QStringLiteral("stats"), QStringLiteral("--json")}, 2, "FILE is missing"},
      {{QStringLiteral("stats"), QStringLiteral("--step"), FPro}, 2, "unexpected argument --step"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const TRun r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exit);
    // Standard output has to stay empty on failure, so a script that reads it never takes an error
    // text for figures.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
  }
  // One unreadable file among good ones: no partial table.
  const TRun r = RunCli({QStringLiteral("stats"), QStringLiteral("--json"), FPro,
                         FDir.filePath(QStringLiteral("nothing.qmd"))});
  EXPECT_EQ(r.exitCode, 1);
  // The good file comes first on the command line, so its figures must be held back until the
  // later file has been read.
  EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(CliStats, ExportWritesOnlyTheRange) {
  const QString out = FDir.filePath(QStringLiteral("range.txt"));
  const TRun r = RunCli({QStringLiteral("export"), QStringLiteral("--from"), QStringLiteral("0.5"),
                         QStringLiteral("--to"), QStringLiteral("2"), FPro, out});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Data Title:  pro-run")));
  // Exactly matched, so the whole column header line.
  const qsizetype header = lines.indexOf(QRegularExpression(QStringLiteral("^Time\\t.*")));
  ASSERT_GE(header, 0);
  // The first cell of each row is the time. A decimal comma is turned into a point, so the check
  // holds with either sign.
  QStringList times;
  for (qsizetype i = header + 1; i < lines.size(); ++i)
    if (!lines[i].isEmpty()) times << lines[i].section(u'\t', 0, 0).replace(u',', u'.');
  // Only recorded samples are written: the start at 0.5 s adds no interpolated row, unlike in
  // stats.
  EXPECT_EQ(times, (QStringList{"1.000", "2.000"}));  // the ends are included

  const TRun bad =
      RunCli({QStringLiteral("export"), QStringLiteral("--to"), QStringLiteral("2s"), FPro, out});
  EXPECT_EQ(bad.exitCode, 2);
  // The message begins with the command's own name, though the check of the time is worded as for
  // stats.
  EXPECT_TRUE(bad.err.contains("export: --to needs a time in seconds, not \"2s\""));
}

// Pixels of a picture near a colour.
int CountColour(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The three channel differences are added up, so slightly blended edge pixels still count.
      // Against 192, 0, 0 a pixel of 200, 10, 10 differs by 28 and counts, while 208, 12, 12
      // reaches 40 and doesn't.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          40)
        ++n;
    }
  return n;
}

TEST_F(CliStats, PlotDrawsTheXYViewOfEachFileInItsColour) {
  // Runs the command on both files and returns the path of the picture. The output goes last, and
  // its extension selects the format.
  const auto plot = [&](const QStringList& options, const QString& name) {
    QString out = FDir.filePath(name);
    QStringList args{QStringLiteral("plot"), QStringLiteral("--width"), QStringLiteral("400"),
                     QStringLiteral("--height"), QStringLiteral("300")};
    const TRun r = RunCli(args << options << FPro << FPlain << out);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return out;
  };
  // The same colours as in the two runs, whose values keep red in the lowest byte: 0x0000C0 is
  // 192, 0, 0.
  const QColor red(0xC0, 0, 0), green(0, 0x80, 0);
  struct TCounts {
    int Red, Green;
  };
  const auto counts = [&](const QStringList& options) {
    const QImage image(plot(options, QStringLiteral("xy.png")));
    EXPECT_EQ(image.size(), QSize(400, 300));
    return TCounts{CountColour(image, red), CountColour(image, green)};
  };
  const TCounts both = counts({"--x", "amps", "--y", "volts"});
  // Thrust against RPM: only the file with the Pro meter's channels has points; the other
  // keeps its legend entry.
  const TCounts pro = counts({"--x", "rpm", "--y", "thrust"});
  const TCounts range = counts({"--x", "rpm", "--y", "thrust", "--from", "0.5", "--to", "3"});
  const TCounts joined = counts({"--x", "rpm", "--y", "thrust", "--join"});
  // With rpm and thrust the green file has no points, so pro.Green measures a bare legend entry.
  // The same file drawn with points must have more.
  EXPECT_GT(both.Green, pro.Green);
  EXPECT_GT(pro.Red, range.Red);  // two of the four points in the range
  // Compared with that bare legend entry, the red of the range shows that points are still drawn
  // and not only the legend.
  EXPECT_GT(range.Red, pro.Green);
  EXPECT_GT(joined.Red, pro.Red);  // the line between them
  // The other formats by their names.
  QFile svg(plot({"--x", "time", "--y", "gramsPerWatt"}, QStringLiteral("xy.svg")));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  // Searched for anywhere, since an XML declaration may come before the element.
  EXPECT_TRUE(svg.readAll().contains("<svg"));
  QFile pdf(plot({"--x", "ampHours", "--y", "volts"}, QStringLiteral("xy.pdf")));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

TEST_F(CliStats, PlotXYErrorsAreMessagesAndAFailingExit) {
  const QString out = FDir.filePath(QStringLiteral("bad.png"));
  // Wrong or conflicting options exit with 2. Valid options that leave nothing to draw exit with
  // 1, as with a start at 10 s in a file that ends at 4 s.
  const struct {
    QStringList args;
    int exit = 0;
    const char* message = nullptr;
  } cases[] = {
      {{"--x", "rpm", "--y", "torque"}, 2, "unknown channel torque"},
      {{"--x", "rpm"}, 2, "--y is missing"},
      {{"--y", "rpm"}, 2, "--x is missing"},
      {{"--x", "rpm", "--y", "thrust", "--graph", "voltage"}, 2, "exclude each other"},
      {{"--graph", "voltage", "--from", "1"}, 2, "--from and --to go with --x and --y"},
      {{"--graph", "voltage", "--join"}, 2, "--join goes with --x and --y"},
      {{"--x", "rpm", "--y", "thrust", "--from", "3", "--to", "1"}, 2, "--from 3 is after --to 1"},
      {{"--x", "rpm", "--y", "thrust", "--from", "10"}, 1, "no point of thrust against rpm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const TRun r = RunCli(QStringList{QStringLiteral("plot")} << c.args << FPro << out);
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
    // All cases share one output path, so a picture left behind by one of them would fail the
    // later ones too.
    EXPECT_FALSE(QFile::exists(out));
  }
  // Without the Pro meter's channels in any file there is nothing to draw.
  const TRun r = RunCli({QStringLiteral("plot"), QStringLiteral("--x"), QStringLiteral("rpm"),
                         QStringLiteral("--y"), QStringLiteral("thrust"), FPlain, out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(QFile::exists(out));
}

// 120 samples 229 ms apart, `gapIntervals` intervals between the 60th and the 61st: volts a
// flat 12, amps falling and dropping by 2 more across the gap.
testing::TFixture RunWithGap(int gapIntervals) {
  testing::TFixture f = ProRun();
  f.name = "gap-run";
  f.samples.clear();
  std::uint32_t t = 0;
  for (int k = 0; k < 120; ++k) {
    // The first sample stays at 0. With 30 intervals the gap lasts 6870 ms of 33892 ms in total,
    // with 4 only 916 ms.
    if (k > 0) t += static_cast<std::uint32_t>(k == 60 ? gapIntervals * 229 : 229);
    // Amps go from 7.05 to 5 across the gap, where a usual step is 0.05. Without that extra drop,
    // a plot over amps would show next to no break there.
    const float amps = 10 - 0.05f * static_cast<float>(k) - (k >= 60 ? 2.0f : 0.0f);
    f.samples.push_back({12, amps, 0, 12 * amps, 0, 0, 0, 0, 0, 0, t});
  }
  // End time and extremes are fields apart from the samples, so they are set to agree with the
  // rows just built.
  f.lastTime = static_cast<std::int32_t>(t);
  f.stats[0][0] = f.stats[0][1] = 12;  // volts: max, min
  return f;
}

// The widest stretch of pixel columns without the curve's colour between its first and last
// column, along the flat line (the row with most of the colour, and two either side); the
// legend's sample line lies elsewhere.
int WidestBreak(const QImage& image) {
  const auto red = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    // Measures how far red stands out, so a half blend with white (223, 127, 127) still counts at
    // 96, while greys give 0.
    return c.red() - std::max(c.green(), c.blue()) > 60;
  };
  // Starting at -1 lets the first row win even without any red. On a tie the upper row stays.
  int row = 0, most = -1;
  for (int y = 0; y < image.height(); ++y) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x) n += red(x, y) ? 1 : 0;
    if (n > most) most = n, row = y;
  }
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    // Clamped to the picture, since the row found may lie at its edge.
    for (int y = std::max(0, row - 2); y <= std::min(image.height() - 1, row + 2); ++y) {
      if (red(x, y)) {
        columns.push_back(x);
        break;
      }
    }
  }
  // The columns are in ascending order. Neighbours such as 10 and 11 give 0, while 10 and 51 give
  // 40 empty columns between them. Fewer than two columns give 0.
  int widest = 0;
  for (std::size_t i = 1; i < columns.size(); ++i)
    widest = std::max(widest, columns[i] - columns[i - 1] - 1);
  return widest;
}

TEST_F(CliStats, PlotDoesNotJoinTheCurvesAcrossAGapInTime) {
  for (const int interval : {30, 4}) {
    const QString file = Write(QStringLiteral("gap%1.qmd").arg(interval),
                               testing::BuildDataFile("2.52", RunWithGap(interval)));
    // The voltage graph joins its points without being asked, the XY views only with --join. Over
    // amps the horizontal axis isn't time, so the gap has to be found from the sample times.
    for (const QStringList& view :
         {QStringList{"--graph", "voltage"}, QStringList{"--x", "time", "--y", "volts", "--join"},
          QStringList{"--x", "amps", "--y", "volts", "--join"}}) {
      SCOPED_TRACE(::testing::Message()
                   << interval << " intervals, " << view.join(u' ').toStdString());
      const QString out = FDir.filePath(QStringLiteral("gap.png"));
      const TRun r = RunCli(QStringList{QStringLiteral("plot"), QStringLiteral("--width"),
                                        QStringLiteral("600"), QStringLiteral("--height"),
                                        QStringLiteral("300")}
                            << view << file << out);
      ASSERT_EQ(r.exitCode, 0) << r.err.constData();
      const int widest = WidestBreak(QImage(out));
      // The gap is about a fifth of the picture; a short stretch is joined like any other.
      if (interval > 5) {
        // 40 columns is well below a fifth of 600, which leaves room for the margins and the width
        // of the line.
        EXPECT_GT(widest, 40);
      } else {
        // The amps view has the same horizontal jump of 2.05 A in this case as with 30 intervals,
        // but must be closed here: time decides, not distance in the picture.
        EXPECT_EQ(widest, 0);
      }
    }
  }
}

}  // namespace
}  // namespace grendalux
