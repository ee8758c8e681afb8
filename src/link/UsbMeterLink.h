#pragma once
// TUsbMeterLink: a second-generation meter on USB, through the Quandrelo cable or built into
// the Tolvandrimeter Pro. A 500 ms poll finds the one matching adapter, opens it, asks for the
// four identification items and starts the measurement stream; the interface thread's three
// events drive it on. Tare and the blade count pause the stream for a while and restart it.
// Everything here runs on the thread that created the link (the main thread); the interface
// thread's events arrive there in the order raised.

#include "core/Channels.h"
#include "link/LinkTimings.h"
#include "link/MeterLink.h"
#include "link/RequestBlock.h"
#include "link/UsbInterfaceThread.h"
#include "platform/MessageSeam.h"
#include "usb/UsbDeviceInfo.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace grendalux {

// The USB connection state.
enum TUsbState : int {
  usWaitDevice = 0,   // waiting until exactly one matching device is present
  usReadInfo = 1,     // port open; asking for the four identification items
  usStartStream = 2,  // identified; asking the meter to start its stream
  usConnected = 3,    // readings arrive
  usStopping = 4,     // asking the meter to stop; waiting for the reply
};

// Adapter descriptions of the two kinds (matched as contained, ignoring case).
inline constexpr const char* kUsbCableFilter = "Quandrelo";
inline constexpr const char* kProMeterFilter = "Tolvandrimeter Pro";

// The panel texts of the USB path.
inline constexpr const char* kUsbTextWaitDevice = "Connect device to the USB port now...";
inline constexpr const char* kUsbTextInitializing = "Initializing Tolvandrimeter...";
inline constexpr const char* kUsbTextStarting = "Starting real-time data stream...";
inline constexpr const char* kUsbTextDisconnected = "Disconnected";
inline constexpr const char* kUsbTextSaving = "Saving settings, please wait...";

// "Connected V " followed by items 2, 3 and 1.
[[nodiscard]] QString UsbConnectedText(const TQMIIDeviceInfo& info);

class TUsbMeterLink : public IMeterLink {
 public:
  // On the main thread (it must run an event loop). Messages (may be null) shows the
  // failures found while connecting. The poll and restart timers may be given by the owner
  // (a window shows its own); the link makes its own otherwise. The timings default to
  // UsbLinkTimings(): the production values unless a test run sets them.
  explicit TUsbMeterLink(IMessageService* messages = nullptr,
                         const TUsbLinkTimings& timings = UsbLinkTimings(),
                         QTimer* pollTimer = nullptr, QTimer* restartTimer = nullptr);
  ~TUsbMeterLink() override;

  // The kind: its device filter and framing. Anything but ckUsbCable means the Pro meter.
  void SelectKind(TConnectionKind kind);
  // Only the adapter with this serial number (exact); empty: any adapter of the kind.
  void SelectDevice(const QString& serialNumber);

  [[nodiscard]] TConnectionKind Kind() const override { return FKind; }
  // ConnectUsb: refused with a "Warning" when two or more matching devices are present.
  [[nodiscard]] std::optional<TLinkRefusal> ConnectLink() override;
  // DisconnectUsb; an idle link reports "Disconnected" at once.
  void DisconnectLink() override;
  void ReportStatus() override;
  [[nodiscard]] TLinkStatus LinkStatus() const override { return FStatus; }
  void SetRetryWhenLost(bool retry) override;

  // Settings commands, only while connected and not already saving: tare (both kinds) and
  // the propeller blade count (the Pro meter only). False when refused.
  bool Tare();
  bool SetBlades(int count);
  // Whether a settings command would be taken now.
  [[nodiscard]] bool CanTare() const;
  [[nodiscard]] bool CanSetBlades() const;

  [[nodiscard]] TUsbState UsbState() const { return FUsbState; }
  [[nodiscard]] const TQMIIDeviceInfo& DeviceInfo() const { return FDeviceInfo; }
  // The serial number of the adapter last opened (names the stand to an MQTT broker).
  [[nodiscard]] const QString& OpenedSerial() const { return FOpenedSerial; }
  [[nodiscard]] TQMIIInterface& Interface() { return *FInterface; }
  [[nodiscard]] const TUsbLinkTimings& Timings() const { return FTimings; }

 private:
  void ConnectUsb();
  void DisconnectUsb();
  void tmrUSBPollTimer();
  void HandleDeviceInfo(const TRequestBlock& block, int item, const QString& text);
  void HandleStreamReply(const TRequestBlock& block);
  void HandleUsbReadings(const TDataReadings& readings);
  void FinishStopping();
  void tmrRestartConnectionTimer();
  void WatchdogFired();
  void GiveUpLostMeter();
  void LookForLostMeter();
  void EndRiding();
  bool StartSettings(int intervalMs);
  void EnterConnected();
  void Raise(TLinkActivity activity, const TLinkStatusView& view);
  void RaiseWorking(TLinkActivity activity, const char* text);
  void ApplyFilter();
  void ApplyFraming();

  IMessageService* FMessages;
  TUsbLinkTimings FTimings;
  TConnectionKind FKind = ckProMeter;
  QString FSerialNumber;
  std::unique_ptr<TQMIIInterface> FInterface;
  usb::TUSBDeviceInfo USBDeviceInfo1;

  TUsbState FUsbState = usWaitDevice;
  bool FRunning = false;        // between ConnectUsb and the end of the stop sequence
  bool FConnectWanted = false;  // the user's Connect stands (the Connect button is down)
  bool FLost = false;           // the stop sequence runs because the meter went silent
  bool FSaving = false;         // a settings command holds the stream
  bool FRiding = false;         // a meter lost during a recording is looked for again
  QString FOpenedSerial;        // the adapter the port was last opened on
  QElapsedTimer FRideAttempt;   // since the adapter came back while riding
  TQMIIDeviceInfo FDeviceInfo;
  TLinkStatus FStatus;
  TLinkStatusView FSavedStatus;  // shown again when the stream restarts after a setting

  std::unique_ptr<QTimer> FOwnPoll, FOwnRestart;
  QTimer* tmrUSBPoll;
  QTimer* tmrRestartConnection;
  QMetaObject::Connection FPollConnection, FRestartConnection;
  QTimer FStopSettle;  // the 250 ms between the stop reply and closing
  QTimer FWatchdog;    // readings missing while connected
};

}  // namespace grendalux
