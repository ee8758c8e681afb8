// The main window with a second-generation meter: the Port menu's USB kinds, the connection's
// status texts, live values, recording, tare and blades, and disconnecting, against the
// simulated meters on pseudo-terminals declared as USB adapters.

#include "AppTestSupport.h"
#include "app/LedMatrix.h"
#include "app/Palette.h"
#include "app/StatusPanel.h"
#include "model/DataSet.h"
#include "sim/SimMeterIIPty.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"

#include <QAction>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace grendalux::test {
namespace {

// Short settings pauses so a walk fits a test; the poll keeps its own pace.
constexpr TUsbLinkTimings kTimings{500, 250, 1500, 1200, 6000};

struct TKindCase {
  const char* Name;
  const char* MenuItem;
  TConnectionKind Kind;
  sim::TSimMeterII::TFraming Framing;
  const char* Connected;
};

class UsbWindow : public ::testing::TestWithParam<TKindCase> {
 protected:
  void SetUp() override {
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");  // only the declared devices
    Env.Unset("GRENDALUX_USB_DEVICES");
  }
  void TearDown() override { W.reset(); }
  void Open() {
    TMainWindowOptions options = Home.Options();
    options.UsbTimings = kTimings;
    W = std::make_unique<TfrmMain>(options);
  }
  bool WaitForPanel(const QString& text, int ms = 10000) {
    return QTest::qWaitFor([&] { return StatusText(*W, 0) == text; }, ms);
  }
  [[nodiscard]] QString Rt(int channel) const { return Display(*W, "RT", channel)->Text(); }

  grendalux::testing::TScopedEnv Env;
  TTestHome Home;
  std::unique_ptr<TfrmMain> W;
};

TEST_P(UsbWindow, ConnectsRecordsTaresAndDisconnects) {
  const TKindCase& c = GetParam();
  const bool pro = c.Kind == ckProMeter;
  sim::TSimMeterIIPty meter(c.Framing);
  ASSERT_TRUE(meter.Start());
  Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
  Open();

  QAction* connect = Action(*W, "btnConnect");
  QAction* tare = Action(*W, "tbtnQMIITare");
  auto* blades = Child<QComboBox>(*W, "ComboBox1");
  EXPECT_FALSE(tare->isEnabled());
  EXPECT_FALSE(blades->isEnabled());

  Action(*W, c.MenuItem)->trigger();
  EXPECT_TRUE(Action(*W, c.MenuItem)->isChecked());
  EXPECT_EQ(ChosenKind(*W), c.Kind);
  connect->trigger();
  EXPECT_EQ(StatusText(*W, 0), QStringLiteral("Connect device to the USB port now..."));
  EXPECT_EQ(StatusColor(*W), clYellow);
  ASSERT_TRUE(WaitForPanel(QLatin1String(c.Connected)));
  EXPECT_EQ(StatusColor(*W), clMoneyGreen);
  EXPECT_TRUE(connect->isChecked());
  EXPECT_TRUE(Action(*W, "btnStartRecord")->isEnabled());
  EXPECT_TRUE(tare->isEnabled());
  EXPECT_EQ(blades->isEnabled(), pro);
  EXPECT_TRUE(Home.Messages.Shown.empty());

  // Live values; the Pro's own channels only from the Pro.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Rt(chVoltage).isEmpty(); }, 5000));
  EXPECT_TRUE(Rt(chVoltage).endsWith(QLatin1Char('V'))) << Rt(chVoltage).toStdString();
  EXPECT_EQ(Rt(chRPM).startsWith(QLatin1Char('0')), !pro) << Rt(chRPM).toStdString();
  EXPECT_EQ(Rt(chThrust).startsWith(QLatin1Char('0')), !pro) << Rt(chThrust).toStdString();

  // Tare: the stream rests, the panel says so, then the connected line comes back.
  tare->trigger();
  EXPECT_EQ(StatusText(*W, 0), QStringLiteral("Saving settings, please wait..."));
  EXPECT_EQ(StatusColor(*W), clYellow);
  EXPECT_FALSE(tare->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return meter.Tares() == 1; }, 5000));
  ASSERT_TRUE(WaitForPanel(QLatin1String(c.Connected)));
  EXPECT_EQ(StatusColor(*W), clMoneyGreen);
  EXPECT_TRUE(tare->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return meter.Streaming(); }, 5000));

  // A recording: samples 229 ms apart, the recording text in the panel.
  Action(*W, "btnStartRecord")->trigger();
  ASSERT_EQ(DataSets(*W)->count(), 1);
  const TDataSet* ds = DataSets(*W)->DataSet(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ds->Rec.PointCount >= 3; }, 5000));
  EXPECT_TRUE(StatusText(*W, 0).startsWith(QStringLiteral("Recording Data...  ")));
  EXPECT_EQ(ds->Rec.LastTime, static_cast<std::uint32_t>(229 * (ds->Rec.PointCount - 1)));
  EXPECT_FALSE(Display(*W, "Max", chVoltage)->Text().isEmpty());

  if (pro) {
    // A new blade count while recording: the recording goes on after the pause.
    blades->setCurrentIndex(3);
    emit blades->activated(3);
    EXPECT_EQ(StatusText(*W, 0), QStringLiteral("Saving settings, please wait..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter.Blades() == 5; }, 5000));
    const int points = ds->Rec.PointCount;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ds->Rec.PointCount >= points + 2; }, 8000));
    EXPECT_TRUE(StatusText(*W, 0).startsWith(QStringLiteral("Recording Data...  ")));
  }

  Action(*W, "btnStopRecord")->trigger();
  EXPECT_EQ(StatusText(*W, 0), QLatin1String(c.Connected));  // the link's state again
  const int kept = ds->Rec.PointCount;

  Action(*W, "btnDisconnect")->trigger();
  ASSERT_TRUE(WaitForPanel(QStringLiteral("Disconnected")));
  EXPECT_EQ(StatusColor(*W), clBtnFace());
  EXPECT_TRUE(Rt(chVoltage).isEmpty());
  EXPECT_TRUE(Rt(chRPM).isEmpty());
  EXPECT_FALSE(tare->isEnabled());
  EXPECT_FALSE(blades->isEnabled());
  EXPECT_FALSE(Action(*W, "btnStartRecord")->isEnabled());
  EXPECT_TRUE(Action(*W, "btnDisconnect")->isChecked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !meter.Streaming(); }, 5000));
  EXPECT_EQ(ds->Rec.PointCount, kept);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UsbWindow,
    ::testing::Values(TKindCase{"Pro", "TolvandrimeterPRO1", ckProMeter,
                                sim::TSimMeterII::TFraming::Pro, "Connected V 020514 0103 TP20"},
                      TKindCase{"Cable", "Quandrelo1", ckUsbCable,
                                sim::TSimMeterII::TFraming::Cable, "Connected V 010907 0102 TQ11"}),
    [](const ::testing::TestParamInfo<TKindCase>& p) { return std::string(p.param.Name); });

class UsbWindowFaults : public UsbWindow {};

TEST_F(UsbWindowFaults, TwoMatchingDevicesBringTheWarningAndNothingStarts) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro);
  ASSERT_TRUE(meter.Start());
  const QString entries =
      meter.DeviceEntry() + QStringLiteral(";QPRO0002|Tolvandrimeter Pro|") + meter.DevicePath();
  Env.Set("GRENDALUX_USB_DEVICES", entries);
  Open();
  Action(*W, "TolvandrimeterPRO1")->trigger();
  const QString before = StatusText(*W, 0);
  Action(*W, "btnConnect")->trigger();
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  const TMessage& m = Home.Messages.Shown[0];
  EXPECT_EQ(m.Caption, QStringLiteral("Warning"));
  EXPECT_EQ(m.Text, QStringLiteral("Grendalux supports connection to one\rTolvandrimeter only"));
  EXPECT_EQ(m.Icon, TMsgIcon::Information);
  EXPECT_TRUE(m.Owned);
  EXPECT_TRUE(Action(*W, "btnDisconnect")->isChecked());
  QTest::qWait(700);
  EXPECT_EQ(StatusText(*W, 0), before);
  EXPECT_FALSE(meter.Streaming());
}

TEST_F(UsbWindowFaults, ChoosingAnotherKindWhileStreamingDisconnectsFirst) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro);
  ASSERT_TRUE(meter.Start());
  Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
  Open();
  Action(*W, "TolvandrimeterPRO1")->trigger();
  Action(*W, "btnConnect")->trigger();
  ASSERT_TRUE(WaitForPanel(QStringLiteral("Connected V 020514 0103 TP20")));
  Action(*W, "btnStartRecord")->trigger();
  const TDataSet* ds = DataSets(*W)->DataSet(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ds->Rec.PointCount >= 2; }, 5000));

  // Asked first, as a recording ends with it; Yes ends the recording with the Pro's
  // connection, and its samples stay.
  Home.Messages.Answers = {TMsgResult::Yes};
  Action(*W, "Quandrelo1")->trigger();
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  EXPECT_EQ(Home.Messages.Shown[0].Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(ChosenKind(*W), ckUsbCable);
  ASSERT_TRUE(WaitForPanel(QStringLiteral("Disconnected")));
  EXPECT_FALSE(Action(*W, "btnStopRecord")->isEnabled());
  const int kept = ds->Rec.PointCount;
  EXPECT_GE(kept, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !meter.Streaming(); }, 5000));
  EXPECT_FALSE(Action(*W, "tbtnQMIITare")->isEnabled());
  QTest::qWait(500);
  EXPECT_EQ(ds->Rec.PointCount, kept);
}

// An adapter that has gone since it was listed: one box that says what happened and what
// to do; the layer's internal code only in the log.
TEST_F(UsbWindowFaults, AnAdapterThatHasGoneIsExplainedInPlainWords) {
  Env.Set("GRENDALUX_USB_DEVICES", "QCAB0009|Quandrelo USB cable|/dev/grendalux-test-gone");
  Open();
  Action(*W, "Quandrelo1")->trigger();
  Action(*W, "btnConnect")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Home.Messages.Shown.empty(); }, 5000));
  QTest::qWait(300);
  ASSERT_EQ(Home.Messages.Shown.size(), 1u);
  const TMessage& m = Home.Messages.Shown[0];
  EXPECT_EQ(m.Caption, QStringLiteral("Error"));
  EXPECT_EQ(m.Icon, TMsgIcon::Error);
  EXPECT_EQ(m.Text, QStringLiteral("The meter's USB adapter is not connected. Plug it in and "
                                   "press Connect."));
  EXPECT_FALSE(m.Text.contains(QStringLiteral("ie_")));
  ASSERT_TRUE(WaitForPanel(QStringLiteral("Disconnected")));
}

// A COM port chosen while the cable meter streams: the USB link is left completely, as after
// Disconnect, and nothing of it stays on the panels or can be recorded.
TEST_F(UsbWindowFaults, ChoosingAComPortWhileStreamingLeavesTheMeterDisconnected) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Cable);
  ASSERT_TRUE(meter.Start());
  Env.Set("GRENDALUX_USB_DEVICES", meter.DeviceEntry());
  Home.Serial.Ports = {{QStringLiteral("/dev/grendalux-test-absent"), TPortProbe::ppAvailable}};
  Open();
  Action(*W, "Quandrelo1")->trigger();
  Action(*W, "btnConnect")->trigger();
  ASSERT_TRUE(WaitForPanel(QStringLiteral("Connected V 010907 0102 TQ11")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Rt(chVoltage).isEmpty(); }, 5000));

  QAction* com = nullptr;
  for (QAction* item : PortItems(*W)) {
    if (TfrmMain::Tag(item) > 0 && TfrmMain::Tag(item) <= 16) com = item;
  }
  ASSERT_NE(com, nullptr);
  com->trigger();
  EXPECT_EQ(ChosenKind(*W), ckComPort);
  for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_TRUE(Rt(ch).isEmpty()) << ch;
  EXPECT_TRUE(Action(*W, "btnDisconnect")->isChecked());
  EXPECT_FALSE(Action(*W, "btnConnect")->isChecked());
  EXPECT_FALSE(Action(*W, "btnStartRecord")->isEnabled());
  EXPECT_FALSE(Action(*W, "tbtnQMIITare")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !meter.Streaming(); }, 5000));
  QTest::qWait(600);  // no late reading of the cable comes back
  EXPECT_TRUE(Rt(chVoltage).isEmpty());
  EXPECT_FALSE(Action(*W, "btnStartRecord")->isEnabled());
}

}  // namespace
}  // namespace grendalux::test
