// The USB meter link with its real threads against simulated meters on pseudo-terminals,
// declared as USB adapters: the poll's road to streaming, the settings pauses, a meter that
// goes silent, and the refusals.
#include "link/UsbMeterLink.h"
#include "record/RecordingSession.h"
#include "sim/SimMeterIIPty.h"
#include "support/Fakes.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"
#include "usb/UsbTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grendalux {
namespace {

using usb::test::PumpFor;
using usb::test::PumpUntil;

// Short rests so the pauses fit a test; the meter is lost sooner than a tare ends, so a
// tare that tripped the loss would show.
constexpr TUsbLinkTimings kTimings{100, 250, 2500, 1800, 1200};

// Keeps the states and readings in the order they arrive. Attach installs lambdas that hold this
// log's address, so the log must not be copied or moved while they are installed.
struct TStateLog {
  std::vector<TLinkStatus> States;
  std::vector<TSample> Readings;

  void Attach(IMeterLink& link) {
    link.OnLinkState = [this](const TLinkStatus& s) { States.push_back(s); };
    link.OnReading = [this](const TSample& s) { Readings.push_back(s); };
  }
  // Searches the whole history, so it also finds a state that later ones have replaced, which Last
  // cannot.
  [[nodiscard]] bool Saw(TLinkActivity a) const {
    for (const TLinkStatus& s : States)
      if (s.Activity == a) return true;
    return false;
  }
  // An empty log counts as laIdle, so a wait can ask for the last state before the first one has
  // come.
  [[nodiscard]] TLinkActivity Last() const {
    return States.empty() ? TLinkActivity::laIdle : States.back().Activity;
  }
  // States without panel text are skipped, while repeated texts are kept, so a comparison with
  // this list also catches a message shown twice.
  [[nodiscard]] std::vector<QString> PanelTexts() const {
    std::vector<QString> out;
    for (const TLinkStatus& s : States)
      if (!s.View.PanelText.isEmpty()) out.push_back(s.View.PanelText);
    return out;
  }
};

class UsbMeterLink : public ::testing::Test {
 protected:
  void SetUp() override {
    usb::test::EnsureApp();
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");  // only the declared devices
    // Each test starts with no adapter plugged in; the waiting test depends on that, and the
    // others declare theirs.
    Env.Unset("GRENDALUX_USB_DEVICES");
  }
  // The adapters present, for this test only.
  void Declare(const QString& entries) { Env.Set("GRENDALUX_USB_DEVICES", entries); }

  // Connects to `meter` and waits for the connected line.
  static void ConnectTo(TUsbMeterLink& link, TStateLog& log) {
    // An empty result only means that the attempt was accepted. The connection is made later,
    // while events are pumped, and shows in the log. A failed assertion leaves this helper but not
    // the test that called it.
    ASSERT_FALSE(link.ConnectLink().has_value());
    ASSERT_TRUE(PumpUntil([&] { return log.Last() == TLinkActivity::laStreaming; }, 10000));
  }

  testing::TScopedEnv Env;
};

// One meter kind and what its link must show. Connected is the final panel line, put together from
// the meter's own information replies: version, then item 3, then item 1, as in 020514, 0103,
// TP20. ProChannels tells whether RPM, temperature and thrust are expected above zero.
struct TKindCase {
  const char* Name;
  TConnectionKind Kind;
  sim::TSimMeterII::TFraming Framing;
  const char* Connected;
  bool ProChannels;
};

// Adds a parameter to the existing fixture through WithParamInterface, so the plain tests and the
// ones run per kind share the same set-up.
class UsbMeterLinkKinds : public UsbMeterLink, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(UsbMeterLinkKinds, WaitsForTheDeviceConnectsStreamsAndDisconnects) {
  const TKindCase& c = GetParam();
  sim::TSimMeterIIPty meter(c.Framing);
  ASSERT_TRUE(meter.Start());
  TUsbMeterLink link(nullptr, kTimings);
  link.SelectKind(c.Kind);
  EXPECT_EQ(link.Kind(), c.Kind);
  TStateLog log;
  // Installed by hand instead of through Attach, to check inside the event that the link's own
  // state already equals the code being reported.
  link.OnLinkState = [&](const TLinkStatus& s) {
    log.States.push_back(s);
    EXPECT_EQ(s.Code, link.UsbState());
  };
  link.OnReading = [&](const TSample& s) { log.Readings.push_back(s); };

  // Nothing plugged in yet: the poll waits.
  ASSERT_FALSE(link.ConnectLink().has_value());
  PumpFor(400);
  EXPECT_EQ(link.UsbState(), usWaitDevice);
  ASSERT_EQ(log.States.size(), 1u);
  EXPECT_EQ(log.States[0].Activity, TLinkActivity::laWaiting);
  EXPECT_EQ(log.States[0].View.Color, TLinkColor::lcWorking);

  // Declaring the running meter now stands for plugging it in. ConnectLink is not called again, so
  // it is the waiting poll that has to find the device.
  Declare(meter.DeviceEntry());
  ASSERT_TRUE(PumpUntil([&] { return log.Last() == TLinkActivity::laStreaming; }, 10000));
  const std::vector<QString> expected = {QStringLiteral("Connect device to the USB port now..."),
                                         QStringLiteral("Initializing Tolvandrimeter..."),
                                         QStringLiteral("Starting real-time data stream..."),
                                         QLatin1String(c.Connected)};
  // The whole list is compared, so a missing, additional or reordered message fails as well as a
  // wrong one.
  EXPECT_EQ(log.PanelTexts(), expected);
  EXPECT_EQ(log.States.back().View.Color, TLinkColor::lcConnected);
  EXPECT_EQ(link.UsbState(), usConnected);
  EXPECT_TRUE(meter.Streaming());

  const std::size_t before = log.Readings.size();
  ASSERT_TRUE(PumpUntil([&] { return log.Readings.size() >= before + 3; }));
  for (const TSample& s : log.Readings) {
    EXPECT_GT(s.Volts, 10.0f);
    // The link leaves the time at zero.
    EXPECT_EQ(s.Time, 0u);
    // Comparing the two truth values tests both directions: the Pro meter must fill these channels
    // and the cable must leave them at zero or below.
    EXPECT_EQ(s.RPM > 0, c.ProChannels);
    EXPECT_EQ(s.Temp1 > 0, c.ProChannels);
    EXPECT_EQ(s.Thrust > 0, c.ProChannels);
  }

  link.DisconnectLink();
  // No events are pumped in between, so the stopping state has to be there when DisconnectLink
  // returns. The stopped state follows later.
  EXPECT_EQ(log.Last(), TLinkActivity::laStopping);
  ASSERT_TRUE(PumpUntil([&] { return log.Last() == TLinkActivity::laStopped; }));
  // The stop request reached the meter before the port closed.
  EXPECT_FALSE(meter.Streaming());
  EXPECT_FALSE(link.Interface().IsPortOpen());
  EXPECT_EQ(log.States.back().View.PanelText, QStringLiteral("Disconnected"));
  EXPECT_EQ(log.States.back().View.Color, TLinkColor::lcNeutral);
  // The stop sequence ends once; nothing follows it.
  const std::size_t states = log.States.size();
  const std::size_t readings = log.Readings.size();
  PumpFor(700);
  EXPECT_EQ(log.States.size(), states);
  EXPECT_EQ(log.Readings.size(), readings);
  EXPECT_FALSE(link.Interface().IsPortOpen());
}

// The last argument names the runs after the case, Pro and Cable, instead of by index. googletest
// requires such names to be unique and made of plain identifier characters.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UsbMeterLinkKinds,
    ::testing::Values(TKindCase{"Pro", ckProMeter, sim::TSimMeterII::TFraming::Pro,
                                "Connected V 020514 0103 TP20", true},
                      TKindCase{"Cable", ckUsbCable, sim::TSimMeterII::TFraming::Cable,
                                "Connected V 010907 0102 TQ11", false}),
    [](const ::testing::TestParamInfo<TKindCase>& p) { return std::string(p.param.Name); });

TEST_F(UsbMeterLink, TareAndBladesPauseTheStreamAndRestartIt) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro);
  ASSERT_TRUE(meter.Start());
  Declare(meter.DeviceEntry());
  TUsbMeterLink link(nullptr, kTimings);
  link.SelectKind(ckProMeter);
  TStateLog log;
  log.Attach(link);
  EXPECT_FALSE(link.Tare());  // not connected
  ConnectTo(link, log);
  // Copied, because the vector grows with each new state and a reference into it could dangle.
  const TLinkStatusView connected = log.States.back().View;

  struct TStep {
    const char* Name;
    std::function<bool()> Command;
    std::function<bool()> Done;  // the meter took it
  };
  // Both settings run over one connection, so the second also shows that the first released its
  // pause. Done asks the simulated meter, not the link, whether the command arrived.
  const TStep steps[] = {
      {"tare", [&] { return link.Tare(); }, [&] { return meter.Tares() == 1; }},
      {"blades", [&] { return link.SetBlades(5); }, [&] { return meter.Blades() == 5; }},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    const std::size_t mark = log.States.size();
    ASSERT_TRUE(step.Command());
    // The paused state is reported before the command returns, without any pumping.
    ASSERT_EQ(log.States.size(), mark + 1);
    EXPECT_EQ(log.States.back().Activity, TLinkActivity::laPaused);
    EXPECT_EQ(log.States.back().View.PanelText, QStringLiteral("Saving settings, please wait..."));
    EXPECT_EQ(log.States.back().View.Color, TLinkColor::lcWorking);
    EXPECT_FALSE(link.Tare());  // one setting at a time
    EXPECT_FALSE(link.SetBlades(3));
    ASSERT_TRUE(PumpUntil(step.Done));
    ASSERT_TRUE(PumpUntil([&] { return !meter.Streaming(); }));

    // The stream rests longer than the loss interval without being taken for lost.
    const std::size_t readings = log.Readings.size();
    ASSERT_TRUE(PumpUntil([&] { return log.Last() == TLinkActivity::laStreaming; }, 5000));
    EXPECT_FALSE(log.Saw(TLinkActivity::laFailed));
    // Exactly two states per setting: with mark at 4, the pause makes 5 and the return to
    // streaming 6. The refused commands add none, and the restart does not repeat the initializing
    // messages.
    EXPECT_EQ(log.States.size(), mark + 2);
    EXPECT_EQ(log.States.back().View.PanelText, connected.PanelText);
    EXPECT_EQ(log.States.back().View.Color, TLinkColor::lcConnected);
    ASSERT_TRUE(PumpUntil([&] { return log.Readings.size() >= readings + 2; }));
    EXPECT_TRUE(meter.Streaming());
  }
  link.DisconnectLink();
  ASSERT_TRUE(PumpUntil([&] { return log.Last() == TLinkActivity::laStopped; }));
}

TEST_F(UsbMeterLink, TheCableTakesATareButNoBladeCount) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Cable);
  ASSERT_TRUE(meter.Start());
  Declare(meter.DeviceEntry());
  TUsbMeterLink link(nullptr, kTimings);
  link.SelectKind(ckUsbCable);
  TStateLog log;
  log.Attach(link);
  ConnectTo(link, log);
  EXPECT_FALSE(link.CanSetBlades());
  EXPECT_FALSE(link.SetBlades(4));
  PumpFor(300);
  // The pause before this gives a frame sent in spite of the refusal time to arrive. The simulator
  // still has its initial two blades.
  EXPECT_EQ(meter.Blades(), 2);
  // Only one setting may run at a time, so this acceptance also shows that the refused blade count
  // left no pause behind.
  EXPECT_TRUE(link.Tare());
  ASSERT_TRUE(PumpUntil([&] { return meter.Tares() == 1; }));
}

TEST_F(UsbMeterLink, ASilentMeterIsLostAndItsRecordingKept) {
  auto meter = std::make_unique<sim::TSimMeterIIPty>(sim::TSimMeterII::TFraming::Pro);
  ASSERT_TRUE(meter->Start());
  Declare(meter->DeviceEntry());
  TUsbMeterLink link(nullptr, kTimings);
  link.SelectKind(ckProMeter);
  TRecordingSession session;
  TStateLog log;
  // The log listens to the session here, not to the link, so what it sees has passed through the
  // session's forwarding.
  session.OnLinkState = [&](const TLinkStatus& s) { log.States.push_back(s); };
  session.OnLiveReading = [&](const TSample& s) { log.Readings.push_back(s); };
  bool stopped = false;
  session.OnRecordingStopped = [&](TStopReason r) {
    // The order checked is stopping, recording stopped, failed: when this runs, the log must not
    // have the failed state yet.
    stopped = r == TStopReason::srLinkEnded;
    EXPECT_EQ(log.Last(), TLinkActivity::laStopping);  // before the states that end it
  };
  session.Attach(&link);
  ConnectTo(link, log);

  // The caller owns the data set while the session adds points to it, so it has to stay alive
  // until the recording has stopped.
  const std::unique_ptr<TDataSet> recording = session.Start(link.Kind());
  ASSERT_TRUE(PumpUntil([&] { return recording->Rec.PointCount >= 3; }));
  meter->Stop();  // unplugged: the frames stop

  ASSERT_TRUE(PumpUntil([&] { return log.Last() == TLinkActivity::laFailed; }, 5000));
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(session.Recording());
  // A reference is enough here, since no events are pumped while it is in use and the vector
  // cannot grow.
  const TLinkStatusView& lost = log.States.back().View;
  EXPECT_EQ(lost.PanelText, QStringLiteral("ERR: Connection Lost"));
  EXPECT_EQ(
      lost.Hint,
      QStringLiteral("Connection with the Tolvandrimeter has timed out.  Check your hardware."));
  EXPECT_EQ(lost.Color, TLinkColor::lcFailed);
  // The samples stay, 229 ms apart.
  const int points = recording->Rec.PointCount;
  EXPECT_GE(points, 3);
  // The first point is at time 0, so n points span n - 1 intervals: three points end at 458 ms.
  EXPECT_EQ(recording->Rec.LastTime, static_cast<std::uint32_t>(229 * (points - 1)));

  // The disconnection runs behind it and leaves the red state on show.
  PumpFor(800);
  EXPECT_EQ(log.Last(), TLinkActivity::laFailed);
  EXPECT_FALSE(link.Interface().IsPortOpen());
  EXPECT_EQ(recording->Rec.PointCount, points);
}

TEST_F(UsbMeterLink, TwoMatchingDevicesAreRefused) {
  sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro);
  ASSERT_TRUE(meter.Start());
  // Adds a second entry of serial, description and path to the first, separated by a semicolon.
  // Both lead to the same terminal, which does not matter because the refusal comes before any
  // port is opened.
  Declare(meter.DeviceEntry() + QStringLiteral(";QPRO0002|Tolvandrimeter PRO|") +
          meter.DevicePath());
  TUsbMeterLink link(nullptr, kTimings);
  link.SelectKind(ckProMeter);
  TStateLog log;
  log.Attach(link);
  // The refusal is the return value itself; no state is raised for it, as the empty log below
  // confirms.
  const std::optional<TLinkRefusal> refusal = link.ConnectLink();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->Caption, QStringLiteral("Warning"));
  EXPECT_EQ(refusal->Text,
            QStringLiteral("Grendalux supports connection to one\rTolvandrimeter only"));
  EXPECT_EQ(refusal->Icon, TMsgIcon::Information);
  PumpFor(300);
  EXPECT_TRUE(log.States.empty());
  EXPECT_FALSE(link.Interface().IsPortOpen());
  // The cable kind does not count the Pro meters.
  link.SelectKind(ckUsbCable);
  // With no cable among the declared devices the attempt is accepted and waits, so it has to be
  // ended again.
  EXPECT_FALSE(link.ConnectLink().has_value());
  link.DisconnectLink();
}

TEST_F(UsbMeterLink, APortThatDoesNotOpenEndsDisconnectedAfterTheErrorBox) {
  // The entry matches the Pro kind but its path does not exist, so the device is found and only
  // the opening fails.
  Declare(QStringLiteral("QPRO0009|Tolvandrimeter Pro|/nonexistent/ttyQ9"));
  testing::TRecordingMessages messages;
  TUsbMeterLink link(&messages, kTimings);
  link.SelectKind(ckProMeter);
  TStateLog log;
  log.Attach(link);
  // Not a refusal: the failure comes later, as a message box and the stopped state.
  ASSERT_FALSE(link.ConnectLink().has_value());
  ASSERT_TRUE(PumpUntil([&] { return log.Last() == TLinkActivity::laStopped; }));
  bool errorBox = false;
  for (const TMessage& m : messages.Shown) {
    // One box must match in caption, text, icon and owner all together; other messages may appear
    // beside it.
    errorBox |= m.Caption == QStringLiteral("Error") &&
                m.Text == QStringLiteral(
                              "Cannot open connection, verify the drivers are installed and try "
                              "again") &&
                m.Icon == TMsgIcon::Error && m.Owned;
  }
  EXPECT_TRUE(errorBox);
  EXPECT_EQ(log.States.back().View.PanelText, QStringLiteral("Disconnected"));
  EXPECT_FALSE(log.Saw(TLinkActivity::laStreaming));
  // The poll stopped: nothing more is tried.
  const std::size_t shown = messages.Shown.size();
  PumpFor(500);
  EXPECT_EQ(messages.Shown.size(), shown);
}

}  // namespace
}  // namespace grendalux
