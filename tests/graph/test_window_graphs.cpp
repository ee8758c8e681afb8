// The main window's graphs and recording: capacity, status texts, colours, page guard,
// the Pro channels and the out-of-memory stop.

#include "app/AppTestSupport.h"
#include "app/TDataSetList.h"
#include "core/NumberFormat.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace grendalux {
namespace {

// Derives every channel it sets from the one voltage, each by its own formula, so an expected
// value tells which channel it came from: 3 volts gives 3000 RPM, a Temp2 of 24 and a thrust of
// 150.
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

// Each test gets a fresh window on the USB cable kind; a test that needs the Pro meter sets
// FConnectionKind itself before the step that depends on it.
class WindowGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    w = home.Window();
    w->FConnectionKind = ckUsbCable;
  }
  QString Seconds(double s) const { return FormatFixed(s, 3); }

  // Declared before the window, so it is destroyed after it: members go in reverse order.
  test::TTestHome home;
  std::unique_ptr<TfrmMain> w;
};

TEST_F(WindowGraphs, StartUpGraphsAndTheirPages) {
  for (int g = 0; g < kGraphPageCount; ++g) {
    ASSERT_NE(w->FGraphs[static_cast<std::size_t>(g)], nullptr);
    EXPECT_EQ(w->FGraphs[static_cast<std::size_t>(g)]->parentWidget(), w->GraphPage(g));
  }
  EXPECT_EQ(w->FGraphs[0], w->pesVoltage);
  EXPECT_EQ(w->FGraphs[8], w->pesCustomGraph);
  EXPECT_EQ(w->pesVoltage->Points(), 5);
  EXPECT_DOUBLE_EQ(w->pesThrust->ManualMaxX(), 60);
  EXPECT_DOUBLE_EQ(w->pesThrust->ManualMaxY(), 1000);
  // Redraws wait 25 ms and requests in between join them.
  EXPECT_EQ(w->tmrRedrawGraph->interval(), 25);
  EXPECT_TRUE(w->tmrRedrawGraph->isSingleShot());
}

TEST_F(WindowGraphs, TenSamplesOnUsbEndAt2061WithTenPointsStored) {
  // Feeds 10 to 19 volts, one volt per sample, and follows capacity, status texts, stored points
  // and axis limits through one recording.
  w->FConnectionKind = ckProMeter;
  w->StartRecordData();
  ASSERT_TRUE(w->FRecording);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillonbergwerk - Grendalux:  New Graph [1]"));
  EXPECT_EQ(w->lbDataSets->currentRow(), 0);
  // Capacity doubles as soon as the count reaches it, not when it is passed: the fifth sample
  // turns 5 into 10 and the tenth turns 10 into 20.
  const int capacityAfter[] = {5, 5, 5, 5, 10, 10, 10, 10, 10, 20};
  for (int k = 0; k < 10; ++k) {
    w->HandleReading(Reading(10 + k));
    EXPECT_EQ(w->pesVoltage->Points(), capacityAfter[k]) << "after sample " << k + 1;
  }
  // The first sample is stamped 0, so ten samples span nine steps of 229 ms: 9 * 229 = 2061 ms.
  EXPECT_EQ(w->StatusPanelText(0),
            QStringLiteral("Recording Data...  ") + Seconds(2.061) + QStringLiteral(" Seconds"));
  EXPECT_EQ(w->StatusHint(), QStringLiteral("Recording Time: ") + Seconds(2.061) +
                                 QStringLiteral("         Points Stored: 10"));
  // Every sample is a point at its stamped time, on every graph.
  EXPECT_EQ(w->pesVoltage->XData(0, 0), 0.0f);
  // 0.229 has no exact binary form, hence the tolerant comparison; 0 and 19 are exact.
  EXPECT_FLOAT_EQ(w->pesVoltage->XData(0, 1), 0.229f);
  EXPECT_FLOAT_EQ(w->pesVoltage->XData(0, 9), 2.061f);
  EXPECT_EQ(w->pesVoltage->YData(0, 9), 19.0f);
  EXPECT_EQ(w->pesTemp->YData(1, 9), 40.0f);  // Temp2 of data set 0
  // The value axes widened with 25 % room once the data came near their tops.
  EXPECT_DOUBLE_EQ(w->pesVoltage->ManualMaxY(), 16.0 * 1.25);  // 10, 13, 16 crossed 98 %
  EXPECT_DOUBLE_EQ(w->pesVoltage->ManualMaxX(), 60);

  w->StopDataRecording();
  EXPECT_FALSE(w->FRecording);
  EXPECT_EQ(w->lbDataSets->currentRow(), 0);  // stays selected
  EXPECT_TRUE(w->lbDataSets->isEnabled());
  EXPECT_TRUE(w->btnStartRecord->isEnabled());
  EXPECT_FALSE(w->btnStopRecord->isEnabled());
  EXPECT_TRUE(w->onbGraph->isTabEnabled(kCustomGraph));
  EXPECT_EQ(w->pesVoltage->SubsetLineType(0), kLineRecording);
  EXPECT_TRUE(w->lbDataSets->DataSet(0)->Modified);
}

TEST_F(WindowGraphs, RecordingDisablesTheListAndTheButtons) {
  w->StartRecordData();
  EXPECT_TRUE(w->btnStopRecord->isEnabled());
  for (QAction* a : {w->btnDisconnect, w->btnSave, w->btnStartRecord}) {
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  }
  EXPECT_FALSE(w->btnAdd->isEnabled());
  EXPECT_FALSE(w->btnRemove->isEnabled());
  EXPECT_FALSE(w->lbDataSets->isEnabled());
}

// Six colours go round by data set index, so index 6 takes the colour of index 0. The values hold
// blue in the high byte, so 0xFF0000 is blue.
TEST_F(WindowGraphs, TheSeventhRecordingIsBlueAgain) {
  const std::uint32_t expected[] = {0xFF0000, 0x808000, 0x800000, 0x0000FF,
                                    0x008080, 0x00FF00, 0xFF0000};
  for (int r = 0; r < 7; ++r) {
    w->StartRecordData();
    w->HandleReading(Reading(5));
    w->StopDataRecording();
    SCOPED_TRACE(r);
    EXPECT_EQ(w->lbDataSets->DataSet(r)->Rec.LineColors[0], expected[r]);
    EXPECT_EQ(w->pesCurrent->SubsetColor(r), expected[r]);
    // The temperature graph holds two subsets per data set, Temp1 at 2 * r and Temp2 at 2 * r + 1;
    // both belong to one recording and the second is checked for its colour here.
    EXPECT_EQ(w->pesTemp->SubsetColor(2 * r + 1), expected[r]);
    EXPECT_EQ(w->pesCurrent->SubsetLineType(r), kLineRecording);
  }
  EXPECT_EQ(w->lbDataSets->Text(6), QStringLiteral("New Graph [7]"));
}

TEST_F(WindowGraphs, PageChangesRefusedWhilePlacingAndCustomWhileRecording) {
  w->onbGraph->setCurrentIndex(2);
  EXPECT_EQ(w->onbGraph->currentIndex(), 2);
  w->FPlacingAnnotation = true;
  w->onbGraph->setCurrentIndex(4);
  EXPECT_EQ(w->onbGraph->currentIndex(), 2);
  // Must be cleared before the next steps, or the page changes below would be refused for this
  // reason instead of the recording.
  w->FPlacingAnnotation = false;

  w->onbGraph->setCurrentIndex(kCustomGraph);
  ASSERT_EQ(w->onbGraph->currentIndex(), kCustomGraph);
  w->StartRecordData();  // leaves the Custom page for the voltage page
  EXPECT_EQ(w->onbGraph->currentIndex(), 0);
  EXPECT_FALSE(w->onbGraph->isTabEnabled(kCustomGraph));
  // Starts as true, so a false afterwards can only come from the handler.
  bool allow = true;
  w->onbGraphPageChange(kCustomGraph, allow);
  EXPECT_FALSE(allow);
  w->onbGraph->setCurrentIndex(kCustomGraph);
  EXPECT_EQ(w->onbGraph->currentIndex(), 0);
  w->onbGraph->setCurrentIndex(5);
  EXPECT_EQ(w->onbGraph->currentIndex(), 5);
  // Text in panel 1 belongs to the page it was set on; changing from page 5 to 1 must empty it.
  w->SetStatusPanelText(1, QStringLiteral("12.35 volts"));
  w->onbGraph->setCurrentIndex(1);
  EXPECT_TRUE(w->StatusPanelText(1).isEmpty());
}

// Whether RPM, Temp2 and thrust reach the graphs depends on the connection kind for loaded sets,
// but not for samples arriving live.
TEST_F(WindowGraphs, ProChannelsOfLoadedFilesOnlyWithTheProMeterButLiveSamplesAlways) {
  auto file = std::make_unique<TDataSet>();
  file->SetName(QStringLiteral("loaded"));
  for (int k = 0; k < 3; ++k) {
    TSample s = Reading(7);
    s.Time = static_cast<std::uint32_t>(k * 229);
    ASSERT_TRUE(file->AppendSample(s));
  }
  // Taken before the call because the order in which arguments are built is not fixed: the pointer
  // could already have been moved from when Name() was read.
  const QString name = file->Name();
  w->lbDataSets->AddDataSet(name, std::move(file));
  w->InitGraph(1, 5, 1, true);
  w->ReloadGraphData();
  EXPECT_EQ(w->pesVoltage->YData(0, 2), 7.0f);
  EXPECT_EQ(w->pesRPM->SubsetData(0)->Used(), 0);
  EXPECT_EQ(w->pesTemp->SubsetData(1)->Used(), 0);
  EXPECT_EQ(w->pesThrust->SubsetData(0)->Used(), 0);

  w->StartRecordData();  // the loaded file is reloaded without Pro channels, live ones get them
  w->HandleReading(Reading(3));
  EXPECT_EQ(w->pesRPM->SubsetData(0)->Used(), 0);
  EXPECT_EQ(w->pesRPM->YData(1, 0), 3000.0f);
  // Subset 3 is Temp2 of data set 1, the live one: 21 + 3 = 24.
  EXPECT_EQ(w->pesTemp->YData(3, 0), 24.0f);
  EXPECT_EQ(w->pesThrust->YData(1, 0), 150.0f);

  w->StopDataRecording();
  // Changing the kind alone is not relied on to fill the graphs; the rebuild for two data sets and
  // the reload after it bring in the loaded file's Pro channels.
  w->FConnectionKind = ckProMeter;
  w->InitGraph(2, w->pesVoltage->Points(), 1, true);
  w->ReloadGraphData();
  EXPECT_EQ(w->pesRPM->YData(0, 2), 7000.0f);
  EXPECT_EQ(w->pesTemp->YData(1, 2), 28.0f);
}

TEST_F(WindowGraphs, CapacityIsNeverLoweredByARebuild) {
  w->StartRecordData();
  // 21 samples take the capacity through 5, 10 and 20 to 40, the last doubling coming with the
  // twentieth.
  for (int k = 0; k < 21; ++k) w->HandleReading(Reading(1));
  w->StopDataRecording();
  const int points = w->pesVoltage->Points();
  EXPECT_EQ(points, 40);
  // The removal paths rebuild with the current capacity.
  w->InitGraph(0, w->pesVoltage->Points(), 0, true);
  EXPECT_EQ(w->pesVoltage->Points(), points);
}

TEST_F(WindowGraphs, OutOfMemoryStopsTheRecordingWithAMessage) {
  w->StartRecordData();
  // The limit goes on the set being recorded, so it can only be placed once the recording has
  // started. Three samples fit and the fourth fails.
  w->FRecorder.RecordingSet()->Samples.SetLimitForTesting(3);
  for (int k = 0; k < 4; ++k) w->HandleReading(Reading(2));
  EXPECT_FALSE(w->FRecording);
  ASSERT_EQ(home.Messages.Shown.size(), 1u);
  EXPECT_EQ(home.Messages.Shown[0].Caption, QStringLiteral("Uh-oh!"));
  EXPECT_EQ(home.Messages.Shown[0].Text, QStringLiteral("Out of memory! Recording Stopped"));
  EXPECT_EQ(home.Messages.Shown[0].Icon, TMsgIcon::Error);
  const TDataSet* ds = w->lbDataSets->DataSet(0);
  // The failed sample leaves no trace: three points remain, and the last time is that of the
  // third, 2 * 229 = 458 ms.
  EXPECT_EQ(ds->Rec.PointCount, 3);
  EXPECT_EQ(ds->Rec.LastTime, 2 * 229);
  EXPECT_TRUE(w->btnStartRecord->isEnabled());
}

}  // namespace
}  // namespace grendalux
