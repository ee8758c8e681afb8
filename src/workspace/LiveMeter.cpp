/*
 * Joins the meter's links, recording session, trigger, alarm watch and publisher. The constructor
 * hooks the session's callbacks to this object; from then on each live reading passes through the
 * alarms and, during a wait, the start trigger, while each recorded sample goes to the publisher,
 * the listeners and the stop conditions. Meeting a condition only emits a signal: starting or
 * stopping the session is up to whoever listens.
 */
#include "workspace/LiveMeter.h"

#include "link/SerialMeterLink.h"
#include "link/UsbMeterLink.h"
#include "record/RecordingModel.h"

#include <QDateTime>
#include <QTimer>

namespace grendalux {

TLiveMeter::TLiveMeter(IMessageService* usbMessages, const TUsbLinkTimings& usbTimings,
                       QObject* parent)
    : QObject(parent),
      FSerialLink(std::make_unique<TQM_RS232>()),
      FUsbPoll(new QTimer(this)),
      FUsbRestart(new QTimer(this)) {
  // Named, so they can be found like any other part of the window.
  FSerialLink->setObjectName(QStringLiteral("QMLink"));
  // The parent makes the link findable as a child; the unique_ptr still deletes it, before the
  // QObject base deletes its children, so it is freed once.
  FSerialLink->setParent(this);
  FUsbPoll->setObjectName(QStringLiteral("tmrUSBPoll"));
  FUsbPoll->setInterval(500);
  FUsbRestart->setObjectName(QStringLiteral("tmrRestartConnection"));
  FUsbRestart->setInterval(10000);
  FUsbLink = std::make_unique<TUsbMeterLink>(usbMessages, usbTimings, FUsbPoll, FUsbRestart);
  FAlarmWatch = std::make_unique<TAlarmWatch>(FConditions.Alarms);
  FSession.OnLiveReading = [this](const TSample& reading) { HandleLiveReading(reading); };
  FSession.OnSampleRecorded = [this](const TSample& sample) { HandleRecordedSample(sample); };
  FSession.OnRecordingStopped = [this](TStopReason reason) { emit RecordingStopped(reason); };
  FSession.OnLinkState = [this](const TLinkStatus& status) { emit LinkStateChanged(status); };
  // The serial link until a USB kind is chosen and connected.
  FSession.Attach(FSerialLink.get());
}

TLiveMeter::~TLiveMeter() {
  // Nothing is announced while the meter goes.
  FSession.OnLiveReading = nullptr;
  FSession.OnSampleRecorded = nullptr;
  FSession.OnRecordingStopped = nullptr;
  FSession.OnLinkState = nullptr;
}

IMeterLink* TLiveMeter::KindLink() const {
  return FKind == ckComPort ? static_cast<IMeterLink*>(FSerialLink.get())
                            : static_cast<IMeterLink*>(FUsbLink.get());
}

void TLiveMeter::SetConditions(const TRecordingConditions& conditions) {
  FConditions = conditions;
  ResetAlarms();
}

void TLiveMeter::ResetAlarms() {
  FAlarmWatch = std::make_unique<TAlarmWatch>(FConditions.Alarms);
  FAlarmOn = false;
}

bool TLiveMeter::ArmRecording() {
  FTrigger = std::make_unique<TRecordingTrigger>(FConditions.Start, FConditions.Stop,
                                                 SampleIntervalMs(FKind));
  // The trigger is kept even when there is no wait, since it also watches the stop conditions.
  FWaitingForStart = FTrigger->WaitsForStart();
  return FWaitingForStart;
}

bool TLiveMeter::CancelStartWait() {
  // Without a wait the trigger may belong to a running recording, so it is left alone.
  if (!FWaitingForStart) return false;
  FWaitingForStart = false;
  FTrigger.reset();
  return true;
}

void TLiveMeter::HandleLiveReading(const TSample& reading) {
  emit LiveReading(reading);
  const std::vector<TAlarm> raised = FAlarmWatch->Feed(reading);
  bool active = false;
  for (TAlarmCause cause :
       {TAlarmCause::TempAbove, TAlarmCause::AmpsAbove, TAlarmCause::VoltsBelow})
    active = active || FAlarmWatch->Active(cause);
  // FAlarmOn makes AlarmsEnded come once: it needs an alarm raised before and no cause still
  // active on this reading.
  if (!raised.empty()) {
    FAlarmOn = true;
    emit AlarmsRaised(raised);
  } else if (!active && FAlarmOn) {
    FAlarmOn = false;
    emit AlarmsEnded();
  }
  if (!FWaitingForStart || !FTrigger->FeedLive(reading)) return;
  // Cleared before the signal, so a slot sees the wait as over and the trigger is not fed again. A
  // slot may also call Disarm, hence the test of FTrigger afterwards.
  FWaitingForStart = false;
  emit StartTriggered();
  // The session records this reading after the kept ones.
  if (FTrigger) FSession.RecordEarlier(FTrigger->Earlier());
}

void TLiveMeter::SetPublisher(std::unique_ptr<publish::TMqttPublisher> publisher) {
  // Stop waits at most a second for what is queued.
  if (FPublisher) FPublisher->Stop();
  FPublisher = std::move(publisher);
}

void TLiveMeter::HandleRecordedSample(const TSample& sample) {
  if (FPublisher) FPublisher->Publish(sample, QDateTime::currentMSecsSinceEpoch());
  emit SampleRecorded(sample);
  if (!FTrigger) return;
  if (const std::optional<TConditionalStop> stop = FTrigger->FeedRecorded(sample))
    emit ConditionMet(*stop);
}

}  // namespace grendalux
