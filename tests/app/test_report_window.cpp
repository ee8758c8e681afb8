// File > Report... in the window: the listed data sets over the marked range as a PDF,
// read back with poppler's pdfinfo and pdftotext (separate processes).

#include "analysis/RangeStats.h"
#include "analysis/SimulatedRun.h"
#include "app/FilesTestSupport.h"
#include "app/StepTablePanel.h"
#include "files/DataFile.h"
#include "support/ReportText.h"

#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace grendalux::test {
namespace {

QString Poppler(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << tool.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  return QString::fromUtf8(p.readAllStandardOutput())
      .replace(QRegularExpression(QStringLiteral("[ \t]+")), QStringLiteral(" "));
}

// The pixels near `rgb` on every page, rendered at a resolution where curves are several
// pixels wide.
qint64 PixelsOfColor(const QString& pdf, const QString& folder, QRgb rgb) {
  const QString prefix = folder + QStringLiteral("/colors");
  Poppler(QStringLiteral("pdftoppm"),
          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), pdf, prefix});
  qint64 near = 0;
  for (const QString& page : QDir(folder).entryList({QStringLiteral("colors*.png")})) {
    const QImage image(folder + QLatin1Char('/') + page);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(rgb)) < 30 && std::abs(qGreen(p) - qGreen(rgb)) < 30 &&
            std::abs(qBlue(p) - qBlue(rgb)) < 30)
          ++near;
      }
  }
  return near;
}

using ReportWindow = FilesWindowTest;

TEST_F(ReportWindow, TheMenuWritesEveryDataSetOverTheMarkedRange) {
  // In the File menu after the export items; without a mnemonic, as Open Recent has R.
  QStringList items;
  for (QAction* a : Child<QMenu>(*W, "File1")->actions())
    if (!a->isSeparator()) items << a->text();
  const qsizetype exportAt = items.indexOf(QStringLiteral("&Export"));
  ASSERT_GE(exportAt, 0) << items.join(',').toStdString();
  EXPECT_EQ(items.value(exportAt + 1), QStringLiteral("Report..."));

  Open(WriteFile(QStringLiteral("one.qmd"), Named("Bench one", 0x0000FF)));
  Open(WriteFile(QStringLiteral("two.qmd"), Named("Bench two", 0x00AA00)));
  ASSERT_EQ(Count(), 2);
  Child<QLineEdit>(*W, "edtRangeFrom")->setText(QStringLiteral("0.1"));
  Child<QLineEdit>(*W, "edtRangeTo")->setText(QStringLiteral("0.5"));
  emit Child<QLineEdit>(*W, "edtRangeTo")->editingFinished();

  // Named without its suffix: .pdf is added.
  Dialogs.Answers.push_back(Home.filePath(QStringLiteral("bench")));
  Action(*W, "Report1")->trigger();
  ASSERT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_EQ(Dialogs.Saves[0].Filter, QStringLiteral("PDF document (*.pdf)|*.pdf"));
  const QString pdf = Home.filePath(QStringLiteral("bench.pdf"));
  ASSERT_TRUE(QFileInfo::exists(pdf));

  const QString info = Poppler(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages: [3-9]"))))
      << info.toStdString();
  const QString text =
      Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  const QLocale locale;
  EXPECT_TRUE(text.contains(QStringLiteral("Range: %1 s to %2 s")
                                .arg(locale.toString(0.1, 'f', 1), locale.toString(0.5, 'f', 1))))
      << text.toStdString();
  for (int i = 0; i < 2; ++i) {
    const TRangeStats want = RangeStats(Set(i)->Samples, 0.1, 0.5);
    ASSERT_GT(want.Samples, 0u);
    EXPECT_TRUE(text.contains(QStringLiteral("%1. %2").arg(i + 1).arg(Set(i)->Name())));
    // Each data set's samples in the range, and fewer than it holds.
    EXPECT_TRUE(text.contains(QStringLiteral("Samples: %1").arg(want.Samples))) << i;
    EXPECT_LT(want.Samples, Set(i)->Samples.size());
  }
  EXPECT_TRUE(text.contains(QStringLiteral("Statistics")));
  EXPECT_TRUE(text.contains(QStringLiteral("Volts")));
}

// Files recorded alike share a colour; opened together they are told apart on screen, in the
// first recording colour no listed data set uses, and the report draws them so too.
TEST_F(ReportWindow, DataSetsOfOneColourAreToldApartOnScreenAndInTheReport) {
  QStringList files;
  float scale = 1;
  for (const char* name : {"One", "Two", "Three"}) {
    testing::TFixture f = Named(name, 0xFF0000);
    // Each a fifth lower than the one before, so no curve hides another.
    for (testing::TFixtureSample& s : f.samples) {
      s.volts *= scale;
      s.amps *= scale;
      s.watts *= scale * scale;
    }
    scale *= 0.8f;
    files << WriteFile(QString::fromLatin1(name) + QStringLiteral(".qmd"), f);
  }
  for (const QString& file : files) Open(file);
  ASSERT_EQ(Count(), 3);
  const std::uint32_t shown[] = {0xFF0000, 0x808000, 0x800000};  // blue, teal, navy
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Set(i)->Rec.LineColors[0], shown[i]);
    EXPECT_EQ(Graph(*W, 0)->SubsetColor(i), shown[i]);
    EXPECT_FALSE(Set(i)->Modified);
    // The file keeps its own colour until it is saved.
    TDataSet stored;
    TFileRoutines routines(Messages);
    ASSERT_EQ(routines.ReadDataFile(files[i], stored), frDone);
    EXPECT_EQ(stored.Rec.LineColors[0], 0xFF0000u);
  }

  Dialogs.Answers.push_back(Home.filePath(QStringLiteral("colors.pdf")));
  Action(*W, "Report1")->trigger();
  const QString pdf = Home.filePath(QStringLiteral("colors.pdf"));
  ASSERT_TRUE(QFileInfo::exists(pdf));
  const QString pages = Home.filePath(QStringLiteral("pages"));
  ASSERT_TRUE(QDir().mkpath(pages));
  for (const QRgb rgb : {qRgb(0, 0, 255), qRgb(0, 128, 128), qRgb(0, 0, 128)})
    EXPECT_GT(PixelsOfColor(pdf, pages, rgb), 50) << std::hex << rgb;
  for (const QRgb rgb : {qRgb(192, 0, 0), qRgb(0, 128, 0), qRgb(255, 128, 0)})
    EXPECT_EQ(PixelsOfColor(pdf, pages, rgb), 0) << std::hex << rgb;
}

// The report's steps are the step table's, as edited there, under the numbers it shows them.
TEST_F(ReportWindow, TheReportShowsTheStepTablesStepsUnderItsNumbers) {
  const QString file = Home.filePath(QStringLiteral("sweep.qmd"));
  {
    TDataSet ds;
    RecordSimulatedRun(ds, sim::TSimProfile::Sweep, 300);
    ds.SetName(QStringLiteral("Sweep"));
    TFileRoutines routines(Messages);
    ASSERT_EQ(routines.WriteDataFile(ds, file), frDone);
  }
  Open(file);
  ASSERT_EQ(Count(), 1);
  ClickDataSet(*W, 0);
  Action(*W, "StepTable1")->trigger();
  auto* panel = Child<TStepTablePanel>(*W, "dckStepTable");
  auto* table = Child<QTableWidget>(*W, "tblSteps");
  ASSERT_GE(table->rowCount(), 10);
  table->selectRow(0);
  Child<QPushButton>(*W, "btnDeleteStep")->click();
  const std::vector<analysis::TStep> steps = panel->Steps();
  // The range from between the table's steps 3 and 4 to between its 8 and 9.
  const QLocale locale;
  Child<QLineEdit>(*W, "edtRangeFrom")
      ->setText(locale.toString((steps[2].End + steps[3].Start) / 2, 'f', 3));
  Child<QLineEdit>(*W, "edtRangeTo")
      ->setText(locale.toString((steps[7].End + steps[8].Start) / 2, 'f', 3));
  emit Child<QLineEdit>(*W, "edtRangeTo")->editingFinished();

  Dialogs.Answers.push_back(Home.filePath(QStringLiteral("steps.pdf")));
  Action(*W, "Report1")->trigger();
  const QString pdf = Home.filePath(QStringLiteral("steps.pdf"));
  ASSERT_TRUE(QFileInfo::exists(pdf));
  QStringList want;
  for (int row = 3; row <= 7; ++row) {
    EXPECT_EQ(table->item(row, 0)->text(), QString::number(row + 1));
    want << QStringLiteral("%1 %2").arg(row + 1).arg(table->item(row, 1)->text());
  }
  const QString text =
      Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_EQ(StepRows(text).join(u',').toStdString(), want.join(u',').toStdString());
}

}  // namespace
}  // namespace grendalux::test
