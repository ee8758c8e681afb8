/*
 * Runs one USB serial port from settings to dispatcher and back to the program's events. SetOpen
 * builds a dispatcher through InitPort, which opens the device and then pushes the stored settings
 * into it. DonePort saves the triggers, shuts the dispatcher down and finishes at once or, while
 * its threads still run, later through a notice to the hidden window. That window hands the
 * dispatcher's notices to ComWindowProc, which calls the matching event handlers. Property setters
 * store their value and pass it on to an open port. FPortState decides which of these steps may
 * run, and FForce makes the setters act on unchanged values.
 */
#include "usb/UsbPort.h"

#include "platform/Win1252.h"
#include "usb/FtDispatcher.h"
#include "usb/UsbErrors.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <functional>
#include <mutex>

namespace grendalux::usb {

namespace {

std::mutex gHandlerLock;
// Guarded by gHandlerLock. While it is empty, HandleUsbException writes the message to stderr.
std::function<void(const std::exception&)> gExceptionHandler;

}  // namespace

void SetUsbExceptionHandler(std::function<void(const std::exception&)> handler) {
  std::lock_guard<std::mutex> g(gHandlerLock);
  gExceptionHandler = std::move(handler);
}

// Copies the handler under the lock and calls it after the lock is released. A handler may
// therefore call SetUsbExceptionHandler itself, which would deadlock on the non-recursive mutex if
// the call were made inside the block.
void HandleUsbException(const std::exception& e) {
  std::function<void(const std::exception&)> handler;
  {
    std::lock_guard<std::mutex> g(gHandlerLock);
    handler = gExceptionHandler;
  }
  if (handler)
    handler(e);
  else
    std::fprintf(stderr, "%s\n", e.what());
}

// The port's hidden window: receives trigger notices and the deferred-close notice on the
// thread that opened the port.
class TComWindow final : public TNoticeWindow {
 public:
  explicit TComWindow(TUsbCustomComPort* port) : FPort(port) {}
  void HandleNotice(std::uint16_t msg, std::uint32_t wParam, std::uint32_t lParam) override {
    // FPort is null after Detach, so notices still queued for a window that is waiting to be
    // deleted are dropped here.
    if (FPort) FPort->ComWindowProc(msg, wParam, lParam);
  }
  // The window outlives its port briefly (it is deleted later, from the event loop).
  void Detach() { FPort = nullptr; }
  // Queues the notice even when called on the window's own thread, so HandleNotice runs from the
  // event loop and not inside the caller. The window is the context object, so Qt discards the
  // call if the window is deleted first.
  void Post(std::uint16_t msg, std::uint32_t wParam, std::uint32_t lParam) {
    QMetaObject::invokeMethod(
        this, [this, msg, wParam, lParam] { HandleNotice(msg, wParam, lParam); },
        Qt::QueuedConnection);
  }

 private:
  TUsbCustomComPort* FPort;
};

TUsbCustomComPort::TUsbCustomComPort(QObject* owner) : TUsbBaseComponent(owner) {}

TUsbCustomComPort::~TUsbCustomComPort() {
  // From here on DeregisterPortCallback does nothing, so a callback that deregisters its owner
  // during the close below cannot erase from the list while it is being walked.
  FDestroying = true;
  // An exception leaving a destructor would end the program, so a failed close is reported through
  // the handler instead.
  try {
    if (FPortState == psOpen) DonePort();
  } catch (const std::exception& e) {
    HandleUsbException(e);
  }
  if (FDispatcher) {
    // A close was left pending on a notice: wait for the threads here (they end on their own,
    // every wait of theirs being bounded), then finish it.
    // Handling events may finish the close itself (the window's close-pending notice).
    while (FDispatcher && FDispatcher->ThreadsRunning()) {
      ProcessThreadEvents();
      QThread::msleep(1);
    }
    // Tested again because the event handling in the loop may have run FinishClose already, which
    // resets FDispatcher.
    if (FDispatcher) FinishClose();
  }
  FCallbacks.clear();
  FSavedTriggers.reset();
}

// ---------------------------------------------------------------- open and close

std::unique_ptr<TUsbBaseDispatcher> TUsbCustomComPort::CreateDispatcher() {
  if (DispatcherFactory) return DispatcherFactory(this);
  return std::make_unique<TUsbWin32Dispatcher>(this);
}

void TUsbCustomComPort::ValidateReference() {
  // A reference of nothing but white space counts as no port selected.
  if (FUSBReference.trimmed().isEmpty()) CheckException(ecNoPortSelected);
}

void TUsbCustomComPort::InitializePort() {
  // The bits tell the dispatcher the initial line states and which lines take part in flow
  // control. With FDTR and FRTS set and hwfUseRTS chosen, the value is 0x01 | 0x02 | 0x20 = 0x23.
  std::uint8_t options = 0;
  if (FDTR) options |= 0x01;
  if (FRTS) options |= 0x02;
  if (FHWFlowOptions & HWBit(hwfUseDTR)) options |= 0x10;
  if (FHWFlowOptions & HWBit(hwfUseRTS)) options |= 0x20;
  int r = FDispatcher->InitPort(ToAnsi(FUSBReference).toStdString(),
                                USBRefType == usbSerialNumber ? 1 : 2, USBDivisor, FBaud, FParity,
                                FDataBits, FStopBits, FInSize, FOutSize, options);
  // Translates three dispatcher results into the port's own error codes; any other result goes to
  // CheckException unchanged.
  if (r == -5)
    r = ecAlreadyOpen;
  else if (r == -2 || r == -3)
    r = ecBadId;
  CheckException(r);
}

// Opens the device, then replays the stored settings through their own setters. If a step up to
// the restoring of the triggers throws, the port is put back to closed and the exception goes on
// to the caller.
void TUsbCustomComPort::InitPort() {
  ValidateReference();
  FDispatcher = CreateDispatcher();
  try {
    InitializePort();
    // Must come before the setters: UpdateHandlerFlags returns early in any other state, and
    // ChangeRecorder would only remember a trace or log instead of starting it.
    FPortState = psOpen;
    UpdateHandlerFlags();
    // Each setter below receives the value its field already holds and would return early as
    // unchanged. The flag makes them send it to the new dispatcher.
    FForce = true;
    SetTracing(FTracing);
    SetLogging(FLogging);
    SetHWFlowOptions(FHWFlowOptions);
    SetSWFlowOptions(FSWFlowOptions);
    SetXOnChar(FXOnChar);
    SetXOffChar(FXOffChar);
    SetTriggerLength(FTriggerLength);
    SetDTR(FDTR);
    SetRTS(FRTS);
    SetUseEventWord(FUseEventWord);
    FForce = false;
    FOpen = true;
    SetComWindow(true);
    // Triggers kept by the last DonePort, or taken over by Assign, go into the new dispatcher once
    // and are then forgotten here.
    if (FSavedTriggers) {
      FDispatcher->RestoreTriggers(*FSavedTriggers);
      FSavedTriggers.reset();
    }
  } catch (...) {
    // Left set, the flag would make later setter calls act on unchanged values.
    FForce = false;
    FOpen = false;
    FPortState = psClosed;
    // The window goes before the dispatcher, because SetComWindow deregisters it from the
    // dispatcher.
    if (FComWindow) SetComWindow(false);
    // The failure may have come before or after the device was opened, so the dispatcher is shut
    // down only if it holds a handle or has running threads.
    if (FDispatcher->Handle() != kInvalidFtHandle || FDispatcher->ThreadsRunning())
      FDispatcher->DonePort();
    FDispatcher.reset();
    throw;
  }
  PortOpen();
}

// Closes in a fixed order: recorders dumped, callbacks warned, triggers saved, dispatcher stopped.
// The dispatcher object itself is freed by FinishClose, which may run only later.
void TUsbCustomComPort::DonePort() {
  if (FPortState != psOpen) return;
  // Any active trace or log goes to its file; a file error must not keep the port open.
  try {
    // Done while the state is still psOpen. ChangeRecorder treats any other state as a closed port
    // and would turn the trace off without writing its file.
    SetTracing(tlDump);
  } catch (const std::exception& e) {
    HandleUsbException(e);
  }
  try {
    SetLogging(tlDump);
  } catch (const std::exception& e) {
    HandleUsbException(e);
  }
  FPortState = psClosing;
  PortClosing();
  // Taken before the dispatcher shuts down, so that the next InitPort can restore the triggers and
  // handles survive a close and reopen.
  TSavedTriggers saved;
  FDispatcher->SaveTriggers(saved);
  FSavedTriggers = std::move(saved);
  FDispatcher->DonePort();
  // The dispatcher's threads have not ended yet, so the close is completed from ComWindowProc. The
  // dispatcher's index travels in the high word: index 3 is sent as 0x00030000 and read back there
  // by a shift of 16.
  if (FDispatcher->ClosePending() && FComWindow) {
    FComWindow->Post(kNoticeClosePending, 0,
                     static_cast<std::uint32_t>(FDispatcher->Index()) << 16);
  } else {
    FinishClose();
  }
  // Also runs while the close is pending, so callbacks and OnPortClose can see the port still in
  // psClosing and its dispatcher not yet freed.
  PortClose();
}

void TUsbCustomComPort::FinishClose() {
  // Comes first because the window must be deregistered while the dispatcher still exists.
  SetComWindow(false);
  FDispatcher.reset();
  FPortState = psClosed;
  FOpen = false;
}

void TUsbCustomComPort::SetComWindow(bool create) {
  if (create) {
    // An existing window is kept, so a repeated call does not register a second one.
    if (FComWindow) return;
    FComWindow = std::make_unique<TComWindow>(this);
    if (FDispatcher) FDispatcher->RegisterWindowHandler(FComWindow.get());
  } else if (FComWindow) {
    if (FDispatcher) FDispatcher->DeregisterWindowHandler(FComWindow.get());
    // Not deleted here: this may run inside one of the window's own notices.
    TComWindow* window = FComWindow.release();
    // Events already queued for the window may be delivered before it is deleted; without this
    // they would reach the port.
    window->Detach();
    window->deleteLater();
  }
}

// Opens or closes, or remembers the wish when that is not possible yet. During loading it only
// stores the value for Loaded. An open during psClosing is kept in FOpenRequested and carried out
// when the close finishes, and a later SetOpen(false) withdraws it.
void TUsbCustomComPort::SetOpen(bool v) {
  if (FLoading) {
    FOpenAfterLoad = v;
    FOpen = v;
    return;
  }
  if (v) {
    if (FPortState == psClosing) {
      FOpenRequested = true;
      return;
    }
    if (FPortState == psOpen) return;
    InitPort();
  } else {
    FOpenRequested = false;
    if (FPortState == psOpen) DonePort();
  }
}

void TUsbCustomComPort::Loaded() {
  TUsbBaseComponent::Loaded();
  if (!FOpenAfterLoad) return;
  FOpenAfterLoad = false;
  // SetOpen set this during loading although no port was open; InitPort sets it again on success.
  FOpen = false;
  try {
    SetOpen(true);
  } catch (const std::exception& e) {
    FOpen = false;
    // A port that cannot be opened is reported and left closed, so the failure does not interrupt
    // the loading.
    HandleUsbException(e);
  }
}

// Calls the callbacks from the last registered to the first, then the event. Extended records
// receive a kPort code, the others plain 1 for open and 0 for closed.
void TUsbCustomComPort::PortOpen() {
  for (auto it = FCallbacks.rbegin(); it != FCallbacks.rend(); ++it) {
    if (it->Extended)
      it->Callback(this, kPortOpened);
    else
      it->Callback(this, 1);
  }
  if (OnPortOpen) OnPortOpen(this);
}

void TUsbCustomComPort::PortClose() {
  for (auto it = FCallbacks.rbegin(); it != FCallbacks.rend(); ++it) {
    if (it->Extended)
      it->Callback(this, kPortClosed);
    else
      it->Callback(this, 0);
  }
  if (OnPortClose) OnPortClose(this);
}

void TUsbCustomComPort::PortClosing() {
  // Only extended records are told, since the plain form knows just open and closed.
  for (auto it = FCallbacks.rbegin(); it != FCallbacks.rend(); ++it)
    if (it->Extended) it->Callback(this, kPortClosing);
}

// Returns the record's position at this moment, so with two records present the result is 2.
// Removing an earlier record shifts the positions; deregistering goes by owner, not by this
// number.
int TUsbCustomComPort::RegisterPortCallback(TPortCallback callback, const void* owner) {
  FCallbacks.push_back({std::move(callback), owner, true});
  return static_cast<int>(FCallbacks.size()) - 1;
}

// Removes every record of the owner, and does nothing if it has none.
void TUsbCustomComPort::DeregisterPortCallback(const void* owner) {
  if (FDestroying) return;
  std::erase_if(FCallbacks, [owner](const TCallbackRec& r) { return r.Owner == owner; });
}

// Returns the dispatcher, first trying to open a closed port if AutoOpen is set. The result is
// null while loading, when AutoOpen is off or when the open fails, so a caller must test it or use
// CheckDispatcher.
TUsbBaseDispatcher* TUsbCustomComPort::ValidDispatcher() {
  if (!FDispatcher && !FLoading && FPortState == psClosed && AutoOpen) {
    try {
      SetOpen(true);
    } catch (const std::exception&) {
      return nullptr;  // the caller reports the port as not open
    }
  }
  return FDispatcher.get();
}

TUsbBaseDispatcher* TUsbCustomComPort::CheckDispatcher() {
  TUsbBaseDispatcher* d = ValidDispatcher();
  if (!d) CheckException(ecCommNotOpen);
  return d;
}

// ---------------------------------------------------------------- the hidden window

void TUsbCustomComPort::ComWindowProc(std::uint16_t msg, std::uint32_t wParam,
                                      std::uint32_t lParam) {
  // The high word of lParam names the sending dispatcher. A notice whose dispatcher is gone or
  // belongs to another port is ignored.
  TUsbBaseDispatcher* d = DispatcherAt(static_cast<int>(lParam >> 16));
  if (!d || d->Port() != this) return;
  try {
    switch (msg) {
      case kNoticeAvail:
      case kNoticeData:
      case kNoticeTimer:
      case kNoticeStatus: {
        DoTrigger(msg, static_cast<std::uint16_t>(wParam),
                  static_cast<std::uint16_t>(msg == kNoticeAvail ? wParam : (lParam & 0xFFFF)));
        // For kNoticeAvail this is the number of bytes available, not a trigger handle, which is
        // why DoTrigger above gets the same value as its data.
        const auto handle = static_cast<std::uint16_t>(wParam);
        if (msg == kNoticeAvail) {
          DoTriggerAvail(handle);
        } else if (msg == kNoticeData) {
          DoTriggerData(handle);
        } else if (msg == kNoticeTimer) {
          DoTriggerTimer(handle);
        } else {
          DoTriggerStatus(handle);
          // The low three bits of a status handle give its kind. A handle of 10 gives 10 & 7 = 2,
          // a line error.
          switch (handle & 7) {
            case 1:
              DoTriggerModemStatus();
              break;
            case 2: {
              // Read into a local so that LineError runs before LineBreak; C++ does not fix the
              // order in which call arguments are evaluated.
              const std::uint16_t error = d->LineError();
              DoTriggerLineError(error, d->LineBreak());
              break;
            }
            case 3:
              DoTriggerOutbuffFree();
              break;
            case 4:
              DoTriggerOutbuffUsed();
              break;
            case 5:
              DoTriggerOutSent();
              break;
            default:
              break;
          }
        }
        break;
      }
      case kNoticeClosePending:
        if (d->ThreadsRunning()) {
          // Posts the notice to itself again instead of waiting, so the thread goes on handling
          // other events until the dispatcher's threads have ended.
          FComWindow->Post(msg, wParam, lParam);
          return;
        }
        // Frees the dispatcher, so d must not be used after this. The window is detached too, and
        // InitPort below creates a new one.
        FinishClose();
        if (FOpenRequested) {
          FOpenRequested = false;
          InitPort();
        }
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    // Only the main thread passes the error to the handler; on another thread it ends here, since
    // it must not escape into the event loop.
    if (QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
      HandleUsbException(e);
  }
}

// ---------------------------------------------------------------- triggers

std::uint16_t TUsbCustomComPort::AddTimerTrigger() {
  // While closing, no trigger is added and the caller gets 0. On a closed port CheckDispatcher may
  // open the port first if AutoOpen is set.
  if (FPortState == psClosing) return 0;
  const int r = CheckException(CheckDispatcher()->AddTimerTrigger());
  return static_cast<std::uint16_t>(r);
}

void TUsbCustomComPort::SetTimerTrigger(std::uint16_t handle, std::uint32_t ticks, bool activate) {
  if (FPortState == psClosing) return;
  CheckException(CheckDispatcher()->SetTimerTrigger(handle, ticks, activate));
}

void TUsbCustomComPort::RemoveAllTriggers() {
  if (FPortState != psOpen) return;  // triggers saved at the last close survive
  FDispatcher->RemoveAllTriggers();
  FTriggerLength = 0;
}

void TUsbCustomComPort::SetTriggerLength(std::uint16_t v) {
  if (v == FTriggerLength && !FForce) return;
  FTriggerLength = v;
  if (ShouldApply() && FDispatcher) FDispatcher->SetAvailTrigger(v);
}

void TUsbCustomComPort::UpdateHandlerFlags() {
  if (FPortState != psOpen || !FDispatcher) return;
  // One handler is enough to report 1; with none the dispatcher is told 2. InitPort and every
  // event setter call this, so the dispatcher's flag follows the handlers.
  const bool wants = FOnTrigger || FOnTriggerAvail || FOnTriggerData || FOnTriggerStatus ||
                     FOnTriggerTimer || FOnTriggerLineError || FOnTriggerModemStatus ||
                     FOnTriggerOutbuffFree || FOnTriggerOutbuffUsed || FOnTriggerOutSent;
  FDispatcher->UpdateHandlerFlags(wants ? 1 : 2);
}

// NOLINTBEGIN(bugprone-macro-parentheses): names and types cannot be parenthesised
#define GRENDALUX_SET_EVENT(Setter, Field, Type) \
  void TUsbCustomComPort::Setter(Type e) {       \
    Field = std::move(e);                        \
    UpdateHandlerFlags();                        \
  }
// NOLINTEND(bugprone-macro-parentheses)
GRENDALUX_SET_EVENT(SetOnTrigger, FOnTrigger, TTriggerEvent)
GRENDALUX_SET_EVENT(SetOnTriggerAvail, FOnTriggerAvail, TTriggerAvailEvent)
GRENDALUX_SET_EVENT(SetOnTriggerData, FOnTriggerData, TTriggerHandleEvent)
GRENDALUX_SET_EVENT(SetOnTriggerStatus, FOnTriggerStatus, TTriggerHandleEvent)
GRENDALUX_SET_EVENT(SetOnTriggerTimer, FOnTriggerTimer, TTriggerHandleEvent)
GRENDALUX_SET_EVENT(SetOnTriggerLineError, FOnTriggerLineError, TTriggerLineErrorEvent)
GRENDALUX_SET_EVENT(SetOnTriggerModemStatus, FOnTriggerModemStatus, TNotifyEvent)
GRENDALUX_SET_EVENT(SetOnTriggerOutbuffFree, FOnTriggerOutbuffFree, TNotifyEvent)
GRENDALUX_SET_EVENT(SetOnTriggerOutbuffUsed, FOnTriggerOutbuffUsed, TNotifyEvent)
GRENDALUX_SET_EVENT(SetOnTriggerOutSent, FOnTriggerOutSent, TNotifyEvent)
#undef GRENDALUX_SET_EVENT

void TUsbCustomComPort::DoTrigger(std::uint16_t msg, std::uint16_t trigger, std::uint16_t data) {
  // Calling an empty std::function throws, so this and the methods below test for a handler first.
  if (FOnTrigger) FOnTrigger(this, msg, trigger, data);
}
void TUsbCustomComPort::DoTriggerAvail(std::uint16_t count) {
  if (FOnTriggerAvail) FOnTriggerAvail(this, count);
}
void TUsbCustomComPort::DoTriggerData(std::uint16_t trigger) {
  if (FOnTriggerData) FOnTriggerData(this, trigger);
}
void TUsbCustomComPort::DoTriggerStatus(std::uint16_t trigger) {
  if (FOnTriggerStatus) FOnTriggerStatus(this, trigger);
}
void TUsbCustomComPort::DoTriggerTimer(std::uint16_t trigger) {
  if (FOnTriggerTimer) FOnTriggerTimer(this, trigger);
}
void TUsbCustomComPort::DoTriggerLineError(std::uint16_t error, bool lineBreak) {
  if (FOnTriggerLineError) FOnTriggerLineError(this, error, lineBreak);
}
void TUsbCustomComPort::DoTriggerModemStatus() {
  if (FOnTriggerModemStatus) FOnTriggerModemStatus(this);
}
void TUsbCustomComPort::DoTriggerOutbuffFree() {
  if (FOnTriggerOutbuffFree) FOnTriggerOutbuffFree(this);
}
void TUsbCustomComPort::DoTriggerOutbuffUsed() {
  if (FOnTriggerOutbuffUsed) FOnTriggerOutbuffUsed(this);
}
void TUsbCustomComPort::DoTriggerOutSent() {
  if (FOnTriggerOutSent) FOnTriggerOutSent(this);
}

// ---------------------------------------------------------------- data

void TUsbCustomComPort::PutString(const QString& text) { PutBytes(ToAnsi(text)); }

void TUsbCustomComPort::PutBytes(const QByteArray& bytes) {
  // Nothing is sent and no error raised for empty data or during a close. Returning before
  // CheckDispatcher also means that an empty write does not open the port.
  if (FPortState == psClosing || bytes.isEmpty()) return;
  TUsbBaseDispatcher* d = CheckDispatcher();
  CheckException(d->PutBlock(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// ---------------------------------------------------------------- properties

void TUsbCustomComPort::SetUSBReference(const QString& v) {
  // Changing the reference of an open port closes it and opens the new one. If the close stays
  // pending, SetOpen only records the request and the reopening follows from the window's notice.
  if (v == FUSBReference && !FForce) return;
  if (FPortState != psOpen) {
    FUSBReference = v;
    return;
  }
  // DonePort dumps both recorders and leaves their states at tlOff. The former states are put back
  // below, so a trace that was on starts again with the reopened port.
  const TTraceLogState tracing = FTracing, logging = FLogging;
  DonePort();  // saves the triggers
  FUSBReference = v;
  FTracing = tracing;
  FLogging = logging;
  SetOpen(true);  // restores them
}

void TUsbCustomComPort::SetBaud(std::int32_t v) {
  if (v == FBaud && !FForce) return;
  // The field is set before the line is changed and keeps the new value even if SetLine fails. The
  // dispatcher takes all four line parameters together, so this and the next three setters send
  // the full set.
  FBaud = v;
  if (ShouldApply() && FDispatcher)
    CheckException(FDispatcher->SetLine(FBaud, FParity, FDataBits, FStopBits));
}

void TUsbCustomComPort::SetParity(TParity v) {
  if (v == FParity && !FForce) return;
  FParity = v;
  if (ShouldApply() && FDispatcher)
    CheckException(FDispatcher->SetLine(FBaud, FParity, FDataBits, FStopBits));
}

void TUsbCustomComPort::SetDataBits(std::uint16_t v) {
  if (v == FDataBits && !FForce) return;
  FDataBits = v;
  if (ShouldApply() && FDispatcher)
    CheckException(FDispatcher->SetLine(FBaud, FParity, FDataBits, FStopBits));
}

void TUsbCustomComPort::SetStopBits(std::uint16_t v) {
  if (v == FStopBits && !FForce) return;
  FStopBits = v;
  if (ShouldApply() && FDispatcher)
    CheckException(FDispatcher->SetLine(FBaud, FParity, FDataBits, FStopBits));
}

void TUsbCustomComPort::SetInSize(std::uint16_t v) {
  if (v == FInSize && !FForce) return;
  FInSize = v;
  if (ShouldApply() && FDispatcher) (void)FDispatcher;  // the device keeps its own buffers
}

void TUsbCustomComPort::SetOutSize(std::uint16_t v) {
  if (v == FOutSize && !FForce) return;
  FOutSize = v;  // the output ring keeps the size it was opened with
}

void TUsbCustomComPort::SetDTR(bool v) {
  if (v == FDTR && !FForce) return;
  if (ShouldApply() && FDispatcher) {
    const int r = CheckException(FDispatcher->SetDTR(v));
    // On an open port the field follows the line only after the dispatcher has returned 0; on a
    // closed port the value is just stored for InitPort.
    if (r == 0) FDTR = v;
    return;
  }
  FDTR = v;
}

void TUsbCustomComPort::SetRTS(bool v) {
  if (v == FRTS && !FForce) return;
  if (ShouldApply() && FDispatcher) {
    const int r = CheckException(FDispatcher->SetRTS(v));
    if (r == 0) FRTS = v;
    return;
  }
  FRTS = v;
}

// Fills in marks that are zero or out of range and leaves valid ones alone. With FInSize 4096
// hardware flow gets 3686 and 409, software flow 3072 and 1024. InitPort applies hardware flow
// first, so with both in use the hardware marks stay.
void TUsbCustomComPort::ApplyThresholds(bool hardware) {
  const double full = hardware ? 0.9 : 0.75;
  const double resume = hardware ? 0.1 : 0.25;
  if (FBufferFull == 0 || FBufferFull > FInSize)
    FBufferFull = static_cast<std::uint16_t>(FInSize * full);
  if (FBufferResume == 0 || FBufferResume > FBufferFull)
    FBufferResume = static_cast<std::uint16_t>(FInSize * resume);
}

void TUsbCustomComPort::ApplyHWFlow() {
  if (!(ShouldApply() && FDispatcher)) return;
  if (FHWFlowOptions != 0) ApplyThresholds(true);
  // Using RTS and requiring CTS gives 2 | 8 = 10. With no option set the mask is 0 and is still
  // sent, so that options set earlier are replaced.
  int mask = 0;
  if (FHWFlowOptions & HWBit(hwfUseDTR)) mask |= 1;
  if (FHWFlowOptions & HWBit(hwfUseRTS)) mask |= 2;
  if (FHWFlowOptions & HWBit(hwfRequireDSR)) mask |= 4;
  if (FHWFlowOptions & HWBit(hwfRequireCTS)) mask |= 8;
  CheckException(FDispatcher->SetHWFlowControl(FBufferFull, FBufferResume, mask));
}

void TUsbCustomComPort::ApplySWFlow() {
  if (!(ShouldApply() && FDispatcher)) return;
  if (FSWFlowOptions == swfNone) {
    CheckException(FDispatcher->ClearSWFlowControl());
    return;
  }
  ApplyThresholds(false);
  // Bit 1 stands for transmit and bit 2 for receive; any remaining option gets both, 3.
  const int mask = FSWFlowOptions == swfReceive ? 2 : FSWFlowOptions == swfTransmit ? 1 : 3;
  CheckException(FDispatcher->SetSWFlowControl(FBufferFull, FBufferResume, mask));
}

void TUsbCustomComPort::SetHWFlowOptions(THWFlowOptionSet v) {
  if (v == FHWFlowOptions && !FForce) return;
  FHWFlowOptions = v;
  ApplyHWFlow();
}

void TUsbCustomComPort::SetSWFlowOptions(TSWFlowOptions v) {
  if (v == FSWFlowOptions && !FForce) return;
  FSWFlowOptions = v;
  ApplySWFlow();
}

void TUsbCustomComPort::SetXOnChar(char v) {
  if (v == FXOnChar && !FForce) return;
  FXOnChar = v;
  if (ShouldApply() && FDispatcher) CheckException(FDispatcher->SetFlowChars(FXOnChar, FXOffChar));
}

void TUsbCustomComPort::SetXOffChar(char v) {
  if (v == FXOffChar && !FForce) return;
  FXOffChar = v;
  if (ShouldApply() && FDispatcher) CheckException(FDispatcher->SetFlowChars(FXOnChar, FXOffChar));
}

// The flow settings sent again whether or not they changed: the buffer marks are part of them.
void TUsbCustomComPort::ReapplyFlow() {
  // The former value is restored on both ways out; if the flag stayed true, setters would no
  // longer skip unchanged values.
  const bool force = FForce;
  FForce = true;
  try {
    ApplyHWFlow();
    ApplySWFlow();
  } catch (...) {
    FForce = force;
    throw;
  }
  FForce = force;
}

void TUsbCustomComPort::SetBufferFull(std::uint16_t v) {
  if (v == FBufferFull && !FForce) return;
  // A mark above the input size becomes 90 percent of it: with FInSize 4096, 5000 turns into 3686.
  // Zero is kept and lets ApplyThresholds choose once flow control is applied.
  FBufferFull = v > FInSize ? static_cast<std::uint16_t>(FInSize * 0.9) : v;
  ReapplyFlow();
}

void TUsbCustomComPort::SetBufferResume(std::uint16_t v) {
  if (v == FBufferResume && !FForce) return;
  // A mark above the full mark becomes a tenth of it: with FBufferFull 3000, 3500 turns into 300.
  // Set the full mark first, since this limit depends on it.
  FBufferResume = v > FBufferFull ? static_cast<std::uint16_t>(FBufferFull * 0.1) : v;
  ReapplyFlow();
}

void TUsbCustomComPort::SetUseEventWord(bool v) {
  if (v == FUseEventWord && !FForce) return;
  FUseEventWord = v;
  if (ShouldApply() && FDispatcher) FDispatcher->SetOption(0x10, v);
}

// ---------------------------------------------------------------- trace and log

namespace {

// What a trace or a log does in the dispatcher.
struct TRecorderOps {
  std::function<void()> Start;
  // True pauses, false resumes.
  std::function<void(bool)> Pause;
  std::function<void()> Clear;
  std::function<void(bool append)> Dump;  // writes the file and frees the recorder
  std::function<void()> Free;
};

// The common life of the trace and the log: on an open port started, paused and resumed,
// cleared, dumped to their file (ending them) or freed; a closed port only remembers whether
// to start them when it opens. force applies v even when it is the state already.
void ChangeRecorder(TTraceLogState& state, TTraceLogState v, bool force, bool open,
                    const TRecorderOps& ops) {
  if (v == state && !force) return;
  if (!open) {
    // Only tlOn is remembered for the next open; pause, clear and dump have nothing to act on and
    // count as off.
    state = (v == tlOn) ? tlOn : tlOff;
    return;
  }
  const bool active = state == tlOn || state == tlPause;
  switch (v) {
    case tlOff:
      if (active) ops.Free();
      state = tlOff;
      break;
    case tlOn:
      // A paused recorder resumes and keeps its entries. In any other state a new one is started,
      // including a forced tlOn over tlOn, which is how InitPort starts a remembered trace.
      if (state == tlPause)
        ops.Pause(false);
      else
        ops.Start();
      state = tlOn;
      break;
    case tlDump:
    case tlAppend:
      if (active) {
        // Set before the dump, so the state is off even if writing the file throws.
        state = tlOff;
        ops.Dump(v == tlAppend);
      }
      state = tlOff;
      break;
    case tlClear:
      // Clearing leaves the state alone: a running recorder goes on running and a paused one stays
      // paused.
      if (active) ops.Clear();
      break;
    case tlPause:
      if (state == tlOn) {
        ops.Pause(true);
        state = tlPause;
      }
      break;
  }
}

}  // namespace

void TUsbCustomComPort::SetTracing(TTraceLogState v) {
  TUsbBaseDispatcher* d = FDispatcher.get();
  // The lambdas hold the raw dispatcher pointer, which may be null. ChangeRecorder calls them only
  // when the port is open and d is set, and does not keep them.
  ChangeRecorder(FTracing, v, FForce, FPortState == psOpen && d,
                 {[this, d] { d->StartTrace(FTraceSize); }, [d](bool on) { d->PauseTrace(on); },
                  [d] { d->ClearTrace(); },
                  [this, d](bool append) {
                    CheckException(d->DumpTrace(ToAnsi(FTraceName).toStdString(), append, TraceHex,
                                                TraceAllHex));
                  },
                  [d] { d->FreeTrace(); }});
}

void TUsbCustomComPort::SetLogging(TTraceLogState v) {
  TUsbBaseDispatcher* d = FDispatcher.get();
  ChangeRecorder(
      FLogging, v, FForce, FPortState == psOpen && d,
      {[this, d] { d->StartLog(FLogSize); }, [d](bool on) { d->PauseLog(on); },
       [d] { d->ClearLog(); },
       [this, d](bool append) {
         CheckException(d->DumpLog(ToAnsi(FLogName).toStdString(), append, LogHex, LogAllHex));
       },
       [d] { d->FreeLog(); }});
}

void TUsbCustomComPort::SetTraceSize(std::int32_t v) {
  if (v > kMaxTraceSize) v = kMaxTraceSize;
  if (v == FTraceSize) return;
  FTraceSize = v;
  // The size is handed over only at StartTrace, so a running trace is freed and started anew. Its
  // entries so far are dropped, not dumped. Setting tlOff in between keeps SetTracing from
  // returning early because the state is unchanged.
  if (FPortState == psOpen && (FTracing == tlOn || FTracing == tlPause)) {
    const TTraceLogState former = FTracing;
    FDispatcher->FreeTrace();
    FTracing = tlOff;
    SetTracing(former);
  }
}

void TUsbCustomComPort::SetLogSize(std::int32_t v) {
  if (v > kMaxLogSize) v = kMaxLogSize;
  if (v == FLogSize) return;
  FLogSize = v;
  // Works as in SetTraceSize: a running log loses its entries and starts again with the new size.
  if (FPortState == psOpen && (FLogging == tlOn || FLogging == tlPause)) {
    const TTraceLogState former = FLogging;
    FDispatcher->FreeLog();
    FLogging = tlOff;
    SetLogging(former);
  }
}

// ---------------------------------------------------------------- Assign

void TUsbCustomComPort::Assign(const TUsbCustomComPort& s) {
  if (&s == this) return;
  // The port is closed first, so the fields can be copied directly without their setters; the next
  // InitPort sends them to the dispatcher.
  SetOpen(false);
  FUSBReference = s.FUSBReference;
  USBRefType = s.USBRefType;
  USBDivisor = s.USBDivisor;
  FBaud = s.FBaud;
  FParity = s.FParity;
  FDataBits = s.FDataBits;
  FStopBits = s.FStopBits;
  FInSize = s.FInSize;
  FOutSize = s.FOutSize;
  AutoOpen = s.AutoOpen;
  FDTR = s.FDTR;
  FRTS = s.FRTS;
  FHWFlowOptions = s.FHWFlowOptions;
  FSWFlowOptions = s.FSWFlowOptions;
  FXOnChar = s.FXOnChar;
  FXOffChar = s.FXOffChar;
  FBufferFull = s.FBufferFull;
  FBufferResume = s.FBufferResume;
  FTracing = s.FTracing;
  FTraceSize = s.FTraceSize;
  FTraceName = s.FTraceName;
  TraceHex = s.TraceHex;
  TraceAllHex = s.TraceAllHex;
  FLogging = s.FLogging;
  FLogSize = s.FLogSize;
  FLogName = s.FLogName;
  LogHex = s.LogHex;
  LogAllHex = s.LogAllHex;
  UseMSRShadow = s.UseMSRShadow;
  FUseEventWord = s.FUseEventWord;
  CommNotificationLevel = s.CommNotificationLevel;
  Tag = s.Tag;
  FTriggerLength = s.FTriggerLength;
  FCallbacks = s.FCallbacks;
  OnPortOpen = s.OnPortOpen;
  OnPortClose = s.OnPortClose;
  FOnTrigger = s.FOnTrigger;
  FOnTriggerAvail = s.FOnTriggerAvail;
  FOnTriggerData = s.FOnTriggerData;
  FOnTriggerStatus = s.FOnTriggerStatus;
  FOnTriggerTimer = s.FOnTriggerTimer;
  FOnTriggerLineError = s.FOnTriggerLineError;
  FOnTriggerModemStatus = s.FOnTriggerModemStatus;
  FOnTriggerOutbuffFree = s.FOnTriggerOutbuffFree;
  FOnTriggerOutbuffUsed = s.FOnTriggerOutbuffUsed;
  FOnTriggerOutSent = s.FOnTriggerOutSent;
  FOpen = false;
  // An open source also passes on its present triggers, which this port restores when it is
  // opened. With a closed source the triggers already saved here stay as they are.
  if (s.FPortState == psOpen && s.FDispatcher) {
    TSavedTriggers saved;
    s.FDispatcher->SaveTriggers(saved);
    FSavedTriggers = std::move(saved);
  }
}

}  // namespace grendalux::usb
