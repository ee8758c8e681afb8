#include "link/UsbMeterLink.h"

#include "link/SerialMeterLink.h"

namespace grendalux {

QString UsbConnectedText(const TQMIIDeviceInfo& info) {
  return QStringLiteral("Connected V ") + info.Info2 + QLatin1Char(' ') + info.Info3 +
         QLatin1Char(' ') + info.Info1;
}

TUsbMeterLink::TUsbMeterLink(IMessageService* messages, const TUsbLinkTimings& timings,
                             QTimer* pollTimer, QTimer* restartTimer)
    : FMessages(messages),
      FTimings(timings),
      FInterface(std::make_unique<TQMIIInterface>(messages)),
      FOwnPoll(pollTimer ? nullptr : std::make_unique<QTimer>()),
      FOwnRestart(restartTimer ? nullptr : std::make_unique<QTimer>()),
      tmrUSBPoll(pollTimer ? pollTimer : FOwnPoll.get()),
      tmrRestartConnection(restartTimer ? restartTimer : FOwnRestart.get()) {
  ApplyFilter();

  tmrUSBPoll->setInterval(FTimings.PollMs);
  FPollConnection =
      QObject::connect(tmrUSBPoll, &QTimer::timeout, tmrUSBPoll, [this] { tmrUSBPollTimer(); });
  tmrRestartConnection->setSingleShot(true);
  FRestartConnection =
      QObject::connect(tmrRestartConnection, &QTimer::timeout, tmrRestartConnection,
                       [this] { tmrRestartConnectionTimer(); });
  FStopSettle.setSingleShot(true);
  FStopSettle.setInterval(FTimings.StopSettleMs);
  QObject::connect(&FStopSettle, &QTimer::timeout, &FStopSettle, [this] { FinishStopping(); });
  FWatchdog.setSingleShot(true);
  FWatchdog.setInterval(FTimings.LostMs);
  QObject::connect(&FWatchdog, &QTimer::timeout, &FWatchdog, [this] { WatchdogFired(); });

  FInterface->OnDeviceInfo = [this](const TRequestBlock& block, int item, const QString& text) {
    HandleDeviceInfo(block, item, text);
  };
  FInterface->OnStreamReply = [this](const TRequestBlock& block) { HandleStreamReply(block); };
  FInterface->OnReadings = [this](const TDataReadings& r) { HandleUsbReadings(r); };
}

TUsbMeterLink::~TUsbMeterLink() {
  // The owner's timers outlive the link: they must not call it any more.
  QObject::disconnect(FPollConnection);
  QObject::disconnect(FRestartConnection);
  tmrUSBPoll->stop();
  tmrRestartConnection->stop();
  FStopSettle.stop();
  FWatchdog.stop();
  FInterface->OnDeviceInfo = nullptr;
  FInterface->OnStreamReply = nullptr;
  FInterface->OnReadings = nullptr;
  if (FInterface->IsPortOpen()) {
    FInterface->StopStream();
    FInterface->ClosePort();
  }
}

void TUsbMeterLink::SelectKind(TConnectionKind kind) {
  FKind = kind == ckUsbCable ? ckUsbCable : ckProMeter;
  ApplyFilter();
  // An open port is still stopping the other kind's meter in its own framing; the next
  // connect switches.
  if (!FInterface->IsPortOpen()) ApplyFraming();
}

void TUsbMeterLink::ApplyFraming() {
  if (FKind == ckUsbCable) {
    FInterface->UseCableFraming();
  } else {
    FInterface->UseProFraming();
  }
}

void TUsbMeterLink::SelectDevice(const QString& serialNumber) {
  FSerialNumber = serialNumber.trimmed();
  ApplyFilter();
}

void TUsbMeterLink::ApplyFilter() {
  // A lost meter is looked for by the adapter it was on, not by any of its kind.
  const QString serial = FRiding ? FOpenedSerial : FSerialNumber;
  if (!serial.isEmpty()) {
    USBDeviceInfo1.FilterType = usb::usbftExactMatch;
    USBDeviceInfo1.FilterOn = usb::usbfoSerialNum;
    USBDeviceInfo1.SetFilter(serial);
    return;
  }
  USBDeviceInfo1.FilterType = usb::usbftContains;
  USBDeviceInfo1.FilterOn = usb::usbfoDesc;
  USBDeviceInfo1.SetFilter(QLatin1String(FKind == ckUsbCable ? kUsbCableFilter : kProMeterFilter));
}

// ---------------------------------------------------------------- status

void TUsbMeterLink::Raise(TLinkActivity activity, const TLinkStatusView& view) {
  FStatus.Activity = activity;
  FStatus.View = view;
  FStatus.Code = FUsbState;
  if (OnLinkState) OnLinkState(FStatus);
}

void TUsbMeterLink::RaiseWorking(TLinkActivity activity, const char* text) {
  // While a lost meter comes back, the wait stays on show until readings flow.
  if (FRiding) return;
  Raise(activity, TLinkStatusView{QLatin1String(text), QString(), TLinkColor::lcWorking});
}

void TUsbMeterLink::ReportStatus() {
  if (OnLinkState) OnLinkState(FStatus);
}

// ---------------------------------------------------------------- connecting

std::optional<TLinkRefusal> TUsbMeterLink::ConnectLink() {
  if (FInterface->IsPortOpen()) FInterface->ClosePort();
  if (USBDeviceInfo1.DeviceCount() >= 2) {
    return TLinkRefusal{QStringLiteral("Warning"),
                        QStringLiteral("Grendalux supports connection to one\rTolvandrimeter only"),
                        TMsgIcon::Information};
  }
  ConnectUsb();
  return std::nullopt;
}

void TUsbMeterLink::ConnectUsb() {
  // A stop sequence still settling belongs to the connection this one replaces.
  FStopSettle.stop();
  tmrRestartConnection->stop();
  FWatchdog.stop();
  FSaving = false;
  FLost = false;
  EndRiding();
  FRunning = true;
  FConnectWanted = true;
  ApplyFraming();  // the port is closed here
  FUsbState = usWaitDevice;
  FDeviceInfo = TQMIIDeviceInfo{};
  tmrUSBPoll->start(FTimings.PollMs);
  RaiseWorking(TLinkActivity::laWaiting, kUsbTextWaitDevice);
}

void TUsbMeterLink::DisconnectLink() {
  FConnectWanted = false;
  if (!FRunning) {
    // Nothing runs: only the state to show.
    Raise(TLinkActivity::laStopped, TLinkStatusView{QLatin1String(kUsbTextDisconnected)});
    return;
  }
  if (FUsbState == usStopping) return;  // a stop is under way already
  DisconnectUsb();
}

void TUsbMeterLink::DisconnectUsb() {
  EndRiding();
  tmrRestartConnection->stop();
  FWatchdog.stop();
  FSaving = false;
  FUsbState = usStopping;
  if (!FStopSettle.isActive()) tmrUSBPoll->start(FTimings.PollMs);
  // The port stays open until the stop request is answered (or timed out), 250 ms after
  // that it closes: closing at once would drop the request and leave the meter streaming.
  FInterface->StopStream();
  // The panel keeps its text until the stop completes.
  Raise(TLinkActivity::laStopping, TLinkStatusView{});
}

void TUsbMeterLink::tmrUSBPollTimer() {
  switch (FUsbState) {
    case usWaitDevice: {
      if (USBDeviceInfo1.DeviceCount() != 1) return;  // none yet, or too many: try again
      // A failing open shows message boxes; their loops must not run the poll again.
      tmrUSBPoll->stop();
      const QString serial = USBDeviceInfo1.DeviceSerial(0);
      if (FInterface->OpenPort(serial, FRiding)) {
        FOpenedSerial = serial;
        FUsbState = usReadInfo;
        FRideAttempt.start();
        tmrUSBPoll->start(FTimings.PollMs);
        RaiseWorking(TLinkActivity::laConnecting, kUsbTextInitializing);
      } else if (FRiding) {
        tmrUSBPoll->start(FTimings.RetryMs);  // listed but not back yet
      } else {
        if (FMessages) {
          FMessages->Show({QStringLiteral("Error"),
                           QStringLiteral("Cannot open connection, verify the drivers are "
                                          "installed and try again"),
                           TMsgIcon::Error, TMsgButtons::Ok, true});
        }
        FConnectWanted = false;
        DisconnectUsb();
        tmrUSBPoll->stop();
      }
      return;
    }
    case usReadInfo:
    case usStartStream:
      // Identifying takes a few polls (more on a busy machine); a meter silent for much
      // longer than that does not answer on this port: the adapter is looked for again.
      if (FRiding && FRideAttempt.elapsed() > FTimings.LostMs + 10 * FTimings.PollMs) {
        LookForLostMeter();
        return;
      }
      if (FUsbState == usReadInfo) {
        FInterface->RequestDeviceInfo();
      } else {
        FInterface->StartStream();
      }
      return;
    case usConnected:
      tmrUSBPoll->stop();
      EnterConnected();
      return;
    case usStopping:
      FInterface->StopStream();
      return;
  }
}

void TUsbMeterLink::EnterConnected() {
  EndRiding();
  FWatchdog.start(FTimings.LostMs);
  Raise(TLinkActivity::laStreaming,
        TLinkStatusView{UsbConnectedText(FDeviceInfo), QString(), TLinkColor::lcConnected});
}

// ---------------------------------------------------------------- the interface's events

void TUsbMeterLink::HandleDeviceInfo(const TRequestBlock& /*block*/, int item,
                                     const QString& text) {
  // Late answers to the poll's repeated requests change nothing once identified.
  if (FUsbState != usReadInfo) return;
  switch (item) {
    case 1:
      FDeviceInfo.Info1 = text;
      break;
    case 2:
      FDeviceInfo.Info2 = text;
      break;
    case 3:
      FDeviceInfo.Info3 = text;
      break;
    case 4:
      FDeviceInfo.Info4 = text;
      break;
    default:
      return;
  }
  if (!FDeviceInfo.Info1.isEmpty() && !FDeviceInfo.Info2.isEmpty() &&
      !FDeviceInfo.Info3.isEmpty() && !FDeviceInfo.Info4.isEmpty()) {
    FUsbState = usStartStream;
    RaiseWorking(TLinkActivity::laConnecting, kUsbTextStarting);
  }
}

void TUsbMeterLink::HandleStreamReply(const TRequestBlock& /*block*/) {
  if (FUsbState == usStopping) {
    // The port closes 250 ms after the reply, on a timer so the window goes on meanwhile;
    // further replies while it waits change nothing.
    if (!FRunning || FStopSettle.isActive()) return;
    tmrUSBPoll->stop();
    FStopSettle.start(FTimings.StopSettleMs);
    return;
  }
  // Only the start reply connects; a late reply must not skip the identification.
  if (FConnectWanted && FUsbState == usStartStream) FUsbState = usConnected;
}

void TUsbMeterLink::FinishStopping() {
  FInterface->ClosePort();
  FRunning = false;
  if (FLost) {
    // The lost state stays on show; the panels were cleared when it was raised.
    FLost = false;
    return;
  }
  Raise(TLinkActivity::laStopped, TLinkStatusView{QLatin1String(kUsbTextDisconnected)});
}

void TUsbMeterLink::HandleUsbReadings(const TDataReadings& readings) {
  if (!FRunning || FUsbState == usStopping) return;  // frames still on their way after a stop
  if (FRiding && FUsbState == usWaitDevice) return;  // from the port given up, not the meter
  if (FUsbState == usStartStream && FConnectWanted) FUsbState = usConnected;
  if (FUsbState == usConnected && !FSaving) FWatchdog.start(FTimings.LostMs);
  if (OnReading) OnReading(ReadingsToSample(readings, FKind));
}

void TUsbMeterLink::WatchdogFired() {
  if (!FRunning || FUsbState != usConnected || FSaving) return;
  if (FRetryWhenLost) {
    FRiding = true;
    ApplyFilter();
    LookForLostMeter();
    Raise(TLinkActivity::laReconnecting,
          TLinkStatusView{QLatin1String(kTextWaitingForMeter),
                          QStringLiteral("The Tolvandrimeter stopped sending during the "
                                         "recording.  Its adapter %1 is looked for again until "
                                         "it is back; the recording then goes on.")
                              .arg(FOpenedSerial),
                          TLinkColor::lcWarning});
    return;
  }
  GiveUpLostMeter();
}

void TUsbMeterLink::LookForLostMeter() {
  // The adapter went with the meter (unplugged): its port is opened afresh once it is back.
  FInterface->ClosePort();
  FUsbState = usWaitDevice;
  FDeviceInfo = TQMIIDeviceInfo{};
  tmrUSBPoll->start(FTimings.RetryMs);
}

void TUsbMeterLink::EndRiding() {
  if (!FRiding) return;
  FRiding = false;
  ApplyFilter();
}

void TUsbMeterLink::SetRetryWhenLost(bool retry) {
  FRetryWhenLost = retry;
  if (retry || !FRiding) return;
  // Nobody waits for the meter any more: lost, as without riding through.
  EndRiding();
  GiveUpLostMeter();
}

void TUsbMeterLink::GiveUpLostMeter() {
  // The meter went silent (unplugged, or its adapter gone): said as the serial link says it,
  // after the stop that clears the panels and ends a recording.
  FConnectWanted = false;
  FLost = true;
  DisconnectUsb();
  Raise(TLinkActivity::laStopped, TLinkStatusView{});
  Raise(TLinkActivity::laFailed, LinkStatusView(lsConnectionLost, 0, 0));
}

// ---------------------------------------------------------------- settings commands

bool TUsbMeterLink::CanTare() const {
  // Connected and shown so: the text to come back to is the connected line.
  return FRunning && FUsbState == usConnected && !FSaving &&
         FStatus.Activity == TLinkActivity::laStreaming;
}

bool TUsbMeterLink::CanSetBlades() const { return CanTare() && FKind == ckProMeter; }

bool TUsbMeterLink::Tare() {
  if (!CanTare() || !StartSettings(FTimings.TareMs)) return false;
  FInterface->Tare();
  return true;
}

bool TUsbMeterLink::SetBlades(int count) {
  if (!CanSetBlades() || !StartSettings(FTimings.BladesMs)) return false;
  FInterface->SetBlades(count);
  return true;
}

bool TUsbMeterLink::StartSettings(int intervalMs) {
  tmrRestartConnection->setInterval(intervalMs);
  FSavedStatus = FStatus.View;
  FSaving = true;
  FWatchdog.stop();  // the stream stops on purpose
  RaiseWorking(TLinkActivity::laPaused, kUsbTextSaving);
  FInterface->StopStream();
  tmrRestartConnection->start();
  return true;
}

void TUsbMeterLink::tmrRestartConnectionTimer() {
  tmrRestartConnection->stop();
  FSaving = false;
  FInterface->StartStream();
  FWatchdog.start(FTimings.LostMs);
  Raise(TLinkActivity::laStreaming, FSavedStatus);
}

}  // namespace grendalux
