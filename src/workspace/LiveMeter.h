#pragma once
// One connected meter: its links (the first generation's serial link, the second
// generation's USB link with its poll and restart timers), which of them the chosen kind
// uses, the recording session over it, and the conditions its recordings start and stop by
// with the alarms, and the publisher of its readings. What the session hears is announced as
// signals, in the order it hears it. Within one live reading: the reading, the alarms it
// raises or ends, then the start trigger. Within one recorded sample: published, announced
// (and recorded by those who hear it), then a stop condition it meets.

#include "core/Channels.h"
#include "link/LinkTimings.h"
#include "link/MeterLink.h"
#include "publish/MqttPublisher.h"
#include "record/RecordingConditions.h"
#include "record/RecordingSession.h"
#include "record/RecordingTrigger.h"

#include <QObject>

#include <memory>
#include <vector>

class QTimer;

namespace grendalux {

class IMessageService;
class TQM_RS232;
class TUsbMeterLink;

class TLiveMeter : public QObject {
  Q_OBJECT

 public:
  // usbMessages (may be null) shows what goes wrong while the USB link connects; it must
  // outlive the meter.
  TLiveMeter(IMessageService* usbMessages, const TUsbLinkTimings& usbTimings,
             QObject* parent = nullptr);
  ~TLiveMeter() override;
  TLiveMeter(const TLiveMeter&) = delete;
  TLiveMeter& operator=(const TLiveMeter&) = delete;

  // The kind chosen in the Port menu; the link the session should be attached to follows it.
  [[nodiscard]] TConnectionKind Kind() const { return FKind; }
  void SetKind(TConnectionKind kind) { FKind = kind; }
  // The serial link for a first-generation meter, the USB link for the others.
  [[nodiscard]] IMeterLink* KindLink() const;

  [[nodiscard]] TQM_RS232& SerialLink() const { return *FSerialLink; }
  [[nodiscard]] TUsbMeterLink& UsbLink() const { return *FUsbLink; }
  [[nodiscard]] TRecordingSession& Session() { return FSession; }
  [[nodiscard]] const TRecordingSession& Session() const { return FSession; }

  // The conditions the next recording starts and stops by, and the alarms, watched afresh.
  // A recording running or waiting goes on by the conditions it started with.
  void SetConditions(const TRecordingConditions& conditions);
  [[nodiscard]] const TRecordingConditions& Conditions() const { return FConditions; }
  // Arms a recording by the conditions: true when it waits for the start trigger
  // (StartTriggered comes when it fires), false when it is to start now.
  bool ArmRecording();
  [[nodiscard]] bool WaitingForStart() const { return FWaitingForStart; }
  // The publisher each recorded sample goes to first (null: none); the one before is
  // stopped.
  void SetPublisher(std::unique_ptr<publish::TMqttPublisher> publisher);
  [[nodiscard]] publish::TMqttPublisher* Publisher() const { return FPublisher.get(); }
  // Ends a wait for the start trigger; false when there was none.
  bool CancelStartWait();
  // The recording ended: its stop conditions are no longer watched.
  void Disarm() { FTrigger.reset(); }
  // The alarms start afresh, as for a new connection; none is active.
  void ResetAlarms();

 signals:
  void LiveReading(const grendalux::TSample& reading);
  // Recorded samples, in order, each once.
  void SampleRecorded(const grendalux::TSample& sample);
  void RecordingStopped(grendalux::TStopReason reason);
  void LinkStateChanged(const grendalux::TLinkStatus& status);
  // Alarms this reading raised, once per crossing; AlarmsEnded when none is active any more.
  void AlarmsRaised(const std::vector<grendalux::TAlarm>& alarms);
  void AlarmsEnded();
  // The start trigger fired with this reading: the recording is to start now; the readings
  // kept from before it are recorded first once this returns.
  void StartTriggered();
  // A recorded sample met a stop condition: the recording is to stop.
  void ConditionMet(const grendalux::TConditionalStop& stop);

 private:
  TConnectionKind FKind = ckComPort;
  std::unique_ptr<TQM_RS232> FSerialLink;
  QTimer* FUsbPoll;
  QTimer* FUsbRestart;
  std::unique_ptr<TUsbMeterLink> FUsbLink;
  // After the links, so it detaches from them before they go.
  TRecordingSession FSession;
  TRecordingConditions FConditions;
  std::unique_ptr<TRecordingTrigger> FTrigger;  // the recording's, or the wait's
  std::unique_ptr<TAlarmWatch> FAlarmWatch;
  std::unique_ptr<publish::TMqttPublisher> FPublisher;
  bool FWaitingForStart = false;
  bool FAlarmOn = false;  // an alarm was raised and is not over

  void HandleLiveReading(const TSample& reading);
  void HandleRecordedSample(const TSample& sample);
};

}  // namespace grendalux
