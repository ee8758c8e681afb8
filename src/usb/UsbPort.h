/*
 * Gives one USB adapter the shape of a serial port: line settings with defaults, event slots and
 * open/close operations above an owned dispatcher that moves the data. Dispatcher notices arrive
 * as messages at ComWindowProc on the opening thread, and the virtual Do methods stand between
 * them and the handlers a user assigns. The open flag, the port state and FForce together decide
 * what the accessors report and whether ShouldApply lets a setting through. The base class adds a
 * loading phase, which starts with BeginLoading and lasts until Loaded is called.
 */
#pragma once
// TUsbComPort: one FTDI USB adapter seen as a serial port. Holds the line settings, opens the
// device by serial number or description, hands all data movement to its dispatcher and turns
// the dispatcher's notices into events on the thread that opened the port.

#include "usb/PortDispatcher.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace grendalux::usb {

enum TUSBRefTypes { usbSerialNumber, usbDescription };
enum TParity { pNone, pOdd, pEven, pMark, pSpace };
enum THWFlowOptions { hwfUseDTR, hwfUseRTS, hwfRequireDSR, hwfRequireCTS };
using THWFlowOptionSet = std::uint8_t;  // bit (1 << option)
// Turns an option into its mask bit: hwfUseRTS is 1 and gives 2, hwfRequireCTS is 3 and gives 8,
// so a set with both is 10. The set type has eight bits, so option values must stay below 8.
constexpr THWFlowOptionSet HWBit(THWFlowOptions o) {
  return static_cast<THWFlowOptionSet>(1u << o);
}
enum TSWFlowOptions { swfNone, swfReceive, swfTransmit, swfBoth };
enum TTraceLogState { tlOff, tlOn, tlDump, tlAppend, tlClear, tlPause };

// Port notices to registered callbacks.
constexpr int kPortOpened = 0;
constexpr int kPortClosing = 1;
// These numbers run opposite to TPortState, where psClosed is 0 and psOpen is 2, so a notice must
// not be compared with a port state.
constexpr int kPortClosed = 2;

// Where exceptions raised by event handlers go (the application's exception handler).
void SetUsbExceptionHandler(std::function<void(const std::exception&)> handler);
void HandleUsbException(const std::exception& e);

// An owner passed to the constructor becomes the Qt parent and deletes this object along with
// itself, so a smart pointer must not own it as well. There is no Q_OBJECT macro, so events leave
// through std::function members and not through signals.
class TUsbBaseComponent : public QObject {
 public:
  explicit TUsbBaseComponent(QObject* owner = nullptr) : QObject(owner) {}
  [[nodiscard]] QString Version() const { return QStringLiteral("v1.00"); }
  void SetVersion(const QString&) {}  // read-only in effect

  // Streaming from a stored form: while loading, Open is only remembered.
  void BeginLoading() { FLoading = true; }
  // Ends the phase begun by BeginLoading. An override has to call this version or clear FLoading
  // itself, otherwise Loading stays true.
  virtual void Loaded() { FLoading = false; }
  [[nodiscard]] bool Loading() const { return FLoading; }

 protected:
  bool FLoading = false;
};

class TUsbCustomComPort;

using TNotifyEvent = std::function<void(TUsbCustomComPort*)>;
using TTriggerEvent = std::function<void(TUsbCustomComPort*, std::uint16_t msg,
                                         std::uint16_t trigger, std::uint16_t data)>;
using TTriggerAvailEvent = std::function<void(TUsbCustomComPort*, std::uint16_t count)>;
using TTriggerHandleEvent = std::function<void(TUsbCustomComPort*, std::uint16_t trigger)>;
using TTriggerLineErrorEvent =
    std::function<void(TUsbCustomComPort*, std::uint16_t error, bool lineBreak)>;
using TPortCallback = std::function<void(TUsbCustomComPort*, int notice)>;
using TDispatcherFactory = std::function<std::unique_ptr<TUsbBaseDispatcher>(TUsbCustomComPort*)>;

class TComWindow;

class TUsbCustomComPort : public TUsbBaseComponent {
 public:
  explicit TUsbCustomComPort(QObject* owner = nullptr);
  // Must be defined where TComWindow is a complete type. It is only forward-declared here, and
  // FComWindow cannot delete an incomplete type, so a destructor defaulted in this header would
  // not compile.
  ~TUsbCustomComPort() override;

  // ---- properties ----
  [[nodiscard]] const QString& USBReference() const { return FUSBReference; }
  void SetUSBReference(const QString& v);
  // This is a plain field, like USBDivisor below: assigning it runs no code, so the assignment
  // alone sends nothing to an open port.
  TUSBRefTypes USBRefType = usbSerialNumber;
  std::uint8_t USBDivisor = 12;
  [[nodiscard]] std::int32_t Baud() const { return FBaud; }
  void SetBaud(std::int32_t v);
  [[nodiscard]] TParity Parity() const { return FParity; }
  void SetParity(TParity v);
  [[nodiscard]] std::uint16_t DataBits() const { return FDataBits; }
  void SetDataBits(std::uint16_t v);
  [[nodiscard]] std::uint16_t StopBits() const { return FStopBits; }
  void SetStopBits(std::uint16_t v);
  [[nodiscard]] std::uint16_t InSize() const { return FInSize; }
  // The parameter is 16 bits wide, so a larger value wraps before the setter sees it: 65536
  // arrives as 0 and 70000 as 4464.
  void SetInSize(std::uint16_t v);
  [[nodiscard]] std::uint16_t OutSize() const { return FOutSize; }
  void SetOutSize(std::uint16_t v);
  bool AutoOpen = true;
  [[nodiscard]] bool Open() const { return FOpen; }
  void SetOpen(bool v);
  [[nodiscard]] bool DTR() const { return FDTR; }
  void SetDTR(bool v);
  [[nodiscard]] bool RTS() const { return FRTS; }
  void SetRTS(bool v);
  [[nodiscard]] THWFlowOptionSet HWFlowOptions() const { return FHWFlowOptions; }
  // Takes a whole set, not one option. To add an option, pass HWFlowOptions() | HWBit(option). A
  // bare enumerator also compiles but means something else: hwfRequireCTS is 3, which as a set
  // reads as DTR plus RTS.
  void SetHWFlowOptions(THWFlowOptionSet v);
  [[nodiscard]] TSWFlowOptions SWFlowOptions() const { return FSWFlowOptions; }
  void SetSWFlowOptions(TSWFlowOptions v);
  [[nodiscard]] char XOnChar() const { return FXOnChar; }
  void SetXOnChar(char v);
  [[nodiscard]] char XOffChar() const { return FXOffChar; }
  void SetXOffChar(char v);
  [[nodiscard]] std::uint16_t BufferFull() const { return FBufferFull; }
  void SetBufferFull(std::uint16_t v);
  [[nodiscard]] std::uint16_t BufferResume() const { return FBufferResume; }
  void SetBufferResume(std::uint16_t v);
  [[nodiscard]] TTraceLogState Tracing() const { return FTracing; }
  void SetTracing(TTraceLogState v);
  [[nodiscard]] std::int32_t TraceSize() const { return FTraceSize; }
  void SetTraceSize(std::int32_t v);
  [[nodiscard]] const QString& TraceName() const { return FTraceName; }
  // Keeps at most the first 255 characters and only stores the name; shorter names are kept whole.
  void SetTraceName(const QString& v) { FTraceName = v.left(255); }
  bool TraceHex = true;
  bool TraceAllHex = false;
  [[nodiscard]] TTraceLogState Logging() const { return FLogging; }
  void SetLogging(TTraceLogState v);
  [[nodiscard]] std::int32_t LogSize() const { return FLogSize; }
  void SetLogSize(std::int32_t v);
  [[nodiscard]] const QString& LogName() const { return FLogName; }
  void SetLogName(const QString& v) { FLogName = v.left(255); }
  bool LogHex = true;
  bool LogAllHex = false;
  bool UseMSRShadow = true;
  [[nodiscard]] bool UseEventWord() const { return FUseEventWord; }
  void SetUseEventWord(bool v);
  std::uint16_t CommNotificationLevel = 10;
  std::int32_t Tag = 0;
  [[nodiscard]] std::uint16_t TriggerLength() const { return FTriggerLength; }
  void SetTriggerLength(std::uint16_t v);

  // ---- events (assigning a trigger event updates the dispatcher's handler flags) ----
  TNotifyEvent OnPortOpen;
  // Like OnPortOpen, this is assigned directly, so setting it does not pass through
  // UpdateHandlerFlags.
  TNotifyEvent OnPortClose;
  void SetOnTrigger(TTriggerEvent e);
  void SetOnTriggerAvail(TTriggerAvailEvent e);
  void SetOnTriggerData(TTriggerHandleEvent e);
  void SetOnTriggerStatus(TTriggerHandleEvent e);
  void SetOnTriggerTimer(TTriggerHandleEvent e);
  void SetOnTriggerLineError(TTriggerLineErrorEvent e);
  void SetOnTriggerModemStatus(TNotifyEvent e);
  void SetOnTriggerOutbuffFree(TNotifyEvent e);
  void SetOnTriggerOutbuffUsed(TNotifyEvent e);
  void SetOnTriggerOutSent(TNotifyEvent e);

  // ---- operations ----
  void PutString(const QString& text);  // Windows-1252 bytes
  void PutBytes(const QByteArray& bytes);
  std::uint16_t AddTimerTrigger();
  void SetTimerTrigger(std::uint16_t handle, std::uint32_t ticks, bool activate);
  void RemoveAllTriggers();
  // Two std::function objects cannot be compared, so the owner pointer is all that
  // DeregisterPortCallback has to find an entry by. Pass an address that belongs to the
  // registering object alone.
  int RegisterPortCallback(TPortCallback callback, const void* owner);
  void DeregisterPortCallback(const void* owner);
  TUsbBaseDispatcher* ValidDispatcher();
  TUsbBaseDispatcher* CheckDispatcher();
  void Assign(const TUsbCustomComPort& source);
  // True only during the closing stage; a port that has finished closing gives false.
  [[nodiscard]] bool Closing() const { return FPortState == psClosing; }
  [[nodiscard]] bool HasSavedTriggers() const { return FSavedTriggers.has_value(); }
  // Returns the new dispatcher by unique_ptr, so ownership moves to the caller. Test it before
  // use, because calling an empty std::function throws std::bad_function_call.
  TDispatcherFactory DispatcherFactory;  // optional

  void Loaded() override;

  // The hidden window's procedure (runs on the opening thread).
  void ComWindowProc(std::uint16_t msg, std::uint32_t wParam, std::uint32_t lParam);

 protected:
  enum TPortState { psClosed = 0, psClosing = 1, psOpen = 2 };

  // While the constructor or destructor of TUsbCustomComPort runs, a call to this or any other
  // virtual method reaches the version of this class, not that of a subclass. Subclass cleanup
  // therefore belongs in the subclass's own destructor.
  virtual std::unique_ptr<TUsbBaseDispatcher> CreateDispatcher();
  virtual void InitializePort();
  virtual void SetComWindow(bool create);
  virtual void ValidateReference();
  virtual void DoTrigger(std::uint16_t msg, std::uint16_t trigger, std::uint16_t data);
  virtual void DoTriggerAvail(std::uint16_t count);
  virtual void DoTriggerData(std::uint16_t trigger);
  virtual void DoTriggerStatus(std::uint16_t trigger);
  virtual void DoTriggerTimer(std::uint16_t trigger);
  virtual void UpdateHandlerFlags();
  virtual void DoTriggerLineError(std::uint16_t error, bool lineBreak);
  virtual void DoTriggerModemStatus();
  virtual void DoTriggerOutbuffFree();
  virtual void DoTriggerOutbuffUsed();
  virtual void DoTriggerOutSent();
  virtual void DonePort();
  virtual void InitPort();
  void PortOpen();
  void PortClose();
  void PortClosing();
  void ApplyThresholds(bool hardware);
  void ApplyHWFlow();
  void ApplySWFlow();
  void ReapplyFlow();
  // False in both psClosed and psClosing, so a setting changed during shutdown does not count as
  // applicable unless FForce is set.
  bool ShouldApply() const { return FPortState == psOpen || FForce; }
  void FinishClose();

  QString FUSBReference;
  std::int32_t FBaud = 19200;
  TParity FParity = pNone;
  std::uint16_t FDataBits = 8;
  std::uint16_t FStopBits = 1;
  std::uint16_t FInSize = 4096;
  std::uint16_t FOutSize = 4096;
  // Open() reads this flag, while Closing() and ShouldApply() read FPortState. Code that opens or
  // closes the port has to keep the two in step.
  bool FOpen = false;
  bool FDTR = true;
  bool FRTS = true;
  THWFlowOptionSet FHWFlowOptions = 0;
  TSWFlowOptions FSWFlowOptions = swfNone;
  // 17 and 19 are 0x11 and 0x13, the ASCII control characters DC1 and DC3 commonly used as XON and
  // XOFF.
  char FXOnChar = 17;
  char FXOffChar = 19;
  std::uint16_t FBufferFull = 0;
  std::uint16_t FBufferResume = 0;
  TTraceLogState FTracing = tlOff;
  std::int32_t FTraceSize = 10000;
  QString FTraceName = QStringLiteral("USB.TRC");
  TTraceLogState FLogging = tlOff;
  std::int32_t FLogSize = 10000;
  QString FLogName = QStringLiteral("USB.LOG");
  bool FUseEventWord = true;
  std::uint16_t FTriggerLength = 1;

  // The handlers start out empty, and calling an empty one throws, so each needs a test before it
  // is invoked.
  TTriggerEvent FOnTrigger;
  TTriggerAvailEvent FOnTriggerAvail;
  TTriggerHandleEvent FOnTriggerData, FOnTriggerStatus, FOnTriggerTimer;
  TTriggerLineErrorEvent FOnTriggerLineError;
  TNotifyEvent FOnTriggerModemStatus, FOnTriggerOutbuffFree, FOnTriggerOutbuffUsed,
      FOnTriggerOutSent;

  TPortState FPortState = psClosed;
  // Makes ShouldApply true whatever the port state is. It has to be cleared after use, or settings
  // would go on counting as applicable on a closed port.
  bool FForce = false;
  bool FOpenAfterLoad = false;
  bool FOpenRequested = false;
  bool FDestroying = false;
  // An empty optional means nothing was saved, which is different from a saved set that holds only
  // default values. HasSavedTriggers reports exactly this.
  std::optional<TSavedTriggers> FSavedTriggers;
  struct TCallbackRec {
    TPortCallback Callback;
    const void* Owner = nullptr;
    bool Extended = false;
  };
  std::vector<TCallbackRec> FCallbacks;
  std::unique_ptr<TComWindow> FComWindow;
  // Members are destroyed in reverse order of declaration, so a dispatcher still held at that
  // point goes before FComWindow and FCallbacks. Moving this line up would let the window
  // disappear first.
  std::unique_ptr<TUsbBaseDispatcher> FDispatcher;
};

class TUsbComPort : public TUsbCustomComPort {
 public:
  using TUsbCustomComPort::TUsbCustomComPort;
};

}  // namespace grendalux::usb
