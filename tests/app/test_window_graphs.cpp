// The main window's graphs and recording: capacity, status texts, colours, page guard,
// the Pro channels and the out-of-memory stop.

#include "app/AppTestSupport.h"
#include "app/DataSetList.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "platform/SettingsStore.h"

#include <QAction>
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
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillonbergwerk - Grendalux:  New Graph [1]"));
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
  EXPECT_EQ(DataSets(*w)->Text(6), QStringLiteral("New Graph [7]"));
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

TEST_F(WindowGraphs, ProChannelsOfLoadedFilesOnlyWithTheProMeterButLiveSamplesAlways) {
  auto file = std::make_unique<TDataSet>();
  file->SetName(QStringLiteral("loaded"));
  for (int k = 0; k < 3; ++k) {
    TSample s = Reading(7);
    s.Time = static_cast<std::uint32_t>(k * 229);
    ASSERT_TRUE(file->AppendSample(s));
  }
  // Opened as a file, through the open dialog.
  const QString path = home.Dir.filePath(QStringLiteral("loaded.qmd"));
  ASSERT_EQ(TFileRoutines(home.Messages).WriteDataFile(*file, path), frDone);
  home.FileDialogs.Answer = path;
  Action(*w, "btnOpen")->trigger();
  ASSERT_EQ(DataSets(*w)->count(), 1);
  EXPECT_EQ(Child<PESGraph>(*w, "pesVoltage")->YData(0, 2), 7.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->SubsetData(0)->Used(), 0);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->SubsetData(1)->Used(), 0);
  EXPECT_EQ(Child<PESGraph>(*w, "pesThrust")->SubsetData(0)->Used(), 0);

  StartRecording();  // the loaded file is reloaded without Pro channels, live ones get them
  w->HandleReading(Reading(3));
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->SubsetData(0)->Used(), 0);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->YData(1, 0), 3000.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->YData(3, 0), 24.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesThrust")->YData(1, 0), 150.0f);

  StopRecording();
  // With the PRO chosen, the next rebuild (opening the file again) shows its Pro channels.
  Action(*w, "TolvandrimeterPRO1")->trigger();
  Action(*w, "btnOpen")->trigger();
  ASSERT_EQ(DataSets(*w)->count(), 3);
  EXPECT_EQ(Child<PESGraph>(*w, "pesRPM")->YData(0, 2), 7000.0f);
  EXPECT_EQ(Child<PESGraph>(*w, "pesTemp")->YData(1, 2), 28.0f);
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
