#include "workspace/LiveMeter.h"

#include "link/SerialMeterLink.h"
#include "link/UsbMeterLink.h"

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
  FSerialLink->setParent(this);
  FUsbPoll->setObjectName(QStringLiteral("tmrUSBPoll"));
  FUsbPoll->setInterval(500);
  FUsbRestart->setObjectName(QStringLiteral("tmrRestartConnection"));
  FUsbRestart->setInterval(10000);
  FUsbLink = std::make_unique<TUsbMeterLink>(usbMessages, usbTimings, FUsbPoll, FUsbRestart);
  FSession.OnLiveReading = [this](const TSample& reading) { emit LiveReading(reading); };
  FSession.OnSampleRecorded = [this](const TSample& sample) { emit SampleRecorded(sample); };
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

}  // namespace grendalux
