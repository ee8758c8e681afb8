// grendalux-cli report, checked with poppler's own tools: the pages and their size
// (pdfinfo), the texts on them (pdftotext) and a page rendered to pixels (pdftoppm).

#include "../analysis/SimulatedRun.h"
#include "files/DataFile.h"
#include "support/CliRunner.h"
#include "support/Fakes.h"
#include "support/ReportText.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace grendalux {
namespace {

using testing::RunCli;

// A poppler tool's standard output; the test fails when the tool does.
QString Poppler(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << tool.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << tool.toStdString() << ": " << p.readAllStandardError().constData();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The report's text with the layout's runs of blanks folded into one.
QString PdfText(const QString& pdf) {
  return Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
      .replace(QRegularExpression(QStringLiteral("[ \t]+")), QStringLiteral(" "));
}

int PageCount(const QString& info) {
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The share of a page's pixels that are not white, rendered at a low resolution.
double InkOnPage(const QString& pdf, int page, const QString& folder) {
  const QString prefix = folder + QStringLiteral("/page");
  const QString n = QString::number(page);
  Poppler(QStringLiteral("pdftoppm"),
          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-f"),
           n, QStringLiteral("-l"), n, QStringLiteral("-singlefile"), pdf, prefix});
  const QImage image(prefix + QStringLiteral(".png"));
  EXPECT_FALSE(image.isNull());
  if (image.isNull()) return 0;
  qint64 ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 200) ++ink;
  return static_cast<double>(ink) / (static_cast<double>(image.width()) * image.height());
}

// The pixels of each page near `rgb`, the pages rendered at a resolution where curves are
// several pixels wide.
std::vector<qint64> PixelsOfColor(const QString& pdf, int pages, const QString& folder, QRgb rgb) {
  std::vector<qint64> counts;
  for (int page = 1; page <= pages; ++page) {
    const QString prefix = folder + QStringLiteral("/colors");
    const QString n = QString::number(page);
    Poppler(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
         n, QStringLiteral("-l"), n, QStringLiteral("-singlefile"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    qint64 near = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(rgb)) < 30 && std::abs(qGreen(p) - qGreen(rgb)) < 30 &&
            std::abs(qBlue(p) - qBlue(rgb)) < 30)
          ++near;
      }
    counts.push_back(near);
  }
  return counts;
}

class CliReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Figures with a point and A4 paper, whatever the machine's locale.
    qputenv("LC_ALL", "C");
    FSweep.SetName(QStringLiteral("Sweep on the bench"));
    FSweep.SetDescription(QStringLiteral("Prop 10x4.5\nsecond line"));
    FSweep.Rec.Created = ToSystemTime(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    test::RecordSimulatedRun(FSweep, sim::TSimProfile::Sweep, 400);
    // A text on the voltage graph.
    TAnnotationSlot& note = FSweep.Rec.Annotations[0][0];
    std::strcpy(note.Text, "Throttle up");
    note.X = 20;
    note.Y = 12;
    note.Mark = kAnnotationMarkCross;
    note.Used = 1;
    FPack.SetName(QStringLiteral("Pack discharge"));
    FPack.Rec.Created = ToSystemTime(QDateTime(QDate(2026, 3, 15), QTime(17, 0, 1)));
    test::RecordSimulatedRun(FPack, sim::TSimProfile::Discharge, 200);
    for (std::size_t i = 0; i < FPack.Samples.size(); ++i) {
      TSample& s = const_cast<TSample&>(FPack.Samples[i]);
      s.RPM = s.Temp1 = s.Temp2 = s.Thrust = 0;  // the cable meter's channels only
    }
    FSweepFile = Write("sweep.qmd", FSweep);
    FPackFile = Write("pack.qmd", FPack);
  }
  void TearDown() override { qunsetenv("LC_ALL"); }

  QString Write(const char* file, TDataSet& ds) {
    ds.Rec.PointCount = static_cast<std::int32_t>(ds.Samples.size());
    ds.Rec.LastTime = static_cast<std::int32_t>(ds.Samples.back().Time);
    QString path = FDir.filePath(QLatin1String(file));
    testing::TRecordingMessages messages;
    TFileRoutines files(messages);
    EXPECT_EQ(files.WriteDataFile(ds, path), frDone);
    return path;
  }
  QString Path(const char* name) const { return FDir.filePath(QLatin1String(name)); }

  QTemporaryDir FDir;
  TDataSet FSweep;
  TDataSet FPack;
  QString FSweepFile;
  QString FPackFile;
};

TEST_F(CliReport, TitleDetailsStatisticsGraphsAndResultsOnNumberedA4Pages) {
  const QString out = Path("report.pdf");
  const auto run = RunCli({"report", FSweepFile, FPackFile, out});
  ASSERT_EQ(run.exitCode, 0) << run.err.constData();

  const QString info = Poppler(QStringLiteral("pdfinfo"), {out});
  const int pages = PageCount(info);
  // Details and statistics, six graphs two to a page, the results.
  EXPECT_GE(pages, 4) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Test report"))));

  const QString text = PdfText(out);
  for (const char* expected :
       {"Test report", "1. Sweep on the bench", "2. Pack discharge",
        "Recorded: 2026-03-14 09:26:53", "Prop 10x4.5", "second line", "Samples: 400",
        "Samples: 200", "Statistics", "Battery test", "Steps", "Throttle up", "Volts", "Current",
        "Power", "RPM", "Temperature", "Thrust", "Tolvandrimeter Pro:"}) {
    EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
  }
  for (int p = 1; p <= pages; ++p)
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << p;

  // The statistics as `stats` gives them: each data set's mean volts and amps.
  const auto stats = RunCli({"stats", "--json", FSweepFile, FPackFile});
  const QJsonArray rows = QJsonDocument::fromJson(stats.out).array();
  ASSERT_EQ(rows.size(), 2);
  QString means = QStringLiteral("V mean");
  QString amps = QStringLiteral("A max");
  for (const auto& row : rows) {
    means += QLatin1Char(' ') + QString::number(row[u"volts"][u"mean"].toDouble(), 'f', 3);
    amps += QLatin1Char(' ') + QString::number(row[u"amps"][u"max"].toDouble(), 'f', 3);
  }
  EXPECT_TRUE(text.contains(means)) << means.toStdString() << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(amps)) << amps.toStdString();

  // The battery summary of the discharge, the sweep's steps as `steps` finds them.
  const auto battery = RunCli({"battery", FPackFile});
  const QString capacity =
      QString::fromUtf8(battery.out).section(QLatin1Char('\n'), 1, 1).trimmed();
  ASSERT_TRUE(capacity.startsWith(QLatin1String("Battery test:"))) << capacity.toStdString();
  EXPECT_TRUE(text.contains(capacity)) << capacity.toStdString();
  const auto steps = RunCli({"steps", "--json", FSweepFile});
  const QJsonArray found = QJsonDocument::fromJson(steps.out).array()[0][u"steps"].toArray();
  ASSERT_GE(found.size(), 3);
  EXPECT_TRUE(
      text.contains(QRegularExpression(QStringLiteral("\\b%1 ").arg(found.size()) +
                                       QString::number(found.last()[u"start"].toDouble(), 'f', 3))))
      << "the last step's number and start";

  // Every page carries ink; the graph pages most.
  for (int p = 1; p <= pages; ++p) EXPECT_GT(InkOnPage(out, p, FDir.path()), 0.003) << p;
  EXPECT_GT(InkOnPage(out, 2, FDir.path()), 0.03);
}

TEST_F(CliReport, OnlyTheChannelsAndResultsTheRunsHaveOverTheRangeOnLetterPaper) {
  // A US locale measures in inches: Letter paper.
  qputenv("LC_ALL", "en_US.UTF-8");
  const QString out = Path("pack.pdf");
  const auto run = RunCli({"report", "--from", "10", "--to", "30", FPackFile, out});
  ASSERT_EQ(run.exitCode, 0) << run.err.constData();
  const QString info = Poppler(QStringLiteral("pdfinfo"), {out});
  EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts (letter)"))) << info.toStdString();
  const QString text = PdfText(out);
  EXPECT_TRUE(text.contains(QStringLiteral("Range: 10.0 s to 30.0 s")));
  // The samples of the range, as `stats` counts them.
  const auto stats = RunCli({"stats", "--json", "--from", "10", "--to", "30", FPackFile});
  const int samples = QJsonDocument::fromJson(stats.out).array()[0][u"samples"].toInt();
  EXPECT_GT(samples, 50);
  EXPECT_LT(samples, 100);
  EXPECT_TRUE(text.contains(QStringLiteral("Samples: %1").arg(samples)));
  EXPECT_TRUE(text.contains(QStringLiteral("Battery test")));
  // A discharge on the cable meter: no Pro graphs, no steps.
  for (const char* absent : {"RPM", "Thrust", "Temperature", "Steps", "Tolvandrimeter Pro", "g/W"})
    EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
}

TEST_F(CliReport, ArgumentsAndUnreadableFilesAreRefused) {
  EXPECT_EQ(RunCli({"report", FPackFile, Path("out.png")}).exitCode, 2);
  EXPECT_EQ(RunCli({"report", Path("out.pdf")}).exitCode, 2);
  EXPECT_EQ(RunCli({"report", "--from", "x", FPackFile, Path("out.pdf")}).exitCode, 2);
  const auto missing = RunCli({"report", Path("none.qmd"), Path("out.pdf")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_FALSE(QFileInfo::exists(Path("out.pdf")));
  // A folder that does not exist: a clear failure, nothing left behind.
  const auto unwritable = RunCli({"report", FPackFile, Path("no/such/out.pdf")});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_TRUE(unwritable.err.contains("report: cannot write")) << unwritable.err.constData();
}

// Files in one colour (recorded alike) are drawn as the window shows them when they are opened
// one after another: the first in its own colour, each other in the first recording colour
// none before it uses.
TEST_F(CliReport, FilesOfOneColourAreDrawnInTheColoursTheWindowGivesThem) {
  QStringList args{QStringLiteral("report")};
  for (const char* name : {"a.qmd", "b.qmd", "c.qmd"}) {
    FPack.Rec.LineColors[0] = 0xFF0000;  // blue
    args << Write(name, FPack);
    // The next pack a fifth lower and lighter loaded, so no curve hides another.
    for (std::size_t i = 0; i < FPack.Samples.size(); ++i) {
      TSample& s = const_cast<TSample&>(FPack.Samples[i]);
      s.Volts *= 0.8f;
      s.Amps *= 0.8f;
      s.Watts *= 0.64f;
    }
  }
  const QString out = Path("colors.pdf");
  args << out;
  const auto run = RunCli(args);
  ASSERT_EQ(run.exitCode, 0) << run.err.constData();
  const int pages = PageCount(Poppler(QStringLiteral("pdfinfo"), {out}));
  ASSERT_GE(pages, 2);
  const auto drawn = [&](QRgb rgb) {
    const std::vector<qint64> counts = PixelsOfColor(out, pages, FDir.path(), rgb);
    return std::accumulate(counts.begin(), counts.end(), qint64{0});
  };
  // Blue, teal and navy, as recordings would be; none of another palette.
  for (const QRgb shown : {qRgb(0, 0, 255), qRgb(0, 128, 128), qRgb(0, 0, 128)})
    EXPECT_GT(drawn(shown), 200) << std::hex << shown;
  for (const QRgb other : {qRgb(192, 0, 0), qRgb(0, 128, 0), qRgb(255, 128, 0)})
    EXPECT_EQ(drawn(other), 0) << std::hex << other;
}

// Over a range the steps are those the step table finds in the whole run, with its numbers.
TEST_F(CliReport, StepsOverARangeKeepTheNumbersOfTheWholeRunsTable) {
  const auto steps = RunCli({"steps", "--json", FSweepFile});
  const QJsonArray found = QJsonDocument::fromJson(steps.out).array()[0][u"steps"].toArray();
  ASSERT_GE(found.size(), 10);
  // From between the third and fourth steps to between the eighth and ninth.
  const auto between = [&](int before) {
    return (found[before][u"end"].toDouble() + found[before + 1][u"start"].toDouble()) / 2;
  };
  const QString out = Path("range.pdf");
  const auto run = RunCli({"report", "--from", QString::number(between(2), 'f', 3), "--to",
                           QString::number(between(7), 'f', 3), FSweepFile, out});
  ASSERT_EQ(run.exitCode, 0) << run.err.constData();
  QStringList want;
  for (int i = 3; i <= 7; ++i)
    want << QStringLiteral("%1 %2").arg(i + 1).arg(found[i][u"start"].toDouble(), 0, 'f', 3);
  EXPECT_EQ(StepRows(PdfText(out)).join(u',').toStdString(), want.join(u',').toStdString());
}

// A name or description line wider than the page, with no space to break at, is wrapped
// within the page's margins and printed whole; so is a long word in the statistics header.
TEST_F(CliReport, LongNamesAndDescriptionsStayWithinThePage) {
  QString name;
  while (name.size() < 240) name += QStringLiteral("Longpropellerrun");
  name.truncate(240);
  FSweep.SetName(name);
  QString path = QStringLiteral("/bench/");
  while (path.size() < 400) path += QStringLiteral("series_a/");
  FSweep.SetDescription(QStringLiteral("Logged to ") + path + QStringLiteral("\nshort line"));
  const QString file = Write("long.qmd", FSweep);
  const QString out = Path("long.pdf");
  const auto run = RunCli({"report", file, out});
  ASSERT_EQ(run.exitCode, 0) << run.err.constData();
  // Each word's box from poppler: nothing beyond the right margin (15 mm of 595 pt).
  const QString boxes =
      Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), out, QStringLiteral("-")});
  const QRegularExpression pageWidth(QStringLiteral("<page width=\"([0-9.]+)\""));
  const double width = pageWidth.match(boxes).captured(1).toDouble();
  ASSERT_GT(width, 500);
  const QRegularExpression word(QStringLiteral("xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
  QString words;
  int count = 0;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    EXPECT_LE(m.captured(1).toDouble(), width - 42.5 + 1) << m.captured(2).toStdString();
    words += m.captured(2);
    ++count;
  }
  ASSERT_GT(count, 50);
  EXPECT_TRUE(words.contains(name)) << "the name printed whole";
  EXPECT_TRUE(words.contains(path)) << "the description printed whole";
}

}  // namespace
}  // namespace grendalux
