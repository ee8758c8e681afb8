// File > Export > Excel Workbook in the window: every listed data set, the statistics over
// the marked range, read back by Python's openpyxl.

#include "analysis/RangeStats.h"
#include "app/FileOutputs.h"
#include "app/FilesTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

// Runs the read_workbook.py script on the file and parses the JSON it prints. The expectations
// here are non-fatal, since ASSERT_ macros need a function returning void; output that is no JSON
// array comes back as an empty array, so callers check sizes before they index.
QJsonArray ReadWorkbook(const QString& path) {
  QProcess python;
  python.start(QStringLiteral(GRENDALUX_PYTHON),
               {QStringLiteral(GRENDALUX_SOURCE_DIR "/tests/cli/read_workbook.py"), path});
  // Waits up to 30 s; the exit code and the output below are complete only once the process has
  // ended.
  EXPECT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

using WorkbookWindow = FilesWindowTest;

TEST_F(WorkbookWindow, TheMenuWritesEveryDataSetWithTheRangesStatistics) {
  QStringList items;
  for (QAction* a : Child<QMenu>(*W, "mnuExport")->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{"&Graph Picture...", "Excel &Workbook..."}));

  // The colon is not allowed in an Excel sheet name, so the sheet becomes "Bench_ one", while the
  // sheet's first row keeps the data set's name unchanged.
  Open(WriteFile(QStringLiteral("one.qmd"), Named("Bench: one", 0x0000FF)));
  Open(WriteFile(QStringLiteral("two.qmd"), Named("Bench: two", 0x00AA00)));
  ASSERT_EQ(Count(), 2);
  Child<QLineEdit>(*W, "edtRangeFrom")->setText(QStringLiteral("0.1"));
  Child<QLineEdit>(*W, "edtRangeTo")->setText(QStringLiteral("0.5"));
  // setText does not emit editingFinished, so it is sent by hand, once both ends of the range are
  // in place.
  emit Child<QLineEdit>(*W, "edtRangeTo")->editingFinished();

  // Named without its suffix: .xlsx is added.
  Dialogs.Answers.push_back(Home.filePath(QStringLiteral("bench")));
  // The dialog's answer must be queued before this trigger, which asks for the file name.
  Action(*W, "ExportWorkbook1")->trigger();
  ASSERT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_EQ(Dialogs.Saves[0].Filter, QStringLiteral("Excel workbook (*.xlsx)|*.xlsx"));

  const QJsonArray sheets = ReadWorkbook(Home.filePath(QStringLiteral("bench.xlsx")));
  QStringList names;
  for (const auto& s : sheets) names << s.toObject()[u"name"].toString();
  // The fixture's samples hold no steady steps: no Steps sheet.
  ASSERT_EQ(names, (QStringList{"Bench_ one", "Bench_ two", "Statistics"}));
  for (int i = 0; i < 2; ++i) {
    const QJsonArray rows = sheets[i].toObject()[u"rows"].toArray();
    const TDataSet& ds = *Set(i);
    EXPECT_EQ(rows[0].toArray()[1].toString(), ds.Name());
    // Five rows stand above the samples, so sample k is in row 5 + k.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(5 + ds.Samples.size()));
    for (std::size_t k = 0; k < ds.Samples.size(); ++k) {
      const QJsonArray r = rows[5 + static_cast<qsizetype>(k)].toArray();
      // Sample times are in milliseconds and the sheet's are in seconds: 229 becomes 0.229.
      EXPECT_DOUBLE_EQ(r[0].toDouble(), ds.Samples[k].Time / 1000.0);
      // JSON numbers are read as doubles; narrowing them to float allows an exact comparison with
      // the stored sample.
      EXPECT_EQ(static_cast<float>(r[1].toDouble()), ds.Samples[k].Volts);
      EXPECT_EQ(static_cast<float>(r[9].toDouble()), ds.Samples[k].Thrust);
    }
  }
  // The statistics of the marked range, not of the whole runs.
  const QJsonArray stats = sheets[2].toObject()[u"rows"].toArray();
  // One heading row and one row per data set, so data set i is in row i + 1.
  ASSERT_EQ(stats.size(), 3);
  EXPECT_EQ(stats[0].toArray()[1].toString(), QStringLiteral("From s"));
  for (int i = 0; i < 2; ++i) {
    const TRangeStats want = RangeStats(Set(i)->Samples, 0.1, 0.5);
    const QJsonArray row = stats[i + 1].toArray();
    EXPECT_EQ(row[0].toString(), names[i]);
    EXPECT_DOUBLE_EQ(row[1].toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(row[2].toDouble(), 0.5);
    EXPECT_EQ(row[4].toInt(), static_cast<int>(want.Samples));
    EXPECT_DOUBLE_EQ(row[5].toDouble(), want[chVoltage].Mean);
  }
}

// What every File-menu output shares: it needs a data set, proposes the data set's name as a
// file name, and says why it was not written.
TEST_F(WorkbookWindow, EveryOutputNeedsADataSetProposesItsNameAndSaysWhyItFailed) {
  // No data set is open yet. The lists are cleared on each pass so that the counts below belong to
  // one output alone.
  for (const TFileOutput& output : FileOutputs()) {
    SCOPED_TRACE(output.ObjectName);
    Messages.Shown.clear();
    Dialogs.Saves.clear();
    Action(*W, output.ObjectName)->trigger();
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0].Caption, "No graph selected");
    EXPECT_TRUE(Dialogs.Saves.empty());
  }

  // The slash would split a file name into folders; the proposed name has an underscore in its
  // place.
  Open(WriteFile(QStringLiteral("one.qmd"), Named("Bench/one", 0x0000FF)));
  ASSERT_EQ(Count(), 1);
  for (const TFileOutput& output : FileOutputs()) {
    SCOPED_TRACE(output.ObjectName);
    Messages.Shown.clear();
    Dialogs.Saves.clear();
    // A folder that is not there: nothing can be written.
    const QString missing = Home.filePath(QStringLiteral("missing/out.") + output.Suffix);
    Dialogs.Answers.push_back(missing);
    Action(*W, output.ObjectName)->trigger();
    ASSERT_EQ(Dialogs.Saves.size(), 1u);
    EXPECT_EQ(Dialogs.Saves[0].Caption, output.DialogCaption);
    EXPECT_EQ(Dialogs.Saves[0].Filter, output.Filter);
    EXPECT_EQ(Dialogs.Saves[0].FileName, QStringLiteral("Bench_one.") + output.Suffix);
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0].Caption, output.DialogCaption);
    // Only the text before the first % is compared, as the placeholder after it is filled in when
    // the message is shown.
    EXPECT_TRUE(Messages.Shown[0].Text.startsWith(output.FailureText.section(u'%', 0, 0)))
        << Messages.Shown[0].Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
  }
}

}  // namespace
}  // namespace grendalux::test
