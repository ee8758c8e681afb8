// The main window's graphs and recording: capacity, status texts, colours, page guard,
// the Pro channels and the out-of-memory stop.

#include "app/AppTestSupport.h"
#include "app/DataSetList.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace grendalux {
namespace {

using namespace grendalux::test;

TSample Reading(float volts) {
  TSample s{};
  s.Volts = volts;
  s.Amps = volts / 4;
  s.Watts = volts * s.Amps;
  s.RPM = 1000 * volts;
  s.Temp1 = 20 + volts;
  s.Temp2 = 21 + volts;
  s.Thrust = 50 * volts;
  s.Time = 123456;  // the recorder stamps its own times
  return s;
}

class WindowGraphs : public ::testing::Test {
 protected:
  void SetUp() override { OpenWindow(kTagUsbCable); }
  // A window that starts with the Port item `tag` chosen in the settings, the link idle.
  void OpenWindow(int tag) {
    w.reset();
    TRegistryStore(home.SettingsFile())
        .WriteString(QStringLiteral("ComPort"), QString::number(tag));
    w = home.Window();
  }
  // What a user does once the meter's readings arrive.
  void StartRecording() {
    w->HandleSerialStatus(lsReceiving);
    Action(*w, "btnStartRecord")->trigger();
  }
  void StopRecording() { Action(*w, "btnStopRecord")->trigger(); }
  // A data file of `count` readings at `volts`, opened with the Open button.
  void OpenFile(const QString& name, float volts, int count = 3) {
    home.FileDialogs.Answer = WriteFile(name, volts, count);
    Action(*w, "btnOpen")->trigger();
    home.FileDialogs.Answer.reset();
  }
  // The same file, written only; its path.
  QString WriteFile(const QString& name, float volts, int count = 3) {
    TDataSet file;
    file.SetName(name);
    for (int k = 0; k < count; ++k) {
      TSample r = Reading(volts);
      r.Time = static_cast<std::uint32_t>(k * 229);
      EXPECT_TRUE(file.AppendSample(r));
      for (int ch = 0; ch < kChannelCount; ++ch) {
        const float v = SampleChannel(r, ch);
        if (k == 0 || v < file.Rec.Stats[ch].Min) file.Rec.Stats[ch].Min = v;
        file.Rec.Stats[ch].Max = std::max(file.Rec.Stats[ch].Max, v);
      }
    }
    file.Rec.LastTime = (count - 1) * 229;
    file.Rec.LineColors[0] = 0x00FF00;
    QString path = home.Dir.filePath(name + QStringLiteral(".qmd"));
    EXPECT_EQ(TFileRoutines(home.Messages).WriteDataFile(file, path), frDone);
    return path;
  }
  [[nodiscard]] bool Recording() const { return Action(*w, "btnStopRecord")->isEnabled(); }
  QString Seconds(double s) const { return FormatFixed(s, 3); }

  test::TTestHome home;
  std::unique_ptr<TfrmMain> w;
};

TEST_F(WindowGraphs, StartUpGraphsAndTheirPages) {
  for (int g = 0; g < kGraphPageCount; ++g) {
    ASSERT_NE(Graph(*w, g), nullptr);
    EXPECT_EQ(Graph(*w, g)->parentWidget(),
              Child<QWidget>(*w, QStringLiteral("tabGraph%1").arg(g)));
  }
  EXPECT_EQ(Graph(*w, 0), Child<PESGraph>(*w, "pesVoltage"));
  EXPECT_EQ(Graph(*w, 8), Child<PESGraph>(*w, "pesCustomGraph"));
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->Points(), 5);
  EXPECT_DOUBLE_EQ(Child<PESGraph>(*w, "pesThrust")->ManualMaxX(), 60);
  EXPECT_DOUBLE_EQ(Child<PESGraph>(*w, "pesThrust")->ManualMaxY(), 1000);
  // Redraws wait 25 ms and requests in between join them.
  EXPECT_EQ(Child<QTimer>(*w, "tmrRedrawGraph")->interval(), 25);
  EXPECT_TRUE(Child<QTimer>(*w, "tmrRedrawGraph")->isSingleShot());
}

TEST_F(WindowGraphs, TenSamplesOnUsbEndAt2061WithTenPointsStored) {
  OpenWindow(kTagProMeter);
  StartRecording();
  ASSERT_TRUE(Recording());
  EXPECT_TRUE(DataSets(*w)->Text(0).startsWith(QStringLiteral("New Graph ")));
  EXPECT_EQ(w->windowTitle(),
            QStringLiteral("Quillonbergwerk - Grendalux:  ") + DataSets(*w)->Text(0));
  EXPECT_EQ(DataSets(*w)->currentRow(), 0);
  const int capacityAfter[] = {5, 5, 5, 5, 10, 10, 10, 10, 10, 20};
  for (int k = 0; k < 10; ++k) {
    w->HandleReading(Reading(10 + k));
    EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->Points(), capacityAfter[k])
        << "after sample " << k + 1;
  }
  EXPECT_EQ(StatusText(*w, 0),
            QStringLiteral("Recording Data...  ") + Seconds(2.061) + QStringLiteral(" Seconds"));
  EXPECT_EQ(StatusHint(*w), QStringLiteral("Recording Time: ") + Seconds(2.061) +
                                QStringLiteral("         Points Stored: 10"));
  // Every sample is a point at its stamped time, on every graph.
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->XData(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(Child<PESGraph>(*w, "pesVoltage")->XData(0, 1), 0.229f);
  EXPECT_FLOAT_EQ(Child<PESGraph>(*w, "pesVoltage")->XData(0, 9), 2.061f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->YData(0, 9), 19.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->YData(1, 9), 40.0f);  // Temp2 of data set 0
  // The value axes widened with 25 % room once the data came near their tops.
  EXPECT_DOUBLE_EQ(Child<PESGraph>(*w, "pesVoltage")->ManualMaxY(),
                   16.0 * 1.25);  // 10, 13, 16 crossed 98 %
  EXPECT_DOUBLE_EQ(Child<PESGraph>(*w, "pesVoltage")->ManualMaxX(), 60);

  StopRecording();
  EXPECT_FALSE(Recording());
  EXPECT_EQ(DataSets(*w)->currentRow(), 0);  // stays selected
  EXPECT_TRUE(DataSets(*w)->isEnabled());
  EXPECT_TRUE(Child<QAction>(*w, "btnStartRecord")->isEnabled());
  EXPECT_FALSE(Child<QAction>(*w, "btnStopRecord")->isEnabled());
  EXPECT_TRUE(Child<QTabWidget>(*w, "onbGraph")->isTabEnabled(kCustomGraph));
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->SubsetLineType(0), kLineRecording);
  EXPECT_TRUE(DataSets(*w)->DataSet(0)->Modified);
}

TEST_F(WindowGraphs, RecordingDisablesTheListAndTheButtons) {
  StartRecording();
  EXPECT_TRUE(Child<QAction>(*w, "btnStopRecord")->isEnabled());
  for (QAction* a : {Child<QAction>(*w, "btnDisconnect"), Child<QAction>(*w, "btnSave"),
                     Child<QAction>(*w, "btnStartRecord")}) {
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  }
  EXPECT_FALSE(Child<QPushButton>(*w, "btnAdd")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*w, "btnRemove")->isEnabled());
  EXPECT_FALSE(DataSets(*w)->isEnabled());
}

TEST_F(WindowGraphs, TheSeventhRecordingIsBlueAgain) {
  const std::uint32_t expected[] = {0xFF0000, 0x808000, 0x800000, 0x0000FF,
                                    0x008080, 0x00FF00, 0xFF0000};
  for (int r = 0; r < 7; ++r) {
    StartRecording();
    w->HandleReading(Reading(5));
    StopRecording();
    SCOPED_TRACE(r);
    EXPECT_EQ(DataSets(*w)->DataSet(r)->Rec.LineColors[0], expected[r]);
    EXPECT_EQ(Child<PESGraph>(*w, "pesCurrent")->SubsetColor(r), expected[r]);
    EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->SubsetColor(2 * r + 1), expected[r]);
    EXPECT_EQ(Child<PESGraph>(*w, "pesCurrent")->SubsetLineType(r), kLineRecording);
  }
  // Seven names, none twice, though all started within a few seconds.
  QStringList names;
  for (int r = 0; r < 7; ++r) names << DataSets(*w)->Text(r);
  names.removeDuplicates();
  EXPECT_EQ(names.size(), 7);
}

// A new recording takes the first colour no listed data set uses, and a name none has.
TEST_F(WindowGraphs, ANewRecordingIsToldApartFromTheListedOnes) {
  StartRecording();
  w->HandleReading(Reading(5));
  StopRecording();
  const QString first = DataSets(*w)->Text(0);
  EXPECT_EQ(DataSets(*w)->DataSet(0)->Rec.LineColors[0], 0xFF0000u);  // blue
  // The same recording saved on another day and opened after a restart.
  const QString path = home.Dir.filePath(QStringLiteral("yesterday.qmd"));
  home.FileDialogs.Answer = path;
  Action(*w, "btnSave")->trigger();
  OpenWindow(kTagUsbCable);
  Action(*w, "btnOpen")->trigger();
  ASSERT_EQ(DataSets(*w)->count(), 1);
  ASSERT_EQ(DataSets(*w)->DataSet(0)->Rec.LineColors[0], 0xFF0000u);

  StartRecording();
  w->HandleReading(Reading(6));
  StopRecording();
  ASSERT_EQ(DataSets(*w)->count(), 2);
  EXPECT_NE(DataSets(*w)->Text(1), first);
  EXPECT_EQ(DataSets(*w)->DataSet(1)->Rec.LineColors[0], 0x808000u);  // teal: blue is taken
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->SubsetColor(1), 0x808000u);
}

TEST_F(WindowGraphs, PageChangesRefusedWhilePlacingAndCustomWhileRecording) {
  Child<QTabWidget>(*w, "onbGraph")->setCurrentIndex(2);
  EXPECT_EQ(Child<QTabWidget>(*w, "onbGraph")->currentIndex(), 2);

  Child<QTabWidget>(*w, "onbGraph")->setCurrentIndex(kCustomGraph);
  ASSERT_EQ(Child<QTabWidget>(*w, "onbGraph")->currentIndex(), kCustomGraph);
  StartRecording();  // leaves the Custom page for the voltage page
  EXPECT_EQ(Child<QTabWidget>(*w, "onbGraph")->currentIndex(), 0);
  EXPECT_FALSE(Child<QTabWidget>(*w, "onbGraph")->isTabEnabled(kCustomGraph));
  Child<QTabWidget>(*w, "onbGraph")->setCurrentIndex(kCustomGraph);
  EXPECT_EQ(Child<QTabWidget>(*w, "onbGraph")->currentIndex(), 0);
  Child<QTabWidget>(*w, "onbGraph")->setCurrentIndex(5);
  EXPECT_EQ(Child<QTabWidget>(*w, "onbGraph")->currentIndex(), 5);
  Child<QTabWidget>(*w, "onbGraph")->setCurrentIndex(1);
  EXPECT_TRUE(StatusText(*w, 1).isEmpty());
}

// The RPM, Temp and Thrust pages show every data set that holds those channels, whatever
// meter is chosen; a file of the first-generation meter has none to show.
TEST_F(WindowGraphs, ProChannelsOfLoadedFilesThatHoldThemWhateverTheMeterAndLiveSamplesAlways) {
  OpenFile(QStringLiteral("pro run"), 7);  // the USB cable is chosen
  ASSERT_EQ(DataSets(*w)->count(), 1);
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->YData(0, 2), 7.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->YData(0, 2), 7000.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->YData(1, 2), 28.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesThrust")->YData(0, 2), 350.0f);

  // A file without them (all zero): nothing on those pages but its legend entry.
  auto file = std::make_unique<TDataSet>();
  file->SetName(QStringLiteral("first generation"));
  for (int k = 0; k < 3; ++k) {
    TSample s{};
    s.Volts = 12;
    s.Time = static_cast<std::uint32_t>(k * 320);
    ASSERT_TRUE(file->AppendSample(s));
  }
  file->Rec.Stats[chVoltage] = {12, 12};
  const QString path = home.Dir.filePath(QStringLiteral("first.qmd"));
  ASSERT_EQ(TFileRoutines(home.Messages).WriteDataFile(*file, path), frDone);
  home.FileDialogs.Answer = path;
  Action(*w, "btnOpen")->trigger();
  ASSERT_EQ(DataSets(*w)->count(), 2);
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->YData(1, 2), 12.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->SubsetData(1)->Used(), 0);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->SubsetData(3)->Used(), 0);
  EXPECT_EQ(Child<PESGraph>(*w, "pesThrust")->SubsetData(1)->Used(), 0);

  StartRecording();  // the loaded files are reloaded as they were, live ones get them all
  w->HandleReading(Reading(3));
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->YData(0, 2), 7000.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->SubsetData(1)->Used(), 0);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->YData(2, 0), 3000.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->YData(5, 0), 24.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesThrust")->YData(2, 0), 150.0f);
  StopRecording();

  // With the PRO chosen, the next rebuild (opening a file again) shows every data set's
  // Pro curves, the first generation's as zeros.
  Action(*w, "TolvandrimeterPRO1")->trigger();
  Action(*w, "btnOpen")->trigger();
  ASSERT_EQ(DataSets(*w)->count(), 4);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->YData(0, 2), 7000.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->SubsetData(1)->Used(), 3);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->YData(1, 2), 28.0f);
}

// Live points go to the recording's own curve, whatever is opened meanwhile.
TEST_F(WindowGraphs, LivePointsStayOnTheRecordingsCurveWhenAFileIsOpened) {
  OpenWindow(kTagProMeter);
  StartRecording();
  for (int k = 0; k < 3; ++k) w->HandleReading(Reading(1 + k));
  OpenFile(QStringLiteral("opened"), 7);  // listed after the recording
  ASSERT_EQ(DataSets(*w)->count(), 2);
  for (int k = 3; k < 6; ++k) w->HandleReading(Reading(1 + k));
  ASSERT_TRUE(Recording());
  for (const char* name : {"pesVoltage", "pesRPM", "pesThrust"}) {
    SCOPED_TRACE(name);
    const PESGraph* g = Child<PESGraph>(*w, name);
    EXPECT_EQ(g->SubsetData(0)->Used(), 6);
    EXPECT_FLOAT_EQ(g->XData(0, 5), 5 * 0.229f);
    EXPECT_EQ(g->SubsetData(1)->Used(), 3);  // the file's curve keeps its 3 points
    EXPECT_FLOAT_EQ(g->XData(1, 2), 2 * 0.229f);
  }
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->YData(0, 5), 6.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->YData(1, 2), 7.0f);
  const PESGraph* temp = Child<PESGraph>(*w, "pesTemp");
  EXPECT_EQ(temp->SubsetData(1)->Used(), 6);
  EXPECT_EQ(temp->YData(1, 5), 27.0f);  // Temp2 of the recording
  EXPECT_EQ(temp->SubsetData(3)->Used(), 3);
  StopRecording();
}

// On the Temp page each data set owns two curves: a new recording names and colours its
// own two only.
TEST_F(WindowGraphs, ARecordingNamesAndColoursOnlyItsOwnTemperatureCurves) {
  OpenWindow(kTagProMeter);
  for (int r = 0; r < 3; ++r) {
    StartRecording();
    w->HandleReading(Reading(5));
    StopRecording();
  }
  const PESGraph* temp = Child<PESGraph>(*w, "pesTemp");
  ASSERT_EQ(temp->Subsets(), 6);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TDataSet* ds = DataSets(*w)->DataSet(i);
    for (int s : {2 * i, 2 * i + 1}) {
      EXPECT_EQ(temp->SubsetLabel(s),
                ds->Name() + (s % 2 ? QStringLiteral(" (T2)") : QStringLiteral(" (T1)")));
      EXPECT_EQ(temp->SubsetColor(s), ds->Rec.LineColors[0]);
    }
  }
}

// A stopped recording shows its figures for every channel on the Min and Max pages.
TEST_F(WindowGraphs, AStoppedProRecordingShowsAllItsMinimaAndMaxima) {
  OpenWindow(kTagProMeter);
  StartRecording();
  w->HandleReading(Reading(2));
  w->HandleReading(Reading(4));
  StopRecording();
  ASSERT_EQ(DataSets(*w)->DataSet(0)->Rec.Stats[chRPM].Max, 4000.0f);
  std::vector<QString> shown;
  for (const char* page : {"Min", "Max"}) {
    for (int ch = 0; ch < kChannelCount; ++ch) shown.push_back(Display(*w, page, ch)->Text());
  }
  EXPECT_TRUE(shown[kChannelCount + chRPM].contains(QStringLiteral("4000")));
  ClickDataSet(*w, 0);  // what a click on the data set shows, the stopped recording shows
  std::size_t i = 0;
  for (const char* page : {"Min", "Max"}) {
    for (int ch = 0; ch < kChannelCount; ++ch) {
      EXPECT_EQ(shown[i++], Display(*w, page, ch)->Text()) << page << " " << ch;
    }
  }
}

// A recording saved while selected or recording opens again as an ordinary curve.
TEST_F(WindowGraphs, ASavedRecordingOpensWithItsOwnLineStyle) {
  StartRecording();
  w->HandleReading(Reading(5));
  StopRecording();
  const QString path = home.Dir.filePath(QStringLiteral("recorded.qmd"));
  home.FileDialogs.Answer = path;
  Action(*w, "btnSave")->trigger();
  ASSERT_FALSE(DataSets(*w)->DataSet(0)->Modified);
  Action(*w, "btnOpen")->trigger();
  ASSERT_EQ(DataSets(*w)->count(), 2);
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->SubsetLineType(1), kLineNormal);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->SubsetLineType(3), kLineNormal);
}

// Open takes several files at once, the first as asked and the others as Add adds them; the
// File menu lists the files opened lately, newest first, also after a restart.
TEST_F(WindowGraphs, OpenTakesSeveralFilesAndTheFileMenuListsThemNewestFirst) {
  const QStringList paths = {WriteFile(QStringLiteral("a"), 1), WriteFile(QStringLiteral("b"), 2),
                             WriteFile(QStringLiteral("c"), 3)};
  home.FileDialogs.AnswerMany = paths;
  Action(*w, "OpenData1")->trigger();
  home.FileDialogs.AnswerMany.reset();
  ASSERT_EQ(DataSets(*w)->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(DataSets(*w)->Text(i), QString(QLatin1Char('a' + i)));
    EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->YData(i, 0), 1.0f + i);
  }
  auto recentItems = [this] {
    auto* menu = Child<QMenu>(*w, "mnuRecent");
    emit menu->aboutToShow();
    QStringList tips;
    for (QAction* a : menu->actions()) {
      if (a->isEnabled()) tips << a->toolTip();
    }
    return tips;
  };
  EXPECT_EQ(recentItems(), QStringList({paths[2], paths[1], paths[0]}));
  Child<QAction>(*w, "RecentFile3")->trigger();  // a, again
  ASSERT_EQ(DataSets(*w)->count(), 4);
  EXPECT_EQ(DataSets(*w)->Text(3), QStringLiteral("a"));
  OpenWindow(kTagUsbCable);
  EXPECT_EQ(recentItems(), QStringList({paths[0], paths[2], paths[1]}));
}

TEST_F(WindowGraphs, CapacityIsNeverLoweredByARebuild) {
  StartRecording();
  for (int k = 0; k < 21; ++k) w->HandleReading(Reading(1));
  StopRecording();
  const int points = Child<PESGraph>(*w, "pesVoltage")->Points();
  EXPECT_EQ(points, 40);
  // The removal paths rebuild with the current capacity.
  ClickDataSet(*w, 0);
  home.Messages.Answers = {TMsgResult::No};  // not saved
  Child<QPushButton>(*w, "btnRemove")->click();
  ASSERT_EQ(DataSets(*w)->count(), 0);
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->Points(), points);
}

TEST_F(WindowGraphs, OutOfMemoryStopsTheRecordingWithAMessage) {
  StartRecording();
  DataSets(*w)->DataSet(0)->Samples.SetLimitForTesting(3);
  for (int k = 0; k < 4; ++k) w->HandleReading(Reading(2));
  EXPECT_FALSE(Recording());
  ASSERT_EQ(home.Messages.Shown.size(), 1u);
  EXPECT_EQ(home.Messages.Shown[0].Caption, QStringLiteral("Uh-oh!"));
  EXPECT_EQ(home.Messages.Shown[0].Text, QStringLiteral("Out of memory! Recording Stopped"));
  EXPECT_EQ(home.Messages.Shown[0].Icon, TMsgIcon::Error);
  const TDataSet* ds = DataSets(*w)->DataSet(0);
  EXPECT_EQ(ds->Rec.PointCount, 3);
  EXPECT_EQ(ds->Rec.LastTime, 2 * 229);
  EXPECT_TRUE(Child<QAction>(*w, "btnStartRecord")->isEnabled());
}

}  // namespace
}  // namespace grendalux
