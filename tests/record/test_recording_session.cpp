// The recording session: over the real serial link and a simulated meter on a
// pseudo-terminal, and over a small scripted link where a case needs exact states.

#include "link/SerialMeterLink.h"
#include "plot/GraphScale.h"
#include "record/RecordingSession.h"
#include "sim/SerialMeterSim.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

namespace grendalux {
namespace {

using TActivity = TLinkActivity;

// A link whose states and readings the test raises by hand.
class TScriptedLink : public IMeterLink {
 public:
  // A recording started with this kind is stamped every 229 ms.
  [[nodiscard]] TConnectionKind Kind() const override { return ckProMeter; }
  // Reaches laStreaming before it returns, so the tests using this link need no event loop and can
  // check results straight after a call.
  [[nodiscard]] std::optional<TLinkRefusal> ConnectLink() override {
    Raise(TActivity::laStreaming);
    return std::nullopt;
  }
  void DisconnectLink() override { Raise(TActivity::laStopped); }
  void ReportStatus() override {
    if (OnLinkState) OnLinkState(FStatus);
  }
  [[nodiscard]] TLinkStatus LinkStatus() const override { return FStatus; }

  // The status is stored in full before it is reported, so a handler that asks for LinkStatus sees
  // the state it is being told about. The text and code differ for each activity.
  void Raise(TActivity activity) {
    FStatus.Activity = activity;
    FStatus.View.PanelText = QStringLiteral("state %1").arg(static_cast<int>(activity));
    FStatus.Code = static_cast<int>(activity);
    ReportStatus();
  }
  // The current is half the voltage, so one argument drives two ranges at once: 19.7 V also gives
  // 9.85 A. Time stays 0, since stamping is the session's work.
  void Read(float volts) {
    TSample s{};
    s.Volts = volts;
    s.Amps = volts / 2;
    s.Temp1 = 20;
    // Empty when no session is attached; the reading is then dropped.
    if (OnReading) OnReading(s);
  }

 private:
  TLinkStatus FStatus;
};

// What the owner of a session sees, in order; it widens its ranges as the window does.
struct TOwnerLog {
  // The callbacks hold this log and the session by reference, so a log must not be copied or
  // moved, and no event may arrive once either is gone. A test that replaces a callback has to
  // pass the call on itself or the log misses it.
  explicit TOwnerLog(TRecordingSession& session) {
    session.OnLiveReading = [this](const TSample& r) { Live.push_back(r); };
    session.OnSampleRecorded = [this, &session](const TSample& s) {
      Recorded.push_back(s);
      // The recording is still on while a sample is reported, so RecordingSet is not null here.
      // The scale works in seconds, the stamp in milliseconds.
      ScaleChanges.push_back(
          Scale.FollowRecording(session.RecordingSet()->Rec.Stats, s.Time / 1000.0));
    };
    session.OnRecordingStopped = [this, &session](TStopReason reason) {
      Stops.push_back(reason);
      // The state behind the stop has not been logged yet, so this count is the index that state
      // will get.
      StoppedBeforeState.push_back(States.size());
      // The session has already left the recording when the owner hears of it.
      EXPECT_FALSE(session.Recording());
    };
    session.OnLinkState = [this](const TLinkStatus& s) { States.push_back(s.Activity); };
  }
  std::vector<TSample> Live;
  std::vector<TSample> Recorded;
  TGraphScale Scale;
  // One entry per recorded sample: whether that sample widened a range.
  std::vector<bool> ScaleChanges;
  std::vector<TStopReason> Stops;
  std::vector<std::size_t> StoppedBeforeState;  // states seen when the stop was raised
  std::vector<TActivity> States;
};

TEST(RecordingSession, OnlyStoppedAndFailedLinksEndARecording) {
  const struct {
    TActivity Activity;
    bool Ends;
  } cases[] = {{TActivity::laIdle, false},       {TActivity::laWaiting, false},
               {TActivity::laConnecting, false}, {TActivity::laStreaming, false},
               {TActivity::laPaused, false},     {TActivity::laStopping, false},
               {TActivity::laStopped, true},     {TActivity::laFailed, true},
               {TActivity::laUnavailable, false}};
  for (const auto& c : cases) {
    TScriptedLink link;
    TRecordingSession session;
    TOwnerLog log(session);
    session.Attach(&link);
    // An empty result means the link did not refuse. Connecting has already raised laStreaming, so
    // the state under test is not the first one logged.
    ASSERT_FALSE(link.ConnectLink());
    auto ds = session.Start(link.Kind());
    link.Read(12);
    link.Raise(c.Activity);
    EXPECT_EQ(session.Recording(), !c.Ends) << static_cast<int>(c.Activity);
    ASSERT_EQ(log.Stops.size(), c.Ends ? 1u : 0u);
    // Every state reaches the owner; a stop comes before the state that caused it.
    EXPECT_EQ(log.States.back(), c.Activity);
    if (c.Ends) {
      EXPECT_EQ(log.Stops[0], TStopReason::srLinkEnded);
      // Equal only if the stop was reported before the last state was logged; the other way round
      // the count would be one higher.
      EXPECT_EQ(log.StoppedBeforeState[0], log.States.size() - 1);
    }
    // The samples stay; later readings are only shown live.
    link.Read(13);
    // The second reading is stored only if the recording survived the state, but it is shown live
    // in both cases.
    EXPECT_EQ(ds->Rec.PointCount, c.Ends ? 1 : 2);
    EXPECT_EQ(log.Live.size(), 2u);
  }
}

TEST(RecordingSession, ReadingsAreStampedByTheLinksKindAndShownLiveFirst) {
  TScriptedLink link;
  TRecordingSession session;
  TOwnerLog log(session);
  session.Attach(&link);
  link.Read(11);  // before the recording: live only
  auto ds = session.Start(link.Kind());
  EXPECT_TRUE(ds->Name().startsWith(QStringLiteral("New Graph "))) << ds->Name().toStdString();
  for (int i = 0; i < 10; ++i) link.Read(12);
  ASSERT_EQ(log.Recorded.size(), 10u);
  EXPECT_EQ(log.Live.size(), 11u);
  EXPECT_EQ(log.Recorded[0].Time, 0u);
  // Ten samples, nine steps of 229 ms: 2061 ms, which the status text shows as 2.061 seconds.
  EXPECT_EQ(log.Recorded[9].Time, 9 * 229u);
  EXPECT_EQ(session.StatusText(), QStringLiteral("Recording Data...  2.061 Seconds"));
  EXPECT_EQ(session.StatusHint(),
            QStringLiteral("Recording Time: 2.061         Points Stored: 10"));

  // Detached, the link's events reach nobody; the session no longer listens.
  session.Attach(nullptr);
  // The link is declared first and so outlives the session; a callback left in it would lead to a
  // destroyed object.
  EXPECT_FALSE(link.OnReading);
  EXPECT_FALSE(link.OnLinkState);
  session.Stop();
  EXPECT_TRUE(log.Stops.empty());  // the owner's own stop is not reported back
  EXPECT_EQ(ds->Rec.PointCount, 10);
}

TEST(RecordingSession, OutOfMemoryDropsTheSampleAndStopsKeepingTheRest) {
  TScriptedLink link;
  TRecordingSession session;
  TOwnerLog log(session);
  session.Attach(&link);
  // The interval follows the kind given here, not the link's own: 320 ms, so the third sample is
  // at 640.
  auto ds = session.Start(ckComPort);
  ds->Samples.SetLimitForTesting(3);
  // Readings of 10 to 14 V: the first three fit, the 13 V one is refused and ends the recording,
  // and the 14 V one is only shown live. The maximum therefore stays at 12.
  for (int i = 0; i < 5; ++i) link.Read(10.0f + static_cast<float>(i));
  EXPECT_FALSE(session.Recording());
  ASSERT_EQ(log.Stops, std::vector<TStopReason>{TStopReason::srOutOfMemory});
  EXPECT_EQ(log.Recorded.size(), 3u);
  EXPECT_EQ(log.Live.size(), 5u);
  EXPECT_EQ(ds->Rec.PointCount, 3);
  EXPECT_EQ(ds->Rec.LastTime, 640);
  EXPECT_FLOAT_EQ(ds->Rec.Stats[chVoltage].Max, 12.0f);
  // A failing link afterwards stops nothing more.
  link.Raise(TActivity::laFailed);
  EXPECT_EQ(log.Stops.size(), 1u);
}

TEST(RecordingSession, RangesWidenNearTheirEndsAndTheFileKeepsThem) {
  TScriptedLink link;
  TRecordingSession session;
  TOwnerLog log(session);
  session.Attach(&link);
  auto ds = session.Start(ckComPort);
  // A new recording starts from the default ranges.
  EXPECT_EQ(log.Scale.MaxY, DefaultGraphMaxY);
  EXPECT_DOUBLE_EQ(log.Scale.MaxX, kDefaultGraphMaxX);
  // Narrow ranges put in place of the defaults, so that three readings are enough to reach their
  // ends.
  TGraphScale seed;
  seed.MaxY[chVoltage] = 20;
  seed.MinY[chVoltage] = 2;
  seed.MaxY[chCurrent] = 10;
  seed.MaxX = 0.5;
  log.Scale = seed;

  link.Read(12);     // 12 V of 20, 6 A of 10, time 0: nothing widens
  link.Read(19.7f);  // 19.7 * 1.02 > 20: 25 % over the maximum (current too); 0.32 s fits
  link.Read(19.7f);  // 0.64 s passes 0.5 s: time widens to 0.8 s
  ASSERT_EQ(log.ScaleChanges.size(), 3u);
  EXPECT_FALSE(log.ScaleChanges[0]);
  EXPECT_TRUE(log.ScaleChanges[1]);
  EXPECT_TRUE(log.ScaleChanges[2]);
  const TGraphScale& s = log.Scale;
  // Widened once only: after the second reading the maximum is 24.625, and 19.7 * 1.02 = 20.09 is
  // well inside it, so the change at the third reading comes from time alone. The tolerance allows
  // for the readings being floats.
  EXPECT_NEAR(s.MaxY[chVoltage], 19.7 * 1.25, 1e-4);
  EXPECT_DOUBLE_EQ(s.MinY[chVoltage], 2);
  EXPECT_NEAR(s.MaxX, 0.64 * 1.25, 1e-9);
  // The temperature axis (60) holds 20 degrees.
  EXPECT_NEAR(s.MaxY[chCurrent], 9.85 * 1.25, 1e-4);
  EXPECT_DOUBLE_EQ(s.MaxY[kTempGraph], 60);

  link.Raise(TActivity::laStopped);
  // The data set belongs to the test and can still be written after the recording has ended.
  StoreSavedScale(log.Scale, ds->Rec.LastTime, ds->Rec.SavedScale);
  const float* saved = ds->Rec.SavedScale;
  EXPECT_FLOAT_EQ(saved[0], static_cast<float>(s.MaxY[chVoltage]));
  EXPECT_FLOAT_EQ(saved[1], 2.0f);
  EXPECT_FLOAT_EQ(saved[2], static_cast<float>(s.MaxY[chCurrent]));
  EXPECT_FLOAT_EQ(saved[10], 0.0f);
  // The saved end is LastTime, 640 ms, and not the 0.8 s to which the live axis had widened.
  EXPECT_FLOAT_EQ(saved[11], 0.64f);  // time runs to the last sample
}

TEST(SerialMeterLink, RefusalsStateAndKind) {
  // Neither a port number nor a resolver is set, which leads to the first refusal.
  TQM_RS232 link;
  IMeterLink& meter = link;
  EXPECT_EQ(meter.Kind(), ckComPort);
  std::optional<TLinkRefusal> r = meter.ConnectLink();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Caption, QStringLiteral("No port selected"));
  EXPECT_EQ(r->Text, QStringLiteral("Select a COM port from the \"Port\" menu first"));
  EXPECT_EQ(r->Icon, TMsgIcon::Error);

  // The resolver turns a port number into a device path; this path does not exist, so opening the
  // port must fail.
  link.SetPortResolver([](int) { return QStringLiteral("/nonexistent/ttyGone"); });
  link.SetComNumber(4);
  r = meter.ConnectLink();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Caption, QStringLiteral("Error"));
  EXPECT_TRUE(r->Text.contains(QStringLiteral("COM 4"))) << r->Text.toStdString();

  // Listening starts after both refusals, so the single state expected next comes from OpenPort.
  std::vector<TLinkStatus> seen;
  meter.OnLinkState = [&](const TLinkStatus& s) { seen.push_back(s); };
  link.OpenPort();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Activity, TActivity::laUnavailable);
  // Code carries the serial link's own state, while Activity is the general one shared by all
  // links.
  EXPECT_EQ(seen[0].Code, lsPortOpenFailed);
  EXPECT_EQ(seen[0].View.PanelText, QStringLiteral("ERR: Cannot open COM 4"));
  EXPECT_EQ(seen[0].View.Color, TLinkColor::lcFailed);
  meter.DisconnectLink();
  EXPECT_EQ(seen.back().Activity, TActivity::laStopped);
  EXPECT_EQ(meter.LinkStatus().View.PanelText, QStringLiteral("Disconnected"));

  // Several serial states share one activity, so the mapping cannot be reversed. The choice
  // decides what happens to a recording: a lost connection maps to laFailed, which ends it, while
  // a port that cannot be opened maps to laUnavailable, which does not.
  const struct {
    TLinkState State;
    TActivity Activity;
  } map[] = {{lsIdle, TActivity::laIdle},
             {lsWaitingForData, TActivity::laWaiting},
             {lsNegotiating, TActivity::laConnecting},
             {lsReceiving, TActivity::laStreaming},
             {lsDisconnected, TActivity::laStopped},
             {lsPortOpen, TActivity::laIdle},
             {lsNegotiateFailed, TActivity::laFailed},
             {lsConnectionLost, TActivity::laFailed},
             {lsPortOpenFailed, TActivity::laUnavailable}};
  for (const auto& m : map) EXPECT_EQ(SerialLinkActivity(m.State), m.Activity) << m.State;
}

// The whole road: a simulated meter streams, the session records from the moment the link
// says readings flow, the meter goes away, the recording stops with what it had.
TEST(SerialMeterLink, ARecordingEndsWithItsSamplesWhenTheMeterGoesAway) {
  sim::TSerialMeterSim meter('B', 80);
  QString error;
  ASSERT_TRUE(meter.Start(&error)) << error.toStdString();
  TQM_RS232 link(nullptr, TLinkTimings{/*BurstMs=*/40, /*WatchdogMs=*/600, /*TickMs=*/20});
  // Copied into the resolver, which then does not depend on the simulated meter.
  const QString path = meter.DevicePath();
  link.SetPortResolver([path](int n) { return n == 1 ? path : QString(); });
  link.SetComNumber(1);

  TRecordingSession session;
  TOwnerLog log(session);
  std::unique_ptr<TDataSet> ds;
  // Taken after the log has set its handler and before the next line replaces it; without this
  // copy the log would see no states.
  const auto forward = session.OnLinkState;
  session.OnLinkState = [&](const TLinkStatus& s) {
    forward(s);
    // Starting inside the handler puts the recording in place before the readings that follow. The
    // test on ds keeps a later laStreaming from replacing the data set.
    if (s.Activity == TActivity::laStreaming && !ds) ds = session.Start(link.Kind());
  };
  // Attached before the port opens, so that the laIdle raised by opening is the first state
  // logged.
  session.Attach(&link);
  link.OpenPort();
  ASSERT_FALSE(link.ConnectLink());
  // The real link works through the event loop, which this wait keeps running; four samples also
  // mean that the states read below have been logged.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.Recorded.size() >= 4; }, 10000));
  ASSERT_TRUE(ds);
  EXPECT_EQ(log.States.front(), TActivity::laIdle);  // port open
  EXPECT_EQ(log.States[1], TActivity::laWaiting);
  EXPECT_EQ(log.States[2], TActivity::laConnecting);
  EXPECT_EQ(log.States[3], TActivity::laStreaming);
  for (std::size_t i = 0; i < log.Recorded.size(); ++i) {
    EXPECT_EQ(log.Recorded[i].Time, 320u * i);
    EXPECT_GT(log.Recorded[i].Volts, 10.0f);
  }

  meter.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.State() == lsConnectionLost; }, 10000));
  EXPECT_FALSE(session.Recording());
  ASSERT_EQ(log.Stops, std::vector<TStopReason>{TStopReason::srLinkEnded});
  // Losing the meter raises two states that can each end a recording. The first ends it, and the
  // second finds nothing to stop, which is why Stops holds a single entry.
  const std::vector<TActivity> tail(log.States.end() - 2, log.States.end());
  EXPECT_EQ(tail, (std::vector<TActivity>{TActivity::laStopped, TActivity::laFailed}));
  EXPECT_EQ(ds->Rec.PointCount, static_cast<std::int32_t>(log.Recorded.size()));
  // The first sample is at 0, so four samples, for example, end at 3 * 320 = 960 ms.
  EXPECT_EQ(ds->Rec.LastTime, static_cast<std::int32_t>(320 * (log.Recorded.size() - 1)));
  EXPECT_EQ(ds->Samples.size(), log.Recorded.size());
}

}  // namespace
}  // namespace grendalux
