// Riding through a lost meter in the window: the Port menu's setting, the wait in the status
// bar and the recording going on when the meter is back, or ended by the user during the wait.
// A simulated first-generation meter on a pseudo-terminal behind a stable name (a link the
// test re-points), stopped and started again.

#include "AppTestSupport.h"
#include "app/LedMatrix.h"
#include "app/Palette.h"
#include "app/StatusPanel.h"
#include "model/DataSet.h"
#include "sim/SerialMeterSim.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace grendalux::test {
namespace {

class ReconnectWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartMeter());
    Home.Serial.Ports = {{Name(), TPortProbe::ppAvailable}};
    W = Home.Window();
  }

  QString Name() const { return Dir.filePath(QStringLiteral("meter")); }
  bool StartMeter() {
    Meter = std::make_unique<sim::TSerialMeterSim>('B', 100);
    QFile::remove(Name());
    return Meter->Start() && QFile::link(Meter->DevicePath(), Name());
  }
  QAction* Action(const char* name) const { return Child<QAction>(*W, name); }
  QColor PanelColor() const { return Child<TStatusPanel>(*W, "sbPanel0")->Color(); }

  // Connects to COM 1, starts recording and waits for a few samples.
  const TDataSet* Record() {
    PortItems(*W).at(2)->trigger();  // COM 1, after the two USB kinds
    Action("btnConnect")->trigger();
    if (!QTest::qWaitFor([&] { return Action("btnStartRecord")->isEnabled(); }, 10000)) {
      ADD_FAILURE() << "not connected: " << StatusText(*W, 0).toStdString();
      return nullptr;
    }
    Action("btnStartRecord")->trigger();
    const TDataSet* ds = DataSets(*W)->DataSet(0);
    if (!ds || !QTest::qWaitFor([&] { return ds->Samples.size() >= 3; }, 10000)) return nullptr;
    return ds;
  }
  // Stops the meter and waits until the window waits for it.
  bool LoseMeter() {
    Meter.reset();
    QFile::remove(Name());  // as an unplugged adapter's device goes
    return QTest::qWaitFor(
        [&] { return StatusText(*W, 0).startsWith(QLatin1String(kTextWaitingForMeter)); }, 10000);
  }

  QTemporaryDir Dir;
  std::unique_ptr<sim::TSerialMeterSim> Meter;
  TTestHome Home;
  std::unique_ptr<TfrmMain> W;
};

TEST_F(ReconnectWindow, TheSettingIsOnUntilTurnedOffAndIsKept) {
  EXPECT_TRUE(Action("KeepRecording1")->isChecked());
  Action("KeepRecording1")->trigger();
  EXPECT_FALSE(Action("KeepRecording1")->isChecked());
  W->close();
  W = Home.Window();
  EXPECT_FALSE(Action("KeepRecording1")->isChecked());
  Action("KeepRecording1")->trigger();
  W->close();
  W = Home.Window();
  EXPECT_TRUE(Action("KeepRecording1")->isChecked());
}

TEST_F(ReconnectWindow, TheRecordingWaitsForTheMeterAndGoesOnWhenItIsBack) {
  const TDataSet* ds = Record();
  ASSERT_NE(ds, nullptr);
  ASSERT_TRUE(LoseMeter());
  const std::size_t before = ds->Samples.size();
  // Still recording, paused: the wait in the warning colour with the time counting on.
  const QRegularExpression waiting(
      QStringLiteral("^Waiting for the meter to come back\\.\\.\\.  \\d+\\.\\d{3} Seconds$"));
  const QString first = StatusText(*W, 0);
  EXPECT_TRUE(waiting.match(first).hasMatch()) << first.toStdString();
  EXPECT_EQ(PanelColor(), clWarning);
  W->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return StatusText(*W, 0) != first; }, 5000));
  // Read whole in the panel's own font at the window's first size: the panel widens.
  auto* panel = W->findChild<TStatusPanel*>(QStringLiteral("sbPanel0"));
  ASSERT_NE(panel, nullptr);
  EXPECT_GE(panel->width() - 4, panel->fontMetrics().horizontalAdvance(StatusText(*W, 0)));
  EXPECT_TRUE(waiting.match(StatusText(*W, 0)).hasMatch());
  EXPECT_TRUE(StatusHint(*W).startsWith(QStringLiteral("Recording Time: ")));
  EXPECT_TRUE(Action("btnStopRecord")->isEnabled());
  EXPECT_TRUE(Action("btnDisconnect")->isEnabled());  // the user may give up on the meter
  EXPECT_FALSE(DataSets(*W)->isEnabled());
  EXPECT_TRUE(Display(*W, "RT", chVoltage)->Text().isEmpty());  // no stale reading shown

  ASSERT_TRUE(StartMeter());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ds->Samples.size() >= before + 3; }, 10000));
  EXPECT_TRUE(StatusText(*W, 0).startsWith(QStringLiteral("Recording Data...  ")));
  EXPECT_EQ(PanelColor(), clMoneyGreen);
  EXPECT_EQ(panel->width(), 225);
  EXPECT_FALSE(Action("btnDisconnect")->isEnabled());
  Action("btnStopRecord")->trigger();

  // One data set: the samples before and after, once each, the gap in the times and the
  // description.
  EXPECT_EQ(DataSets(*W)->count(), 1);
  for (std::size_t i = 1; i < ds->Samples.size(); ++i) {
    const std::uint32_t step = ds->Samples[i].Time - ds->Samples[i - 1].Time;
    if (i == before) {
      EXPECT_GT(step, 320u);
    } else {
      EXPECT_EQ(step, 320u) << i;
    }
  }
  EXPECT_EQ(ds->Description(),
            TRecordingSession::GapLine(static_cast<std::int32_t>(ds->Samples[before - 1].Time),
                                       ds->Samples[before].Time));
}

// The ways a wait ends before the meter is back: the recording stops with its samples.
TEST_F(ReconnectWindow, StopDisconnectOrTheSettingEndTheWaitKeepingTheRecording) {
  const struct {
    const char* Action;
    const char* Panel;
  } cases[] = {{"btnStopRecord", "ERR: Connection Lost"},
               {"btnDisconnect", "Disconnected"},
               {"KeepRecording1", "ERR: Connection Lost"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Action);
    if (!Meter) {
      ASSERT_TRUE(StartMeter());
    }
    if (!Action("KeepRecording1")->isChecked()) Action("KeepRecording1")->trigger();
    const int sets = DataSets(*W)->count();
    const TDataSet* ds = Record();
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(DataSets(*W)->count(), sets + 1);
    ASSERT_TRUE(LoseMeter());
    const std::size_t kept = ds->Samples.size();
    Action(c.Action)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataSets(*W)->isEnabled(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusText(*W, 0) == QLatin1String(c.Panel); }, 5000));
    EXPECT_FALSE(Action("btnStopRecord")->isEnabled());
    EXPECT_FALSE(Action("btnStartRecord")->isEnabled());
    EXPECT_EQ(ds->Samples.size(), kept);
    EXPECT_TRUE(ds->Description().startsWith(QStringLiteral("Meter lost after ")));
    EXPECT_TRUE(ds->Description().endsWith(QStringLiteral("before it came back.")));
  }
}

}  // namespace
}  // namespace grendalux::test
