// The connected meter: within one reading, what it announces and in which order, and how its
// start trigger, stop conditions and alarms act on the recording session it owns.

#include "link/LinkTimings.h"
#include "link/SerialMeterLink.h"
#include "link/UsbMeterLink.h"
#include "model/DataSet.h"
#include "workspace/LiveMeter.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace grendalux {
namespace {

TSample Reading(float volts, float amps) {
  TSample s{};
  s.Volts = volts;
  s.Amps = amps;
  s.Watts = volts * amps;
  return s;
}

struct TLog {
  QStringList Events;
  std::unique_ptr<TDataSet> Recording;
};

// Connects a log to every signal, acting as the window does: a start trigger starts the
// session's recording, a stop condition stops it.
void Watch(TLiveMeter& meter, TLog& log) {
  const auto amps = [](const TSample& s) { return QString::number(s.Amps); };
  QObject::connect(&meter, &TLiveMeter::LiveReading, &meter,
                   [&log, amps](const TSample& s) { log.Events << "live " + amps(s); });
  QObject::connect(&meter, &TLiveMeter::SampleRecorded, &meter,
                   [&log, amps](const TSample& s) { log.Events << "recorded " + amps(s); });
  QObject::connect(&meter, &TLiveMeter::AlarmsRaised, &meter, [&log](const std::vector<TAlarm>& a) {
    log.Events << QStringLiteral("alarm x%1").arg(a.size());
  });
  QObject::connect(&meter, &TLiveMeter::AlarmsEnded, &meter,
                   [&log] { log.Events << QStringLiteral("alarms over"); });
  QObject::connect(&meter, &TLiveMeter::StartTriggered, &meter, [&log, &meter] {
    log.Events << QStringLiteral("start");
    log.Recording = meter.Session().Start(meter.Kind());
  });
  QObject::connect(&meter, &TLiveMeter::ConditionMet, &meter,
                   [&log, &meter](const TConditionalStop& stop) {
                     log.Events << "stop " + stop.Text(QLocale::c());
                     meter.Session().Stop();
                     meter.Disarm();
                   });
}

TEST(LiveMeter, EachReadingIsAnnouncedThenItsAlarmsThenTheTriggerAndStopsFollowTheSamples) {
  TLiveMeter meter(nullptr, UsbLinkTimings());
  meter.SetKind(ckProMeter);
  TRecordingConditions c;
  c.Start.AboveAmps = {true, 2.0, 0};
  c.Start.PreSeconds = 1;
  c.Stop.BelowAmps = {true, 1.5, 0};
  c.Alarms.AmpsAbove = {true, 4.0};
  meter.SetConditions(c);
  TLog log;
  Watch(meter, log);

  EXPECT_TRUE(meter.ArmRecording());
  EXPECT_TRUE(meter.WaitingForStart());
  for (const float amps : {1.0f, 3.0f, 5.0f, 3.5f, 1.0f, 3.0f})
    meter.Session().HandleReading(Reading(12, amps));

  EXPECT_EQ(
      log.Events.join(u'|'),
      QStringList({"live 1", "live 3", "start", "recorded 1", "recorded 3", "live 5", "alarm x1",
                   "recorded 5", "live 3.5", "alarms over", "recorded 3.5", "live 1", "recorded 1",
                   "stop Stopped: current below 1.50 A for 0 s at 0.9 s", "live 3"})
          .join(u'|'));
  ASSERT_TRUE(log.Recording);
  EXPECT_EQ(log.Recording->Samples.size(), 5u);
  EXPECT_FALSE(meter.WaitingForStart());
  EXPECT_FALSE(meter.Session().Recording());
}

TEST(LiveMeter, AWaitCancelledOrRearmedAndAlarmsResetStartAfresh) {
  TLiveMeter meter(nullptr, UsbLinkTimings());
  TRecordingConditions c;
  c.Start.AboveAmps = {true, 2.0, 0};
  c.Alarms.AmpsAbove = {true, 4.0};
  meter.SetConditions(c);
  TLog log;
  Watch(meter, log);

  EXPECT_FALSE(meter.CancelStartWait());  // nothing to cancel
  EXPECT_TRUE(meter.ArmRecording());
  EXPECT_TRUE(meter.CancelStartWait());
  EXPECT_FALSE(meter.WaitingForStart());
  meter.Session().HandleReading(Reading(12, 1));
  meter.Session().HandleReading(Reading(12, 5));  // no wait: no start; the alarm still rings
  EXPECT_EQ(log.Events.join(u'|'), QStringLiteral("live 1|live 5|alarm x1"));

  // Still above after a reset: raised again, as for a new connection.
  meter.ResetAlarms();
  meter.Session().HandleReading(Reading(12, 5));
  EXPECT_EQ(log.Events.count(QStringLiteral("alarm x1")), 2);
  // New conditions without a start trigger: the recording starts at once.
  c.Start.AboveAmps.Enabled = false;
  meter.SetConditions(c);
  EXPECT_FALSE(meter.ArmRecording());
  EXPECT_FALSE(meter.WaitingForStart());
  EXPECT_FALSE(log.Recording);
}

// The parts the window's tests and people look for by name.
TEST(LiveMeter, ItsLinkAndTimersAreNamedChildren) {
  TLiveMeter meter(nullptr, UsbLinkTimings());
  EXPECT_EQ(meter.findChild<QObject*>(QStringLiteral("QMLink")),
            static_cast<QObject*>(&meter.SerialLink()));
  const auto* poll = meter.findChild<QTimer*>(QStringLiteral("tmrUSBPoll"));
  const auto* restart = meter.findChild<QTimer*>(QStringLiteral("tmrRestartConnection"));
  ASSERT_TRUE(poll && restart);
  EXPECT_EQ(poll->interval(), 500);
  EXPECT_EQ(restart->interval(), 10000);
  EXPECT_EQ(meter.KindLink(), static_cast<IMeterLink*>(&meter.SerialLink()));
  meter.SetKind(ckUsbCable);
  EXPECT_EQ(meter.KindLink(), static_cast<IMeterLink*>(&meter.UsbLink()));
}

}  // namespace
}  // namespace grendalux
