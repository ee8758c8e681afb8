// File > Report... in the window: the listed data sets over the marked range as a PDF,
// read back with poppler's pdfinfo and pdftotext (separate processes).

#include "analysis/RangeStats.h"
#include "app/FilesTestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace grendalux::test
