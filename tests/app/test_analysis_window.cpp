// Analysis in the window: the time range marked on the graphs, the statistics panel with its
// copy and range export, and the XY view with its choice kept across restarts. Data files
// built byte by byte, the real window offscreen.

#include "app/AppTestSupport.h"
#include "app/SaveAsTextDialog.h"
#include "app/StatisticsPanel.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "files/DataFileFixture.h"
#include "graph/PESGraph.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace grendalux::test {
namespace {

QString Local(const QString& text) {
  QString t = text;
  return t.replace(QLatin1Char('.'), SystemDecimalSeparator());
}

// Four samples worked by hand: at 0, 1, 2 and 4 seconds.
grendalux::testing::TFixture ProRun() {
  grendalux::testing::TFixture f;
  f.name = "pro-run";
  for (auto& c : f.lineColors) c = 0x0000C0;
  //          V   A  Ah   W  Wh   rpm   T1  T2  thrust aux ms
  f.samples = {{10, 2, 0, 20, 0, 1000, 20, 30, 100, 0, 0},
               {12, 4, 1, 48, 10, 2000, 22, 31, 300, 0, 1000},
               {11, 0, 2, 0, 20, 0, 25, 29, 0, 0, 2000},
               {13, 6, 4, 78, 60, 3000, 21, 35, 600, 0, 4000}};
  return f;
}

grendalux::testing::TFixture PlainRun() {
  grendalux::testing::TFixture f = ProRun();
  f.name = "plain-run";
  for (auto& c : f.lineColors) c = 0x008000;
  for (auto& s : f.samples) s.rpm = s.temp1 = s.temp2 = s.thrust = 0;
  return f;
}

class AnalysisWindow : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { w.reset(); }

  void Start() {
    TMainWindowOptions o = home.Options();
    o.ExecDialog = [this](QDialog& d) { return Answer ? Answer(d) : int{QDialog::Rejected}; };
    w = std::make_unique<TfrmMain>(o);
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }
  void Restart() {
    w->close();
    w.reset();
    Start();
  }
  template <typename T>
  T* Get(const char* name) const {
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  void OpenFixture(const char* fileName, const grendalux::testing::TFixture& f) {
    const QString path = home.Dir.filePath(QLatin1String(fileName));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(grendalux::testing::BuildDataFile("2.52", f));
    file.close();
    home.FileDialogs.Answer = path;
    Get<QAction>("btnOpen")->trigger();
    home.FileDialogs.Answer.reset();
  }
  void ShowPage(int page) {
    Get<QTabWidget>("onbGraph")->setCurrentIndex(page);
    QApplication::processEvents();  // the page laid out
  }
  PESGraph* PageGraph(int page) const { return Graph(*w, page); }
  void TypeRange(const QString& from, const QString& to) {
    Get<QLineEdit>("edtRangeFrom")->setText(from);
    Get<QLineEdit>("edtRangeTo")->setText(to);
    emit Get<QLineEdit>("edtRangeTo")->editingFinished();
  }
  // A left drag on a graph from one time to another, down across the middle (a box, were
  // it a zoom).
  void Drag(PESGraph* g, double fromSeconds, double toSeconds, Qt::KeyboardModifiers keys = {}) {
    g->replot(QCustomPlot::rpImmediateRefresh);
    const int y = g->PlotRect().center().y();
    const auto px = [g](double t) {
      return static_cast<int>(std::lround(g->xAxis->coordToPixel(t)));
    };
    const QPoint a(px(fromSeconds), y - 20), b(px(toSeconds), y + 20);
    QTest::mousePress(g, Qt::LeftButton, keys, a);
    QTest::mouseMove(g, (a + b) / 2);
    QTest::mouseMove(g, b);
    QTest::mouseRelease(g, Qt::LeftButton, keys, b);
  }
  // Every graph against time shows the range; the fields say it.
  void ExpectRangeEverywhere(double from, double to, double tolerance) {
    for (int page = 0; page < kGraphPageCount; ++page) {
      SCOPED_TRACE(page);
      const PESGraph* g = PageGraph(page);
      ASSERT_TRUE(g->HasTimeRange());
      EXPECT_NEAR(g->TimeRangeFrom(), from, tolerance);
      EXPECT_NEAR(g->TimeRangeTo(), to, tolerance);
      EXPECT_EQ(g->TimeRangeFrom(), PageGraph(0)->TimeRangeFrom());
      EXPECT_EQ(g->TimeRangeTo(), PageGraph(0)->TimeRangeTo());
    }
    EXPECT_EQ(Get<QLineEdit>("edtRangeFrom")->text(),
              FormatFixed(PageGraph(0)->TimeRangeFrom(), 3));
    EXPECT_EQ(Get<QLineEdit>("edtRangeTo")->text(), FormatFixed(PageGraph(0)->TimeRangeTo(), 3));
    EXPECT_TRUE(Get<QAction>("btnClearRange")->isEnabled());
  }
  void ExpectNoRange() {
    for (int page = 0; page <= kXYGraph; ++page)
      EXPECT_FALSE(PageGraph(page)->HasTimeRange()) << page;
    EXPECT_TRUE(Get<QLineEdit>("edtRangeFrom")->text().isEmpty());
    EXPECT_FALSE(Get<QAction>("btnClearRange")->isEnabled());
  }
  [[nodiscard]] QStringList Row(int row) const {
    auto* table = Get<QTableWidget>("tblStatistics");
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
      cells << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return cells;
  }
  // Times of the samples in a text export, with a point as the separator.
  static QStringList ExportedTimes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    QStringList times;
    bool data = false;
    for (const QString& line : lines) {
      if (data && !line.isEmpty())
        times << line.section(u'\t', 0, 0).replace(SystemDecimalSeparator(), u'.');
      if (line.startsWith(QStringLiteral("Time\t"))) data = true;
    }
    return times;
  }

  TTestHome home;
  std::function<int(QDialog&)> Answer;
  std::unique_ptr<TfrmMain> w;
};

TEST_F(AnalysisWindow, TheRangeIsOneBandOnEveryTimeGraph) {
  OpenFixture("pro.qmd", ProRun());
  ExpectNoRange();
  // A horizontal pixel of the voltage graph, in seconds: the tolerance of a drag.
  PESGraph* volts = PageGraph(0);
  volts->replot(QCustomPlot::rpImmediateRefresh);
  const double pixel = volts->xAxis->range().size() / volts->PlotRect().width();

  // Shift+drag marks; without Shift a drag zooms as before.
  Drag(volts, 10, 30, Qt::ShiftModifier);
  ExpectRangeEverywhere(10, 30, pixel);
  EXPECT_FALSE(volts->IsZoomed());
  EXPECT_FALSE(PageGraph(kXYGraph)->HasTimeRange());  // its X is not time

  const struct {
    const char* what;
    int page;
    double pressAt, releaseAt;
    double from, to;
  } gestures[] = {
      {"the To edge dragged on Current", 1, 30, 40, 10, 40},
      {"the From edge dragged past To on Power", 2, 10, 50, 40, 50},
      {"the band moved as a whole on Thrust", 7, 45, 20, 15, 25},
  };
  for (const auto& g : gestures) {
    SCOPED_TRACE(g.what);
    ShowPage(g.page);
    const double width = PageGraph(0)->TimeRangeTo() - PageGraph(0)->TimeRangeFrom();
    Drag(PageGraph(g.page), g.pressAt, g.releaseAt);
    ExpectRangeEverywhere(g.from, g.to, 2 * pixel);
    EXPECT_FALSE(PageGraph(g.page)->IsZoomed());
    if (g.page == 7) {
      EXPECT_NEAR(PageGraph(0)->TimeRangeTo() - PageGraph(0)->TimeRangeFrom(), width, 1e-9);
    }
  }

  // With the Range button down a plain drag marks a new range.
  ShowPage(0);
  Get<QAction>("btnRange")->trigger();
  Drag(volts, 35, 55);
  ExpectRangeEverywhere(35, 55, pixel);
  Get<QAction>("btnRange")->trigger();
  Drag(volts, 5, 20);
  EXPECT_TRUE(volts->IsZoomed());
  volts->UndoZoom();

  // Typed in the user's number format; the graphs follow exactly.
  TypeRange(Local(QStringLiteral("0.5")), QStringLiteral("3"));
  ExpectRangeEverywhere(0.5, 3, 0);
  // Opening a file rebuilds the graphs; the range stays.
  OpenFixture("plain.qmd", PlainRun());
  ExpectRangeEverywhere(0.5, 3, 0);

  // Escape on any graph clears it everywhere; so does Clear.
  ShowPage(6);
  PageGraph(6)->setFocus();
  QTest::keyClick(PageGraph(6), Qt::Key_Escape);
  ExpectNoRange();
  TypeRange(QStringLiteral("1"), QStringLiteral("2"));
  ExpectRangeEverywhere(1, 2, 0);
  Get<QAction>("btnClearRange")->trigger();
  ExpectNoRange();
}

TEST_F(AnalysisWindow, StatisticsRowsCopyAndRangeExport) {
  OpenFixture("pro.qmd", ProRun());
  OpenFixture("plain.qmd", PlainRun());
  auto* dock = Get<QDockWidget>("dckStatistics");
  EXPECT_FALSE(dock->isVisible());
  Get<QAction>("btnStatistics")->trigger();
  ASSERT_TRUE(dock->isVisible());
  EXPECT_EQ(Get<QAction>("btnStatistics"), dock->toggleViewAction());  // the menu's item too

  // Without a range, the whole data sets.
  auto* table = Get<QTableWidget>("tblStatistics");
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(Row(0).mid(0, 6), (QStringList{"pro-run", Local("0.000"), Local("4.000"),
                                           Local("4.000"), "4", Local("11.625")}));

  TypeRange(QStringLiteral("0.5"), QStringLiteral("3"));
  const QStringList pro = Row(0);
  const QStringList plain = Row(1);
  ASSERT_EQ(pro.size(), 24);
  // The figures of the definitions (see the command-line tool's test), rounded, in the
  // user's decimal format.
  EXPECT_EQ(pro.mid(0, 6), (QStringList{"pro-run", Local("0.500"), Local("3.000"), Local("2.500"),
                                        "2", Local("11.500")}));
  EXPECT_EQ(pro[11], Local("25.60"));                             // W mean
  EXPECT_EQ(pro[14], Local("0.0015"));                            // charge Ah: 5.25 / 3600
  EXPECT_EQ(pro[16], Local("2.5000"));                            // the meter's own Ah difference
  EXPECT_EQ(pro.last(), Local("6.641"));                          // g/W
  EXPECT_EQ(plain.mid(18), QStringList(6, QStringLiteral("-")));  // no Pro channels
  // Each row in its data set's colour.
  EXPECT_EQ(table->item(0, 0)->foreground().color(), QColor(0xC0, 0, 0));
  EXPECT_EQ(table->item(1, 0)->foreground().color(), QColor(0, 0x80, 0));

  // Copy: tab-separated, the header line first, the numbers as shown.
  QApplication::clipboard()->clear();
  QTest::mouseClick(Get<QPushButton>("btnStatsCopy"), Qt::LeftButton);
  const QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(
      lines[0].startsWith(QStringLiteral("Name\tFrom s\tTo s\tDuration s\tSamples\tV mean")));
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tTemp2 max C\tg/W")));
  EXPECT_EQ(lines[1].split(u'\t'), pro);
  EXPECT_EQ(lines[2].split(u'\t'), plain);

  // Export range...: the selected data set's samples inside the range, through the text
  // export's own dialog; without a selection it says so.
  QTest::mouseClick(Get<QPushButton>("btnStatsExport"), Qt::LeftButton);
  ASSERT_EQ(home.Messages.Shown.size(), 1u);
  EXPECT_EQ(home.Messages.Shown[0].Caption, "No graph selected");
  ClickDataSet(*w, 0);
  const QString out = home.Dir.filePath(QStringLiteral("range.txt"));
  int dialogs = 0;
  Answer = [&](QDialog& d) {
    auto* dlg = dynamic_cast<TfrmSaveAsText*>(&d);
    EXPECT_NE(dlg, nullptr);
    if (!dlg) return int{QDialog::Rejected};
    ++dialogs;
    dlg->FormShow();
    dlg->edtFN->setText(out);
    dlg->accept();
    return dlg->result();
  };
  QTest::mouseClick(Get<QPushButton>("btnStatsExport"), Qt::LeftButton);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(ExportedTimes(out), (QStringList{"1.000", "2.000"}));
  Get<QAction>("btnClearRange")->trigger();
  QTest::mouseClick(Get<QPushButton>("btnStatsExport"), Qt::LeftButton);
  EXPECT_EQ(ExportedTimes(out), (QStringList{"0.000", "1.000", "2.000", "4.000"}));
}

// A recording-style name in the XY view's read-out is shown whole at the smallest width.
TEST_F(AnalysisWindow, TheXYReadOutIsShownWhole) {
  grendalux::testing::TFixture f = ProRun();
  f.name = "New Graph 2026-12-15 09:05:01";
  OpenFixture("pro.qmd", f);
  w->resize(kDesignWidth, kDesignHeight);
  Get<QAction>("XYView1")->trigger();
  QApplication::processEvents();
  auto* x = Get<QComboBox>("cmbXYChannelX");
  auto* y = Get<QComboBox>("cmbXYChannelY");
  x->setCurrentIndex(x->findData(QStringLiteral("rpm")));
  y->setCurrentIndex(y->findData(QStringLiteral("thrust")));
  PESGraph* xy = PageGraph(kXYGraph);
  xy->replot(QCustomPlot::rpImmediateRefresh);
  const QPoint at(static_cast<int>(std::lround(xy->xAxis->coordToPixel(2000))),
                  static_cast<int>(std::lround(xy->yAxis->coordToPixel(300))));
  QTest::mouseMove(xy, at);
  QApplication::processEvents();
  auto* panel = Get<QLabel>("sbPanel1");
  ASSERT_TRUE(panel->text().endsWith(QLatin1String(f.name.c_str()))) << panel->text().toStdString();
  EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
  EXPECT_LE(panel->geometry().right(), w->statusBar()->width());
}

TEST_F(AnalysisWindow, TheXYViewFollowsTheChoiceAndRangeAndKeepsThemAcrossRestart) {
  OpenFixture("pro.qmd", ProRun());
  OpenFixture("plain.qmd", PlainRun());
  Get<QAction>("XYView1")->trigger();
  ASSERT_EQ(Get<QTabWidget>("onbGraph")->currentIndex(), kXYGraph);
  EXPECT_EQ(Get<QTabWidget>("onbGraph")->tabText(kXYGraph), QStringLiteral("XY"));
  PESGraph* xy = PageGraph(kXYGraph);
  auto* x = Get<QComboBox>("cmbXYChannelX");
  auto* y = Get<QComboBox>("cmbXYChannelY");
  EXPECT_EQ(x->count(), 11);
  const auto choose = [&](const char* xKey, const char* yKey) {
    x->setCurrentIndex(x->findData(QLatin1String(xKey)));
    y->setCurrentIndex(y->findData(QLatin1String(yKey)));
  };
  const struct {
    const char* x;
    const char* y;
    int proPoints, plainPoints;
    double minX, maxX;  // the data the axes must hold after the autoscale
    QString xLabel;
  } choices[] = {
      {"amps", "volts", 4, 4, 0, 6, QStringLiteral("Amps (A)")},
      {"rpm", "thrust", 4, 0, 0, 3000, QStringLiteral("RPM")},
      {"thrust", "gramsPerWatt", 3, 0, 100, 600, QStringLiteral("Thrust (g)")},  // no power at 2 s
      {"ampHours", "time", 4, 4, 0, 4, QStringLiteral("Amp-Hours (Ah)")},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.x);
    choose(c.x, c.y);
    ASSERT_EQ(xy->Subsets(), 2);
    EXPECT_EQ(xy->SubsetData(0)->Used(), c.proPoints);
    EXPECT_EQ(xy->SubsetData(1)->Used(), c.plainPoints);
    // A data set without points here says so in the legend.
    EXPECT_EQ(xy->SubsetLabel(1), c.plainPoints > 0 ? QStringLiteral("plain-run")
                                                    : QStringLiteral("plain-run (no points)"));
    EXPECT_EQ(xy->XAxisLabel(), c.xLabel);
    EXPECT_LT(xy->ManualMinX(), c.minX);
    EXPECT_GT(xy->ManualMaxX(), c.maxX);
    EXPECT_LT(xy->ManualMaxX() - xy->ManualMinX(), 1.5 * (c.maxX - c.minX) + 1);
  }
  // In the data sets' colours; restricted to the range when one is set.
  EXPECT_EQ(xy->SubsetColor(0), 0x0000C0u);
  EXPECT_EQ(xy->SubsetLabel(1), QStringLiteral("plain-run"));
  choose("rpm", "thrust");
  TypeRange(QStringLiteral("0.5"), QStringLiteral("3"));
  EXPECT_EQ(xy->SubsetData(0)->Used(), 2);
  EXPECT_EQ(xy->XData(0, 0), 2000.0f);
  Get<QAction>("btnClearRange")->trigger();
  EXPECT_EQ(xy->SubsetData(0)->Used(), 4);

  // The read-out names the point under the pointer and its data set.
  xy->replot(QCustomPlot::rpImmediateRefresh);
  const QPoint at(static_cast<int>(std::lround(xy->xAxis->coordToPixel(2000))),
                  static_cast<int>(std::lround(xy->yAxis->coordToPixel(300))));
  QTest::mouseMove(xy, at);
  EXPECT_EQ(Get<QLabel>("sbPanel1")->text(),
            QStringLiteral("2000, %1  pro-run").arg(Local(QStringLiteral("300.0"))));

  // Joined, a look of its own and ranges of its own: all back after a restart.
  Get<QCheckBox>("chkXYJoined")->setChecked(true);
  EXPECT_EQ(xy->PlottingMethod(), sgPointsPlusLine);
  xy->SetGraphBackColor(0x00EEDDCC);
  emit xy->CustomizeDlg();
  const double maxX = xy->ManualMaxX();
  Restart();
  EXPECT_EQ(Get<QComboBox>("cmbXYChannelX")->currentData().toString(), QStringLiteral("rpm"));
  EXPECT_EQ(Get<QComboBox>("cmbXYChannelY")->currentData().toString(), QStringLiteral("thrust"));
  EXPECT_TRUE(Get<QCheckBox>("chkXYJoined")->isChecked());
  xy = PageGraph(kXYGraph);
  EXPECT_EQ(xy->GraphBackColor(), 0x00EEDDCCu);
  EXPECT_EQ(xy->ManualMaxX(), maxX);
  EXPECT_EQ(xy->XAxisLabel(), QStringLiteral("RPM"));
  EXPECT_EQ(xy->PlottingMethod(), sgPointsPlusLine);
}

// A throttle sweep whose samples hold NaN, the infinities, -0, 1e38 and denormals in every
// channel (as a damaged file or a recovered journal can), written by the program's writer:
// every page draws, and the statistics, XY view, step table and battery summary show only
// figures made of readings and say how many samples they left out.
TEST_F(AnalysisWindow, ValuesThatAreNoReadingsAreLeftOutEverywhere) {
  constexpr std::array<float, 6> kOdd = {std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         -0.0f,
                                         1e38f,
                                         1e-40f};
  TDataSet run;
  run.SetName(QStringLiteral("odd"));
  std::size_t damaged = 0;
  for (std::size_t i = 0; i < 300; ++i) {
    const std::size_t step = i / 100;  // three plateaus of 100 samples
    const float plateau = static_cast<float>(step);
    TSample s{};
    float v[kChannelCount] = {12.0f,
                              5 + 5 * plateau,
                              0.001f * i,
                              60 + 60 * plateau,
                              0.01f * i,
                              3000 + 1000 * plateau,
                              25,
                              24,
                              200 + 200 * plateau};
    if (i % 4 == 0) v[(i / 4) % kChannelCount] = kOdd[(i / 4 / kChannelCount) % kOdd.size()];
    damaged += std::any_of(std::begin(v), std::end(v), [](float x) { return !std::isfinite(x); });
    std::memcpy(&s.Volts, v, sizeof v);
    s.Time = static_cast<std::uint32_t>(i * 229);
    ASSERT_TRUE(run.AppendSample(s));
  }
  ASSERT_GT(damaged, 0u);
  run.Rec.PointCount = static_cast<std::int32_t>(run.Samples.size());
  run.Rec.LastTime = static_cast<std::int32_t>(run.Samples.back().Time);
  const QString path = home.Dir.filePath(QStringLiteral("odd.qmd"));
  ASSERT_EQ(TFileRoutines(home.Messages).WriteDataFile(run, path), frDone);
  home.FileDialogs.Answer = path;
  Get<QAction>("btnOpen")->trigger();
  home.FileDialogs.Answer.reset();
  ASSERT_EQ(DataSets(*w)->count(), 1);

  const auto noOddFigure = [](const QString& text) {
    const QString t = text.toLower();
    return !t.contains(QLatin1String("nan")) && !t.contains(QLatin1String("inf"));
  };
  for (int page = 0; page < kWindowPageCount; ++page) {
    SCOPED_TRACE(page);
    ShowPage(page);
    PageGraph(page)->replot(QCustomPlot::rpImmediateRefresh);
  }
  ShowPage(0);
  Get<QAction>("btnStatistics")->trigger();
  auto* table = Get<QTableWidget>("tblStatistics");
  const QString note =
      QStringLiteral("Left out: %1 samples with values that are not numbers (NaN or infinite)");
  for (const auto& range :
       {std::pair<QString, QString>{}, {QStringLiteral("10"), QStringLiteral("50")}}) {
    if (!range.first.isEmpty()) TypeRange(range.first, range.second);
    QApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 1);
    for (int c = 0; c < table->columnCount(); ++c)
      EXPECT_TRUE(noOddFigure(table->item(0, c)->text()))
          << c << ' ' << table->item(0, c)->text().toStdString();
    EXPECT_TRUE(table->item(0, 0)->toolTip().startsWith(QStringLiteral("Left out: ")));
  }
  Get<QAction>("btnClearRange")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(table->item(0, 0)->toolTip(), note.arg(damaged));

  // The XY view over every pair of channels, and over the data set's steps.
  Get<QAction>("XYView1")->trigger();
  auto* x = Get<QComboBox>("cmbXYChannelX");
  auto* y = Get<QComboBox>("cmbXYChannelY");
  for (const bool steps : {false, true}) {
    Get<QCheckBox>("chkXYSteps")->setChecked(steps);
    for (int i = 0; i < x->count(); ++i) {
      x->setCurrentIndex(i);
      y->setCurrentIndex((i + 3) % y->count());
      PESGraph* xy = PageGraph(kXYGraph);
      xy->replot(QCustomPlot::rpImmediateRefresh);
      EXPECT_TRUE(std::isfinite(xy->ManualMinX()) && std::isfinite(xy->ManualMaxX()));
    }
  }
  Get<QCheckBox>("chkXYSteps")->setChecked(false);

  // The step table and the battery summary from the data set's menu.
  DataSets(*w)->setCurrentRow(0);
  Get<QAction>("StepTable1")->trigger();
  auto* steps = Get<QTableWidget>("tblSteps");
  EXPECT_GT(steps->rowCount(), 0);
  for (int r = 0; r < steps->rowCount(); ++r)
    for (int c = 0; c < steps->columnCount(); ++c)
      if (const QTableWidgetItem* item = steps->item(r, c)) {
        EXPECT_TRUE(noOddFigure(item->text()))
            << r << ',' << c << ' ' << item->text().toStdString();
      }
  home.Messages.Shown.clear();
  Get<QAction>("BatterySummary1")->trigger();
  ASSERT_EQ(home.Messages.Shown.size(), 1u);
  const QString summary = home.Messages.Shown[0].Text;
  EXPECT_TRUE(summary.contains(note.arg(damaged))) << summary.toStdString();
  for (const QString& line : summary.split(QLatin1Char('\n')))
    if (!line.startsWith(QStringLiteral("Left out"))) {
      EXPECT_TRUE(noOddFigure(line)) << line.toStdString();
    }
  DataSets(*w)->DataSet(0)->Modified = false;  // closes without asking
}

}  // namespace
}  // namespace grendalux::test
