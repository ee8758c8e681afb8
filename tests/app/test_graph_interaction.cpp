// The graphs in the window under the user's hands: cursors and their read-out, clicks and
// keys, autoscale and its undo, zoom, and the state files across restarts.

#include "app/AppTestSupport.h"
#include "app/DataSetList.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "model/DataSet.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace grendalux {
namespace {

// Lets tests write expected read-outs with a point and still match under any system locale. Every
// point is replaced, so pass only text whose points are decimal separators. The copy is needed
// because replace() changes the string in place.
QString Local(const QString& text) {
  QString t = text;
  return t.replace(QLatin1Char('.'), SystemDecimalSeparator());
}

// Drives a real, shown window with mouse and key events and looks widgets up by object name. SetUp
// writes the settings and calls Start; the helpers then make data files, switch pages and turn
// graph coordinates into pixels. Graph pointers belong to the current window, so they must be
// fetched again after Restart.
class GraphInteraction : public ::testing::Test {
 protected:
  void SetUp() override {
    // The custom page shows Voltage, Current and RPM.
    {
      // Written and flushed before Start(), so the settings are in the file when the window is
      // built.
      TRegistryStore store(home.SettingsFile());
      for (int ch : {chVoltage, chCurrent, chRPM}) {
        store.WriteString(QStringLiteral("Custom%1").arg(ch), QStringLiteral("1"));
      }
      store.Flush();
    }
    Start();
  }
  // Destroys the window while home, whose folder it works in, still exists.
  void TearDown() override { w.reset(); }

  void Start() {
    w = home.Window();
    // A fixed size and an exposed window give the plots a real layout, which the conversions to
    // pixels depend on. A failed ASSERT here leaves only Start; the calling test goes on.
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }
  // Closing stores the graph states; a new window loads them.
  void Restart() {
    // close() has to come before reset(), because closing is what stores the states. Every graph
    // pointer taken before this call dangles afterwards.
    w->close();
    w.reset();
    Start();
  }

  template <typename T>
  T* Child(const char* name) const {
    // Uses EXPECT because ASSERT cannot return from a function with a result. A wrong name is
    // therefore reported first, and the null pointer then goes to the caller.
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  PESGraph* Graph(const char* name) const { return Child<PESGraph>(name); }
  QAction* Button(const char* name) const { return Child<QAction>(name); }
  TDataSetList* List() const { return Child<TDataSetList>("lbDataSets"); }
  QString Panel1() const { return Child<QLabel>("sbPanel1")->text(); }
  void ShowPage(int page) {
    // QTabWidget ignores an index it does not have, so the page is read back. Page 0 shows
    // Voltage, 1 Current, 2 Watts, 5 RPM and 7 Thrust.
    Child<QTabWidget>("onbGraph")->setCurrentIndex(page);
    ASSERT_EQ(Child<QTabWidget>("onbGraph")->currentIndex(), page);
  }

  // A data file of `seconds` s (one sample a second), opened with the Open button.
  void OpenFile(const QString& name, int seconds, const std::function<void(TSample&, int)>& fill) {
    TDataSet d;
    d.SetName(name);
    // The end is included, so a file of 10 s holds 11 samples, at 0 to 10000 ms.
    for (int k = 0; k <= seconds; ++k) {
      // Zeroed first, so channels that fill does not set are recorded as 0.
      TSample s{};
      s.Time = static_cast<std::uint32_t>(k * 1000);
      fill(s, k);
      ASSERT_TRUE(d.AppendSample(s));
      for (int ch = 0; ch < kChannelCount; ++ch) {
        // Raises the maximum of each channel by hand, sample by sample, so that the header written
        // to the file agrees with the samples.
        d.Rec.Stats[ch].Max = std::max(d.Rec.Stats[ch].Max, SampleChannel(s, ch));
      }
    }
    // In milliseconds, like TSample::Time.
    d.Rec.LastTime = seconds * 1000;
    d.Rec.LineColors[0] = 0x0000FF;
    const QString path = home.Dir.filePath(name + QStringLiteral(".qmd"));
    TFileRoutines files(home.Messages);
    ASSERT_EQ(files.WriteDataFile(d, path), 0);
    // The answer must be set before the trigger, as the dialog asks for it while the button's
    // action runs. It is cleared afterwards so that a later dialog does not get this path.
    home.FileDialogs.Answer = path;
    Button("btnOpen")->trigger();
    home.FileDialogs.Answer.reset();
  }
  // Two recordings: 30 s at 12 V rising to 2 A, and 20 s at 6 V, 1 A.
  void OpenTwo() {
    // Current and power peak in the last sample: at k = 30 it holds 2 A and 12 * 2 = 24 W. The
    // autoscale limits expected in later tests come from these peaks and the 30 s length.
    OpenFile(QStringLiteral("first"), 30, [](TSample& s, int k) {
      s.Volts = 12;
      s.Amps = 2.0f * static_cast<float>(k) / 30;
      s.Watts = s.Volts * s.Amps;
      s.RPM = 1000;
    });
    // Becomes row 1 of the list and ends 10 s before the first one, so beyond 20 s only "first"
    // has points.
    OpenFile(QStringLiteral("second"), 20, [](TSample& s, int) {
      s.Volts = 6;
      s.Amps = 1;
      s.Watts = 6;
    });
    ASSERT_EQ(List()->count(), 2);
  }
  // Autoscale on the Voltage and Watts pages, leaving the Voltage page shown.
  void FitVoltageAndWatts() {
    // Autoscale changes only the visible graph, so each page has to be shown in turn. Voltage
    // comes last because the callers go on working with it.
    for (int page : {2, 0}) {
      ShowPage(page);
      Button("btnAutoScale")->trigger();
    }
  }
  void ClickListEntry(int row) {
    // The click goes to the viewport because visualItemRect() gives viewport coordinates and the
    // list view takes its mouse input there.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      List()->visualItemRect(List()->item(row)).center());
  }
  // Lays the graph out and gives the pixel of a point in graph units.
  QPoint PixelOf(PESGraph* g, double x, double y) const {
    // Replots at once, since coordToPixel() answers from the current layout and a range set just
    // before might not be laid out yet. The result is rounded to a whole pixel, so reading it back
    // gives only roughly the same coordinates.
    g->replot(QCustomPlot::rpImmediateRefresh);
    return QPoint(static_cast<int>(std::lround(g->xAxis->coordToPixel(x))),
                  static_cast<int>(std::lround(g->yAxis->coordToPixel(y))));
  }
  // A box from a fifth to half of the plot's width and height.
  void Zoom(PESGraph* g) {
    g->replot(QCustomPlot::rpImmediateRefresh);
    const QRect r = g->PlotRect();
    // For a plot of 500 by 300 pixels the box runs from (100, 60) to (250, 150), measured from the
    // plot's top left corner.
    const QPoint a = r.topLeft() + QPoint(r.width() / 5, r.height() / 5);
    const QPoint b = r.topLeft() + QPoint(r.width() / 2, r.height() / 2);
    QTest::mousePress(g, Qt::LeftButton, {}, a);
    QTest::mouseMove(g, (a + b) / 2);
    QTest::mouseMove(g, b);
    QTest::mouseRelease(g, Qt::LeftButton, {}, b);
    ASSERT_TRUE(g->IsZoomed());
  }
  struct TRanges {
    double MinX, MaxX, MinY, MaxY;
  };
  // On a graph with several Y axes the Y limits are those of the working axis, so choose it with
  // SetWorkingAxis first.
  static TRanges RangesOf(const PESGraph* g) {
    return {g->ManualMinX(), g->ManualMaxX(), g->ManualMinY(), g->ManualMaxY()};
  }
  static void ExpectRanges(const PESGraph* g, TRanges r) {
    // Names the graph in a failure message, because several calls in one test all fail at the same
    // lines here.
    SCOPED_TRACE(g->objectName().toStdString());
    EXPECT_DOUBLE_EQ(g->ManualMinX(), r.MinX);
    EXPECT_DOUBLE_EQ(g->ManualMaxX(), r.MaxX);
    EXPECT_DOUBLE_EQ(g->ManualMinY(), r.MinY);
    EXPECT_DOUBLE_EQ(g->ManualMaxY(), r.MaxY);
  }

  // Declared before w and so destroyed after it: the window never outlives its settings and data
  // folder.
  test::TTestHome home;
  std::unique_ptr<TfrmMain> w;
};

// ---- Autoscale ----

TEST_F(GraphInteraction, AutoscaleWithoutDataSetsAndItsUndo) {
  QAction* undo = Button("btnUndoScale");
  EXPECT_FALSE(undo->isEnabled());
  ShowPage(1);
  Button("btnAutoScale")->trigger();
  // With nothing listed both axes fall back to 0 to 0.1.
  ExpectRanges(Graph("pesCurrent"), {0, 0.1, 0, 0.1});
  ExpectRanges(Graph("pesVoltage"), {0, 60, 0, 5});  // only the visible graph
  EXPECT_TRUE(undo->isEnabled());
  undo->trigger();
  // One undo uses up the stored step, so the button is disabled again.
  EXPECT_FALSE(undo->isEnabled());
  ExpectRanges(Graph("pesCurrent"), {0, 60, 0, 5});
}

TEST_F(GraphInteraction, AutoscaleFitsAllDataSetsAndUndoGoesBackOneStep) {
  ShowPage(1);
  Button("btnAutoScale")->trigger();  // nothing listed: 0 to 0.1
  OpenTwo();
  Button("btnAutoScale")->trigger();
  // The upper limits lie 2 % above the largest values: 30 * 1.02 = 30.6 s and 2 * 1.02 = 2.04 A.
  // Both recordings count, and the longer one sets the time.
  ExpectRanges(Graph("pesCurrent"), {0, 30.6, 0, 2.04});
  Button("btnUndoScale")->trigger();               // to the ranges between the two autoscales
  // 0.1f widened to double is about 0.1000000015, too far from 0.1 for EXPECT_DOUBLE_EQ, hence the
  // expected value takes the same route through float.
  const double tenth = static_cast<double>(0.1f);  // as the 32-bit undo keeps it
  // Only one step is kept. The second autoscale replaced the start-up ranges of 0 to 60 and 0 to
  // 5, so undo cannot reach them any more.
  ExpectRanges(Graph("pesCurrent"), {0, tenth, 0, tenth});

  // Undo writes back 32-bit floats.
  PESGraph* current = Graph("pesCurrent");
  current->SetManualMaxY(1.1);
  Button("btnAutoScale")->trigger();
  Button("btnUndoScale")->trigger();
  // Compared exactly, together with the line below: 1.1f is about 1.10000002, so the pair shows
  // that the value really went through a float.
  EXPECT_EQ(current->ManualMaxY(), static_cast<double>(1.1f));
  EXPECT_NE(current->ManualMaxY(), 1.1);
}

TEST_F(GraphInteraction, CustomGraphAutoscalePerTraceAxis) {
  OpenFile(QStringLiteral("mixed"), 10, [](TSample& s, int k) {
    s.Volts = 10 + static_cast<float>(k);         // 10 .. 20
    s.Amps = -40 + 2.0f * static_cast<float>(k);  // -40 .. -20
    s.RPM = 20000;                                // above 9999 / 0.95: the minimum keeps its start
  });
  // The custom graph draws the chosen data set, so an entry must be selected before its traces
  // hold samples.
  ClickListEntry(0);
  ShowPage(kCustomGraph);
  PESGraph* g = Graph("pesCustomGraph");
  ASSERT_EQ(g->AxisCount(), 3);
  ASSERT_EQ(g->SubsetData(1)->Used(), 11);
  // The ranges before autoscale: with no stored state, fitted when the data set was chosen.
  double before[3][2] = {};
  for (int a = 0; a < 3; ++a) {
    // ManualMinY and ManualMaxY report the working axis only, so each axis is selected before it
    // is read. The time range is shared and is read once, after the loop.
    g->SetWorkingAxis(a);
    before[a][0] = g->ManualMinY();
    before[a][1] = g->ManualMaxY();
  }
  const double beforeX[2] = {g->ManualMinX(), g->ManualMaxX()};
  Button("btnAutoScale")->trigger();
  // Each limit moves outwards by 5 % of its own size. Voltage: 10 * 0.95 = 9.5 and 20 * 1.05 = 21.
  // Current, being negative, widens the other way round: -40 * 1.05 = -42 and -20 * 0.95 = -19.
  // For RPM 20000 * 0.95 = 19000 exceeds the starting value of 9999, so the minimum stays 9999,
  // while the maximum becomes 21000.
  const double expected[3][2] = {{9.5, 21}, {-42, -19}, {9999, 21000}};
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    g->SetWorkingAxis(a);
    EXPECT_DOUBLE_EQ(g->ManualMinY(), expected[a][0]);
    EXPECT_DOUBLE_EQ(g->ManualMaxY(), expected[a][1]);
  }
  EXPECT_DOUBLE_EQ(g->ManualMinX(), 0);
  // Time uses the 2 % margin: 10 * 1.02 = 10.2.
  EXPECT_DOUBLE_EQ(g->ManualMaxX(), 10.2);

  Button("btnUndoScale")->trigger();  // the ranges before autoscale, as 32-bit floats
  EXPECT_DOUBLE_EQ(g->ManualMinX(), static_cast<double>(static_cast<float>(beforeX[0])));
  EXPECT_DOUBLE_EQ(g->ManualMaxX(), static_cast<double>(static_cast<float>(beforeX[1])));
  for (int a = 0; a < 3; ++a) {
    g->SetWorkingAxis(a);
    EXPECT_DOUBLE_EQ(g->ManualMinY(), static_cast<double>(static_cast<float>(before[a][0])));
    EXPECT_DOUBLE_EQ(g->ManualMaxY(), static_cast<double>(static_cast<float>(before[a][1])));
  }
}

// ---- State files ----

TEST_F(GraphInteraction, StateSurvivesARestartAndEachFileIsItsGraphs) {
  OpenTwo();
  for (int page : {0, 1, 2}) {
    ShowPage(page);
    Button("btnAutoScale")->trigger();
  }
  ClickListEntry(0);
  ShowPage(kCustomGraph);
  Button("btnAutoScale")->trigger();
  const TRanges volts = RangesOf(Graph("pesVoltage")), amps = RangesOf(Graph("pesCurrent"));
  PESGraph* custom = Graph("pesCustomGraph");
  // Axis 1 is Current, the second of the three channels set up for the custom page. A per-axis
  // value is compared to show that the file holds more than the first axis.
  custom->SetWorkingAxis(1);
  const double customMin1 = custom->ManualMinY(), customMaxX = custom->ManualMaxX();
  ExpectRanges(Graph("pesCurrent"), {0, 30.6, 0, 2.04});
  // The files are already there while the window is open, before Restart closes it.
  for (const char* f : {"g0.dat", "g1.dat", "g2.dat", "g3.dat", "g8.dat"}) {
    EXPECT_TRUE(QFile::exists(home.DataFolder() + QLatin1String(f))) << f;
  }

  Restart();
  ExpectRanges(Graph("pesVoltage"), volts);
  ExpectRanges(Graph("pesCurrent"), amps);
  // The highest power is 24 W, so the limit with its 2 % margin is 24.48.
  ExpectRanges(Graph("pesWatts"), {0, 30.6, 0, 24 + 24 * 0.02});
  custom = Graph("pesCustomGraph");
  custom->SetWorkingAxis(1);
  EXPECT_DOUBLE_EQ(custom->ManualMinY(), customMin1);
  EXPECT_DOUBLE_EQ(custom->ManualMaxX(), customMaxX);

  // Without "g3.dat" only the Watts graph starts from the start-up settings.
  w->close();
  w.reset();
  // Removed only after the window is gone, because closing stores the states and would write the
  // file again.
  ASSERT_TRUE(QFile::remove(home.DataFolder() + QStringLiteral("g3.dat")));
  Start();
  ExpectRanges(Graph("pesWatts"), {0, 60, 0, 25});
  ExpectRanges(Graph("pesCurrent"), amps);
  ExpectRanges(Graph("pesVoltage"), volts);
}

TEST_F(GraphInteraction, DamagedStateFilesAreSkippedLikeMissingOnes) {
  // Autoscale moves these three graphs away from their start-up ranges. If the start-up ranges are
  // back after the restart, the damaged file was not used.
  ShowPage(1);
  Button("btnAutoScale")->trigger();
  ShowPage(2);
  Button("btnAutoScale")->trigger();
  ShowPage(3);
  Button("btnAutoScale")->trigger();
  // Restart() is not used here because the files have to be changed between closing and starting.
  w->close();
  w.reset();
  // Passes the bytes of a state file through change and writes the result back. A failed ASSERT
  // leaves only the lambda, not the test.
  auto rewrite = [this](const char* name, const std::function<QByteArray(QByteArray)>& change) {
    QFile f(home.DataFolder() + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = change(f.readAll());
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  rewrite("g2.dat", [](const QByteArray& b) { return b.left(b.size() - 3); });          // truncated
  rewrite("g3.dat", [](const QByteArray& b) { return QByteArray(b.size(), '\x5A'); });  // garbage
  rewrite("g4.dat", [](QByteArray b) {  // a flipped byte inside the block
    // Flips the lowest bit of the middle byte. The length stays right, so only a check of the
    // content can notice the damage.
    b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 1);
    return b;
  });
  Start();
  ExpectRanges(Graph("pesCurrent"), {0, 60, 0, 5});
  ExpectRanges(Graph("pesWatts"), {0, 60, 0, 25});
  ExpectRanges(Graph("pesAmpHours"), {0, 60, 0, 1});
  // Voltage was not autoscaled and its file was not touched, so it shows its start-up ranges as
  // well.
  ExpectRanges(Graph("pesVoltage"), {0, 60, 0, 5});
}

TEST_F(GraphInteraction, LookComesBackWithTheRanges) {
  PESGraph* watts = Graph("pesWatts");
  // The look is set on the graph directly, without a button. The close() in Restart is what gets
  // it into the state file.
  watts->SetGraphBackColor(0x202020);
  watts->SetPlottingMethod(sgPointsPlusLine);
  watts->SetGraphAnnotationTextSize(100);
  watts->SetDataPrecision(1);
  watts->SetGridLineControl(sgYAxisGrid);
  Restart();
  // Fetched again, as the old pointer belonged to the window that Restart destroyed.
  watts = Graph("pesWatts");
  EXPECT_EQ(watts->GraphBackColor(), 0x202020u);
  EXPECT_EQ(watts->PlottingMethod(), sgPointsPlusLine);
  EXPECT_EQ(watts->GraphAnnotationTextSize(), 100);
  EXPECT_EQ(watts->DataPrecision(), 1);
  EXPECT_EQ(watts->GridLineControl(), sgYAxisGrid);
  EXPECT_EQ(Graph("pesCurrent")->GraphBackColor(), 0xFFFFFFu);
}

// ---- Cursors ----

TEST_F(GraphInteraction, CursorButtonsAreOneGroupWithAllUpAllowed) {
  QAction* tracking = Button("btnTrackingCursor");
  QAction* floating = Button("btnFloatingCursor");
  // The tracking cursor is given to some graphs only: Temp and Thrust stay without one, while the
  // floating cursor below reaches Thrust too.
  tracking->trigger();
  EXPECT_EQ(Graph("pesVoltage")->CursorMode(), sgCrossHair);
  EXPECT_EQ(Graph("pesRPM")->CursorMode(), sgCrossHair);
  EXPECT_EQ(Graph("pesTemp")->CursorMode(), sgNoCursor);
  EXPECT_EQ(Graph("pesThrust")->CursorMode(), sgNoCursor);
  floating->trigger();
  EXPECT_FALSE(tracking->isChecked());
  EXPECT_EQ(Graph("pesVoltage")->CursorMode(), sgFloatingXY);
  EXPECT_EQ(Graph("pesThrust")->CursorMode(), sgFloatingXY);
  tracking->trigger();  // the floating cursor leaves every graph
  EXPECT_FALSE(floating->isChecked());
  EXPECT_EQ(Graph("pesThrust")->CursorMode(), sgNoCursor);
  // Triggering the button that is already down releases it, which leaves neither cursor chosen.
  tracking->trigger();
  EXPECT_FALSE(tracking->isChecked());
  EXPECT_FALSE(floating->isChecked());
  EXPECT_EQ(Graph("pesVoltage")->CursorMode(), sgNoCursor);

  // A rebuild keeps the cursor.
  floating->trigger();
  // Opening files rebuilds the graphs, and the new traces must not reset the cursor mode.
  OpenTwo();
  EXPECT_EQ(Graph("pesCurrent")->CursorMode(), sgFloatingXY);
}

TEST_F(GraphInteraction, TrackingCursorReadsOutAndSelectsTheDataSetUnderIt) {
  OpenTwo();
  FitVoltageAndWatts();
  Button("btnTrackingCursor")->trigger();
  PESGraph* volts = Graph("pesVoltage");
  // The pointer is 0.1 V above the line, yet the read-out is the recorded 6.00: the cursor snaps
  // to the nearest sample and selects that sample's data set.
  QTest::mouseMove(volts, PixelOf(volts, 10, 6.1));
  EXPECT_EQ(Panel1(), Local(QStringLiteral("6.00 volts, 10.00 seconds  ")));
  EXPECT_EQ(List()->currentRow(), 1);
  EXPECT_EQ(volts->SubsetLineType(1), kLineSelected);
  QTest::mouseMove(volts, PixelOf(volts, 25, 11.8));
  EXPECT_EQ(Panel1(), Local(QStringLiteral("12.00 volts, 25.00 seconds  ")));
  EXPECT_EQ(List()->currentRow(), 0);
  // The arrow key steps to the next sample, here one second on, from 25 to 26.
  QTest::keyClick(volts, Qt::Key_Right);
  EXPECT_EQ(Panel1(), Local(QStringLiteral("12.00 volts, 26.00 seconds  ")));

  ShowPage(2);                      // watts without decimals
  EXPECT_TRUE(Panel1().isEmpty());  // a page change clears the read-out
  PESGraph* watts = Graph("pesWatts");
  // At 15 s the first recording has 2 * 15 / 30 = 1 A, thus 12 W, and the second 6 W, so the
  // pointer lies on the first.
  QTest::mouseMove(watts, PixelOf(watts, 15, 12));
  EXPECT_EQ(Panel1(), Local(QStringLiteral("12 watts, 15.00 seconds  ")));

  // The RPM graph draws the cursor but reads nothing out.
  ShowPage(5);
  PESGraph* rpm = Graph("pesRPM");
  EXPECT_EQ(rpm->CursorMode(), sgCrossHair);
  QTest::mouseMove(rpm, PixelOf(rpm, 5, 1000));
  EXPECT_TRUE(Panel1().isEmpty());
}

TEST_F(GraphInteraction, FloatingCursorReadsOutInsideThePlotOnly) {
  Button("btnFloatingCursor")->trigger();
  ShowPage(1);
  PESGraph* amps = Graph("pesCurrent");
  // No data is needed: the floating cursor reads the pointer's own position. Rounding to a pixel
  // makes the exact numbers vary, so only the units are checked.
  QTest::mouseMove(amps, PixelOf(amps, 30, 2.5));
  const QString inside = Panel1();
  EXPECT_TRUE(inside.endsWith(QStringLiteral(" seconds  "))) << inside.toStdString();
  EXPECT_TRUE(inside.contains(QStringLiteral(" amps, "))) << inside.toStdString();
  // The plot's border pixel is outside.
  const QRect r = amps->PlotRect();
  // The border pixel gives no read-out, the next pixel inwards does, and the bottom edge is
  // outside as well.
  QTest::mouseMove(amps, QPoint(r.left(), r.center().y()));
  EXPECT_TRUE(Panel1().isEmpty());
  QTest::mouseMove(amps, QPoint(r.left() + 1, r.center().y()));
  EXPECT_FALSE(Panel1().isEmpty());
  QTest::mouseMove(amps, QPoint(r.center().x(), r.bottom()));
  EXPECT_TRUE(Panel1().isEmpty());

  ShowPage(kCustomGraph);  // no value part
  PESGraph* custom = Graph("pesCustomGraph");
  QTest::mouseMove(custom, PixelOf(custom, 50, 100));
  // The comma that normally follows the value comes first, since the custom graph leaves the value
  // part empty.
  EXPECT_TRUE(Panel1().startsWith(QStringLiteral(", "))) << Panel1().toStdString();
}

// ---- Clicks, keys and zoom ----

TEST_F(GraphInteraction, ClickOnAPointSelectsItsDataSetAndBesideClearsTheSelection) {
  OpenTwo();
  FitVoltageAndWatts();
  PESGraph* volts = Graph("pesVoltage");
  QTest::mouseClick(volts, Qt::LeftButton, {}, PixelOf(volts, 10, 6));
  EXPECT_EQ(List()->currentRow(), 1);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillonbergwerk - Grendalux:  second"));
  // At 25 s the second recording has ended and the first lies at 12 V, so no point is near 2 V.
  QTest::mouseClick(volts, Qt::LeftButton, {}, PixelOf(volts, 25, 2));
  EXPECT_TRUE(List()->selectedItems().isEmpty());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillonbergwerk - Grendalux"));
}

TEST_F(GraphInteraction, EscapeUndoesTheZoomFirstThenClearsTheSelection) {
  OpenTwo();
  FitVoltageAndWatts();
  PESGraph* volts = Graph("pesVoltage");
  QTest::mouseClick(volts, Qt::LeftButton, {}, PixelOf(volts, 10, 6));
  ASSERT_EQ(List()->currentRow(), 1);
  // Dragging the box leaves the selection alone; the check after the first Escape relies on that.
  Zoom(volts);
  EXPECT_EQ(volts->toolTip(), QStringLiteral("Double click to zoom out"));
  QTest::keyClick(volts, Qt::Key_Escape);
  EXPECT_FALSE(volts->IsZoomed());
  EXPECT_TRUE(volts->toolTip().isEmpty());
  // The first Escape is used up by the zoom, so the selection is still there for the second.
  EXPECT_EQ(List()->selectedItems().size(), 1);
  QTest::keyClick(volts, Qt::Key_Escape);
  EXPECT_TRUE(List()->selectedItems().isEmpty());

  // A double click undoes a zoom too; only the Voltage graph shows the hint.
  PESGraph* amps = Graph("pesCurrent");
  ShowPage(1);
  Zoom(amps);
  EXPECT_TRUE(amps->toolTip().isEmpty());
  QTest::mouseDClick(amps, Qt::LeftButton, {}, PixelOf(amps, 30, 2));
  EXPECT_FALSE(amps->IsZoomed());
}

TEST_F(GraphInteraction, DeleteRemovesTheSelectedDataSetAndOtherGraphsHaveNoHandlers) {
  OpenTwo();
  FitVoltageAndWatts();
  PESGraph* volts = Graph("pesVoltage");
  QTest::mouseClick(volts, Qt::LeftButton, {}, PixelOf(volts, 10, 6));
  ASSERT_EQ(List()->currentRow(), 1);
  // Thrust has no key handler: Delete there does nothing.
  ShowPage(7);
  // The data set is still selected, so the unchanged count shows that the key was ignored here and
  // not that there was nothing to delete.
  QTest::keyClick(Graph("pesThrust"), Qt::Key_Delete);
  EXPECT_EQ(List()->count(), 2);
  ShowPage(0);
  QTest::keyClick(volts, Qt::Key_Delete);
  EXPECT_EQ(List()->count(), 1);
  // The click had selected "second", so "first" has to be the one that remains.
  EXPECT_EQ(List()->Text(0), QStringLiteral("first"));
}

}  // namespace
}  // namespace grendalux
