#pragma once
// One connected meter: its links (the first generation's serial link, the second
// generation's USB link with its poll and restart timers), which of them the chosen kind
// uses, and the recording session over it. What the session hears is announced as signals,
// in the order it hears it: a live reading, a recorded sample, a stopped recording, a link
// state.

#include "core/Channels.h"
#include "link/LinkTimings.h"
#include "link/MeterLink.h"
#include "record/RecordingSession.h"

#include <QObject>

#include <memory>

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

 signals:
  void LiveReading(const grendalux::TSample& reading);
  // Recorded samples, in order, each once.
  void SampleRecorded(const grendalux::TSample& sample);
  void RecordingStopped(grendalux::TStopReason reason);
  void LinkStateChanged(const grendalux::TLinkStatus& status);

 private:
  TConnectionKind FKind = ckComPort;
  std::unique_ptr<TQM_RS232> FSerialLink;
  QTimer* FUsbPoll;
  QTimer* FUsbRestart;
  std::unique_ptr<TUsbMeterLink> FUsbLink;
  // After the links, so it detaches from them before they go.
  TRecordingSession FSession;
};

}  // namespace grendalux
