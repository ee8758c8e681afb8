/*
 * Runs one port from opening to closing, with the device calls left to virtual methods. InitPort
 * opens and configures the device, then starts three threads: one waits for device events, one
 * moves received bytes into FRing and runs the triggers, and one empties the output ring that
 * PutBlock fills. DonePort closes the device and stops the threads, or leaves the stop to the
 * dispatch thread while a dispatch is running. FRingLock guards the receive ring, FOutLock the
 * output ring and FStateLock the settings, line status and trace.
 */
#include "usb/PortDispatcher.h"

#include "core/PacketMatcher.h"
#include "usb/UsbErrors.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace grendalux::usb {

namespace {

// Guards gDispatchers. A dispatcher's FIndex is its slot there, so a freed slot is set to null
// instead of being erased.
std::mutex gListLock;
std::vector<TUsbBaseDispatcher*> gDispatchers;

// Waits until `alive` clears, handling the thread's queued calls meanwhile (a notice may be
// waiting for this thread). timeoutMs < 0 waits without limit.
bool WaitThreadEnd(const std::atomic<bool>& alive, int timeoutMs) {
  // With a negative timeout the deadline lies in the past, but the loop then does not look at it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (alive.load()) {
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    ProcessThreadEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Joins only a thread that has cleared its flag, so the join is short. A thread cannot join
// itself; one left over is joined by the next StartDispatcher or by the destructor.
void JoinIfEnded(std::thread& t, const std::atomic<bool>& alive) {
  if (t.joinable() && t.get_id() != std::this_thread::get_id() && !alive.load()) t.join();
}

}  // namespace

// Gives nullptr for an index out of range and also for a freed slot.
TUsbBaseDispatcher* DispatcherAt(int index) {
  std::lock_guard<std::mutex> g(gListLock);
  if (index < 0 || index >= static_cast<int>(gDispatchers.size())) return nullptr;
  return gDispatchers[static_cast<std::size_t>(index)];
}

TUsbBaseDispatcher::TUsbBaseDispatcher(TUsbCustomComPort* port) : FPort(port) {
  std::lock_guard<std::mutex> g(gListLock);
  // The first freed slot is used again: with slots A, null, C the new dispatcher gets index 1.
  auto it = std::find(gDispatchers.begin(), gDispatchers.end(), nullptr);
  if (it != gDispatchers.end()) {
    *it = this;
    FIndex = static_cast<int>(it - gDispatchers.begin());
  } else {
    FIndex = static_cast<int>(gDispatchers.size());
    gDispatchers.push_back(this);
  }
  FWindows.reserve(4);
  FMethods.reserve(4);
  FTimers.reserve(16);
}

TUsbBaseDispatcher::~TUsbBaseDispatcher() {
  // Threads have normally ended by now (DonePort); make sure before the object goes.
  if (FComAlive.load() || FDispAlive.load() || FOutAlive.load()) {
    try {
      StopDispatcher();
    } catch (...) {
    }
  }
  // StopDispatcher gives up on the dispatch thread after two limited waits. Here the wait has no
  // limit, because destroying a thread object that is still joinable ends the program.
  WaitThreadEnd(FDispAlive, -1);
  for (std::thread* t : {&FComThread, &FDispThread, &FOutThread})
    if (t->joinable()) t->join();
  std::lock_guard<std::mutex> g(gListLock);
  // Only null slots at the end are then removed, so the others keep their index: A, null, C
  // without C shrinks to A.
  if (FIndex >= 0 && FIndex < static_cast<int>(gDispatchers.size()))
    gDispatchers[static_cast<std::size_t>(FIndex)] = nullptr;
  while (!gDispatchers.empty() && gDispatchers.back() == nullptr) gDispatchers.pop_back();
}

std::uint32_t TUsbBaseDispatcher::LogTime() const { return MsClock() - FOpenTime; }

// ---------------------------------------------------------------- open and close

int TUsbBaseDispatcher::InitPort(const std::string& reference, int openMode, std::uint8_t divisor,
                                 std::int32_t baud, int parity, int dataBits, int stopBits,
                                 int inSize, int outSize, std::uint8_t options) {
  {
    std::lock_guard<std::recursive_mutex> g(FRingLock);
    FRing.Clear();
  }
  FInDispatch = false;
  FClosePending = false;
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    FRemovalPending = false;
  }
  // The events are made on the first open and used again by later ones.
  if (!FComEvent) {
    FComEvent = std::make_unique<TEvent>(false);
    FReadyEvent = std::make_unique<TEvent>(false);
    FGeneralEvent = std::make_unique<TEvent>(false);
    FOutputEvent = std::make_unique<TEvent>(false);
    FWriteDoneEvent = std::make_unique<TEvent>(true);
    FOutFlushEvent = std::make_unique<TEvent>(false);
  }
  for (TEvent* e : {FComEvent.get(), FReadyEvent.get(), FGeneralEvent.get(), FOutputEvent.get(),
                    FWriteDoneEvent.get(), FOutFlushEvent.get(), FTimerWakeEvent.get()}) {
    if (!e->Valid()) return ecOutOfMemory;
    // Stopping leaves events set; an old signal would wake the new threads for nothing.
    e->Reset();
  }

  const FT_HANDLE h = OpenCom(reference, openMode, divisor);
  // FHandle is still invalid here, so DonePort skips the flush and the close.
  if (h < 0) {
    DonePort();
    return h == ecOutOfMemory ? ecOutOfMemory : -2;
  }
  // From here on DonePort closes the device, so each failure below goes through it.
  FHandle = h;
  int r = SetupCom(inSize, outSize);
  if (r < 0) {
    DonePort();
    return r;
  }
  {
    std::lock_guard<std::recursive_mutex> g(FOutLock);
    // At least one byte, because an empty ring counts as not yet opened in OutBuffUsed.
    FOutRing.assign(static_cast<std::size_t>(std::max(outSize, 1)), 0);
    FOutHead = FOutTail = 0;
    FOutFull = false;
    FOutSent = false;
  }
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    FInSize = inSize;
    FOutSize = outSize;
    FOptions = options;
    GetComState(FDcb);
    // Bit 0x10 gives DTR to the handshake, otherwise bit 0x01 sets its level; 0x20 and 0x02 do the
    // same for RTS. Options of 0x03 raise both lines by hand. The flow flag has to be set first,
    // as SetDTR and SetRTS look at it.
    FDTRFlow = (options & 0x10) != 0;
    if (!FDTRFlow) SetDTR((options & 0x01) != 0);
    FRTSFlow = (options & 0x20) != 0;
    if (!FRTSFlow) SetRTS((options & 0x02) != 0);
  }
  RemoveAllTriggers();
  {
    std::lock_guard<std::recursive_mutex> g(FRingLock);
    FRing.Clear();
    FScanPosition = 0;
    FReceivedTotal = FLastAvailTotal = 0;
  }
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    // The change bits start at 0, so the state found on opening does not count as a change.
    FModemStatus = ReadModemStatus() & 0xF0;
    // SetLine works out its settling time from this rate; WriteDcb replaces it with the real one.
    FLastBaud = 115200;
  }
  r = SetLine(baud, parity, dataBits, stopBits);
  if (r < 0) {
    DonePort();
    return r;
  }
  RefreshLineErrors();
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    FTrace.Free();
    FLog.Free();
    FOpenTime = MsClock();
  }
  // Last, because the threads use the handle, rings and settings prepared above.
  StartDispatcher();
  return 0;
}

void TUsbBaseDispatcher::DonePort() {
  if (FHandle.load() != kInvalidFtHandle) {
    // Both flushes purge the device as well and need the handle, so they come before CloseCom.
    FlushOutBuffer();
    FlushInBuffer();
    CloseCom();
  }
  bool deferred = false;
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    // The close may come from a handler on the dispatch thread, which cannot wait for its own end.
    // DispThreadBody sees FClosePending and calls DoneDispatcher itself.
    if (FInDispatch.load()) {
      FClosePending = true;
      deferred = true;
    }
  }
  if (deferred) {
    WakeDispatchThread();  // it ends the dispatcher once the running dispatch returns
  } else {
    DoneDispatcher();
  }
}

void TUsbBaseDispatcher::DoneDispatcher() {
  try {
    StopDispatcher();
  } catch (...) {
  }
  // The rings are fixed members, kept until the dispatcher goes: nothing to free here that a
  // late thread could still touch.
}

// ---------------------------------------------------------------- threads

void TUsbBaseDispatcher::ThreadStarted() { FRunningCount.fetch_add(1); }

void TUsbBaseDispatcher::ThreadEnded(std::atomic<bool>& alive) {
  // The last thread to end clears FStarted, and does so before its alive flag. Whoever waited for
  // the flags can then start again without the "already started" exception.
  if (FRunningCount.fetch_sub(1) == 1) FStarted = false;
  alive = false;
}

void TUsbBaseDispatcher::StartDispatcher() {
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    if (FStarted.load()) throw std::runtime_error("Dispatcher already started");
    FStarted = true;
    FStopRequest = false;
  }
  for (std::thread* t : {&FComThread, &FDispThread, &FOutThread})
    if (t->joinable()) t->join();  // threads of an earlier open have ended
  // A leftover signal would end the first wait below before the com thread is running.
  FGeneralEvent->Reset();
  // Set before the thread exists: a stop that follows at once then waits for it, and a thread that
  // ends quickly does not have its cleared flag set again.
  FComAlive = true;
  FComThread = std::thread([this] { ComThreadBody(); });
  // The three threads report their start through the same event, so they are started one after
  // another. The wait is limited, and startup goes on after 3 seconds without a signal.
  FGeneralEvent->Wait(3000);
  FDispAlive = true;
  FDispThread = std::thread([this] { DispThreadBody(); });
  FGeneralEvent->Wait(3000);
  FOutAlive = true;
  FOutThread = std::thread([this] { OutThreadBody(); });
  FGeneralEvent->Wait(3000);
}

// Ends the writer, then the com thread, then the dispatch thread. The waits keep handling queued
// calls, since a thread may be held up by a notice to the caller.
void TUsbBaseDispatcher::StopDispatcher() {
  // Set before the wake-ups below, so that each thread finds it on waking.
  FStopRequest = true;
  WakeDispatchThread();
  if (FOutAlive.load()) {
    // The flush event ends a wait for a write to complete, the output event a wait for new data.
    FOutFlushEvent->Set();
    FOutputEvent->Set();
    WaitThreadEnd(FOutAlive, -1);
  }
  if (FComAlive.load()) {
    // The com thread is either in the device's event wait or waiting for FReadyEvent; these two
    // lines release both.
    ReleaseComWait();
    FReadyEvent->Set();
    FGeneralEvent->Reset();
    WaitThreadEnd(FComAlive, -1);
  }
  // True when the dispatch thread got here through DoneDispatcher; waiting for itself would not
  // end.
  const bool self = FDispThread.joinable() && FDispThread.get_id() == std::this_thread::get_id();
  if (FDispAlive.load() && !self) {
    if (!WaitThreadEnd(FDispAlive, 36 * static_cast<int>(kTickMs))) {
      // If the first wait ran out, one more wake-up is tried. After the second wait the thread is
      // left to be joined later.
      FComEvent->Set();
      WaitThreadEnd(FDispAlive, 36 * static_cast<int>(kTickMs));
    }
  }
  JoinIfEnded(FOutThread, FOutAlive);
  JoinIfEnded(FComThread, FComAlive);
  JoinIfEnded(FDispThread, FDispAlive);
}

void TUsbBaseDispatcher::DispThreadBody() {
  MarkWorkerThread();
  FDispThreadId.store(std::this_thread::get_id());
  ThreadStarted();
  FGeneralEvent->Set();
  try {
    while (!FStopRequest.load() && !FClosePending.load()) {
      // Asleep until the com thread has news or the next timer trigger is due: a thread that
      // woke every 50 ms would cost the idle program twenty wake-ups a second.
      TEvent* events[2] = {FComEvent.get(), FTimerWakeEvent.get()};
      // Index 0 is the com thread's event; a timer wake-up or a timeout leads only to the checks
      // at the bottom.
      const bool event = WaitForAnyEvent(events, 2, TimerPassWaitMs()) == 0;
      if (FStopRequest.load()) break;
      if (FReadyOwed) {  // the ring was full: let the com thread look again, at this pace
        FReadyOwed = false;
        FReadyEvent->Set();
      }
      if (event) {
        const DWORD mask = FEventMask.load();
        if (mask & (EV_CTS | EV_DSR | EV_RLSD)) {
          RefreshModemStatus();
          if (!FInDispatch.load())
            while (CheckStatusTriggers()) {
            }
        }
        // True for EV_BREAK (0x40) and EV_ERR (0x80); the other bits the com thread asks for add
        // up to 0x39 at most.
        if (mask >= EV_BREAK) {
          RefreshLineErrors();
          if (!FInDispatch.load())
            while (CheckStatusTriggers()) {
            }
        }
        // Goes before the triggers, so they are checked with the new bytes already in the ring.
        ExtractData();
        if (!FInDispatch.load()) {
          // Status triggers go first. Each loop repeats until its check finds nothing more, and a
          // handler that closes the port ends both.
          while (!FClosePending.load() && CheckStatusTriggers()) {
          }
          while (!FClosePending.load() && CheckReceiveTriggers()) {
          }
        }
        bool full;
        {
          // With a full ring the unread bytes stay in the device. Releasing the com thread now
          // would make it report them again at once, over and over, so the release waits for the
          // next wake-up.
          std::lock_guard<std::recursive_mutex> g(FRingLock);
          full = FRing.Full();
        }
        if (full)
          FReadyOwed = true;
        else
          FReadyEvent->Set();
      }
      if (!FClosePending.load() && !FInDispatch.load()) {
        // A status trigger starts the round again, so timers get their turn only when no status
        // trigger is left.
        for (;;) {
          if (FClosePending.load() || FStopRequest.load()) break;
          if (CheckStatusTriggers()) continue;
          if (!CheckTimers()) break;
        }
      }
    }
  } catch (const std::exception&) {
    // A failure inside the loop ends the thread like a normal end.
  }
  const bool closing = FClosePending.load();
  // Runs StopDispatcher on this thread, which ends the other two and skips the wait for this one.
  if (closing) DoneDispatcher();
  FDispThreadId.store(std::thread::id());
  // Must stay last: once FDispAlive is clear, a waiting destructor goes on to join this thread and
  // take the object apart.
  ThreadEnded(FDispAlive);
}

void TUsbBaseDispatcher::OutThreadBody() {
  MarkWorkerThread();
  ThreadStarted();
  FGeneralEvent->Set();
  try {
    for (;;) {
      TEvent* events[2] = {FOutputEvent.get(), FOutFlushEvent.get()};
      // Index 0 means new output and index 1 a flush or a stop. A flush takes nothing from the
      // ring; the thread just goes back to waiting.
      const int which = WaitForAnyEvent(events, 2, -1);
      if (which == 1) {
        FGeneralEvent->Set();  // tells FlushCom that the writer paused
        if (FStopRequest.load()) break;
        continue;
      }
      if (FStopRequest.load()) break;
      OutThreadWrite();
    }
  } catch (const std::exception&) {
  }
  ThreadEnded(FOutAlive);
}

// ---------------------------------------------------------------- receive ring

void TUsbBaseDispatcher::ExtractData() {
  // Held through the read and the Put, so the free space measured here still holds when the bytes
  // go in.
  std::lock_guard<std::recursive_mutex> g(FRingLock);
  if (FRing.Full()) return;
  FTCOMSTAT stat;
  GetComError(stat);
  if (stat.cbInQue == 0) return;
  const std::size_t free = FRing.Free();
  // Taken before Put moves the head, for the log below: 50 bytes with 30 contiguous free means 20
  // went in at the start.
  const std::size_t contiguous = FRing.ContiguousFree();
  // Read no more than fits: what stays behind waits in the device instead of being dropped.
  const std::size_t want = std::min<std::size_t>({stat.cbInQue, free, kDispatchBufferSize});
  int n = ReadCom(FReadBuffer.data(), static_cast<int>(want));
  if (n < 0) {
    ReadErrorHook(-1);
    // A failed read is reported through the hook and then logged as 0 bytes.
    n = 0;
  }
  auto count = static_cast<std::size_t>(n);
  AddLog(ltDispatch, lsReadCom, static_cast<std::uint32_t>(count), FReadBuffer.data(), count);
  // Reached only if a ReadCom override returns more than it was asked for; the surplus is logged
  // and dropped.
  if (count > free) {
    AddLog(ltDispatch, lsBufOverflow, static_cast<std::uint32_t>(free), FReadBuffer.data(), free);
    count = free;
  }
  FRing.Put(FReadBuffer.data(), count);
  FReceivedTotal += count;
  AddLog(ltDispBufr, lsHead, static_cast<std::uint32_t>(FRing.Head()));
  AddLog(ltDispBufr, lsTail, static_cast<std::uint32_t>(FRing.Tail()));
  // What went in at the start of the buffer, past its end.
  AddLog(ltDispBufr, lsBeginFree, static_cast<std::uint32_t>(count - std::min(count, contiguous)));
  AddLog(ltDispBufr, lsEndFree, static_cast<std::uint32_t>(contiguous));
}

int TUsbBaseDispatcher::GetBlock(void* buffer, std::size_t length) {
  {
    std::lock_guard<std::recursive_mutex> g(FRingLock);
    // FRingLock is released before FStateLock is taken, and bytes that could not be read do not
    // get into the trace.
    if (!FRing.Get(static_cast<std::uint8_t*>(buffer), length)) return ecBufferIsEmpty;
  }
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FTrace.Add('R', static_cast<const std::uint8_t*>(buffer), length);
  return static_cast<int>(length);
}

int TUsbBaseDispatcher::InBuffUsed() {
  std::lock_guard<std::recursive_mutex> g(FRingLock);
  return static_cast<int>(FRing.Unread());
}

void TUsbBaseDispatcher::FlushInBuffer() {
  // Held over both steps, so ExtractData cannot move bytes from the device into the ring between
  // them.
  std::lock_guard<std::recursive_mutex> g(FRingLock);
  if (FHandle.load() != kInvalidFtHandle) FlushCom(1);
  FRing.Flush();
}

void TUsbBaseDispatcher::FlushOutBuffer() {
  // FlushCom empties the output ring itself, so nothing remains to be done here.
  if (FHandle.load() != kInvalidFtHandle) FlushCom(0);
}

// ---------------------------------------------------------------- output ring

int TUsbBaseDispatcher::OutBuffUsed() {
  std::lock_guard<std::recursive_mutex> g(FOutLock);
  if (FOutRing.empty()) return 0;
  // Head equals tail here, which the subtraction below would take for empty.
  if (FOutFull) return static_cast<int>(FOutRing.size());
  // Past the wrap the size is added: head 20, tail 70 and size 100 give 50.
  return static_cast<int>(FOutHead >= FOutTail ? FOutHead - FOutTail
                                               : FOutHead + FOutRing.size() - FOutTail);
}

int TUsbBaseDispatcher::OutBuffFree() {
  std::lock_guard<std::recursive_mutex> g(FOutLock);
  return static_cast<int>(FOutRing.size()) - OutBuffUsed();
}

// Queues the whole block or nothing and returns 0 on success, not the length. The bytes are sent
// later by the output thread.
int TUsbBaseDispatcher::PutBlock(const void* data, std::size_t length) {
  if (length == 0) return 0;
  {
    // Held from the space check to the copy, so another caller cannot take the space in between.
    std::lock_guard<std::recursive_mutex> g(FOutLock);
    FTCOMSTAT stat;
    GetComError(stat);
    const auto free = static_cast<std::size_t>(OutBuffFree());
    if (free < length) return ecOutputBufferTooSmall;
    const int r = WriteCom(static_cast<const std::uint8_t*>(data), static_cast<int>(length));
    if (r <= 0) return ecPutBlockFail;
    FOutSent = true;
  }
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  AddLog(ltDispatch, lsWriteCom, static_cast<std::uint32_t>(length), data, length);
  FTrace.Add('T', static_cast<const std::uint8_t*>(data), length);
  return 0;
}

bool TUsbBaseDispatcher::AdvanceOutTail(std::size_t written, std::uint64_t generation) {
  std::lock_guard<std::recursive_mutex> g(FOutLock);
  // A flush since the run was picked up has changed the generation and reset the ring; moving the
  // tail then would skip newer bytes.
  if (written == 0 || FOutRing.empty() || generation != FOutGeneration) return false;
  FOutTail += written;
  // A run ends at the ring's end at the latest, so the tail can reach the size but not pass it.
  if (FOutTail >= FOutRing.size()) FOutTail = 0;
  // An emptied ring starts again at 0, so the next block lies in one piece and needs no rotation.
  if (FOutTail == FOutHead) FOutTail = FOutHead = 0;
  FOutFull = false;
  return true;
}

// ---------------------------------------------------------------- line settings

void TUsbBaseDispatcher::RefreshModemStatus() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  const std::uint8_t now = ReadModemStatus() & 0xF0;
  // The high half holds the lines, the low half which of them changed: 0x10 before and 0x30 now
  // give 0x20, shifted to 0x02, and a status of 0x32. The next refresh replaces the change bits.
  const std::uint8_t changed = static_cast<std::uint8_t>(((FModemStatus ^ now) & 0xF0) >> 4);
  FModemStatus = static_cast<std::uint8_t>(now | changed);
}

void TUsbBaseDispatcher::RefreshLineErrors() {
  FTCOMSTAT stat;
  // Called before FStateLock is taken, so the FOutLock inside it is not nested in that lock.
  const int errors = GetComError(stat);
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  // Errors add up until LineError reads them; 0x10 is the Win32 break bit and is also kept apart
  // for LineBreak.
  FLineErrors = static_cast<std::uint16_t>(FLineErrors | errors);
  if (errors & 0x10) FLineBreak = true;
}

// Reading clears the errors, so each is reported once.
std::uint16_t TUsbBaseDispatcher::LineError() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  const std::uint16_t e = FLineErrors;
  FLineErrors = 0;
  return e;
}

bool TUsbBaseDispatcher::LineBreak() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  const bool b = FLineBreak;
  FLineBreak = false;
  return b;
}

std::uint8_t TUsbBaseDispatcher::ModemStatus() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return FModemStatus;
}

FTDCB TUsbBaseDispatcher::Dcb() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return FDcb;
}

// Sends FDcb to the device. Callers refresh it with GetComState and change it under FStateLock,
// which they keep until this returns.
int TUsbBaseDispatcher::WriteDcb() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  // A line outside the handshake keeps the level last set by hand; without this, new settings
  // could drop it.
  if (!FDTRFlow) {
    FDcb.Flags &= ~dcb_DtrControlMask;
    if (FDTR) FDcb.Flags |= dcb_DtrControlEnable;
  }
  if (!FRTSFlow) {
    FDcb.Flags &= ~dcb_RtsControlMask;
    if (FRTS) FDcb.Flags |= dcb_RtsControlEnable;
  }
  const int r = SetComState(FDcb);
  if (r < 0) return r;
  FLastBaud = FDcb.BaudRate;
  // Sets the levels again after the new settings; for a line under handshake these calls change
  // nothing.
  SetDTR(FDTR);
  SetRTS(FRTS);
  return 0;
}

int TUsbBaseDispatcher::SetLine(std::int32_t baud, int parity, int dataBits, int stopBits) {
  // Stop bits of 3 keep the current setting, as do baud 0, parity 5 and data bits 9 below.
  if (stopBits == 0) stopBits = 1;
  if (stopBits > 3) stopBits = 2;
  FTDCB current;
  std::uint32_t lastBaud;
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    GetComState(FDcb);
    current = FDcb;
    lastBaud = FLastBaud;
  }
  const std::uint32_t newBaud = baud == 0 ? current.BaudRate : static_cast<std::uint32_t>(baud);
  const std::uint8_t newParity = parity == 5 ? current.Parity : static_cast<std::uint8_t>(parity);
  const std::uint8_t newBits =
      dataBits == 9 ? current.ByteSize : static_cast<std::uint8_t>(dataBits);
  // DCB codes are 0 for one, 1 for one and a half and 2 for two stop bits. Five data bits get code
  // 1 for any request but 3.
  std::uint8_t stopCode;
  if (stopBits == 3)
    stopCode = current.StopBits;
  else if (newBits == 5)
    stopCode = 1;
  else
    stopCode = stopBits == 1 ? 0 : 2;
  // Returning here spares an unchanged line the waits below.
  if (newBaud == current.BaudRate && newParity == current.Parity && newBits == current.ByteSize &&
      stopCode == current.StopBits)
    return 0;

  // Let what is queued leave at the old settings first.
  for (int i = 0; i < 5000 && OutBuffUsed() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  {
    // Read again, because the lock was free during the wait and the settings may have changed.
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    GetComState(FDcb);
    current = FDcb;
  }
  // Then 18 character times, so the last characters are out of the device as well.
  int bits = current.ByteSize + (current.Parity != 0 ? 1 : 0) + 3;
  // Start, data, parity and stop bits: 8 data bits, no parity and one stop bit give 8 + 0 + 3 - 1
  // = 10.
  if (current.StopBits == 0) bits -= 1;
  // Keeps the division below from dividing by zero.
  if (lastBaud == 0) lastBaud = 115200;
  // In units of 100 ns: at 9600 baud and 10 bits, 1041 * 10 * 18 = 187380, which becomes 19 ms.
  // Times under 1 ms are doubled before rounding up.
  std::int64_t wait100ns = static_cast<std::int64_t>(10000000 / lastBaud) * bits * 18;
  if (wait100ns < 10000) wait100ns *= 2;
  std::this_thread::sleep_for(std::chrono::milliseconds((wait100ns + 9999) / 10000));

  std::lock_guard<std::recursive_mutex> g(FStateLock);
  // The sleep ran without the lock, so the new values go onto a fresh copy and flow control set
  // meanwhile is kept.
  GetComState(FDcb);
  FDcb.Flags |= dcb_Binary | dcb_TXContinueOnXoff;
  FDcb.Flags &= ~(dcb_Parity | dcb_DsrSensitivity | dcb_Null);
  FDcb.BaudRate = newBaud;
  FDcb.Parity = newParity;
  FDcb.ByteSize = newBits;
  FDcb.StopBits = stopCode;
  return WriteDcb();
}

int TUsbBaseDispatcher::SetDTR(bool on) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  // Under handshake the line is not set by hand: the result is 1 and the remembered level stays.
  if (FDTRFlow) return 1;
  EscapeComFunction(on ? SETDTR : CLRDTR);
  // Remembered so that WriteDcb and SetHWFlowControl can restore it.
  FDTR = on;
  return 0;
}

int TUsbBaseDispatcher::SetRTS(bool on) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  if (FRTSFlow) return 1;
  EscapeComFunction(on ? SETRTS : CLRRTS);
  FRTS = on;
  return 0;
}

// Mask bit 1 puts DTR and bit 2 RTS under handshake; bits 4 and 8 make sending depend on DSR and
// CTS. A mask of 0 turns all of it off and returns both lines to their remembered levels.
int TUsbBaseDispatcher::SetHWFlowControl(int full, int resume, int mask) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  // The limits must satisfy resume <= full <= FInSize, or the subtraction for XoffLim would go
  // below zero.
  if (full < resume || full > FInSize) return ecBadArgument;
  GetComState(FDcb);
  FDcb.Flags &= ~(dcb_DtrControlMask | dcb_RtsControlMask | dcb_OutxDsrFlow | dcb_OutxCtsFlow);
  FDTRFlow = FRTSFlow = false;
  if (mask & 1) {
    FDcb.Flags |= dcb_DtrControlHandshake;
    FDTRFlow = true;
  } else if (FDTR) {
    FDcb.Flags |= dcb_DtrControlEnable;
  }
  if (mask & 2) {
    FDcb.Flags |= dcb_RtsControlHandshake;
    FRTSFlow = true;
  } else if (FRTS) {
    FDcb.Flags |= dcb_RtsControlEnable;
  }
  // XoffLim counts the room left, not the fill level: with FInSize 4096 and full 3000 it is 1096.
  FDcb.XoffLim = static_cast<WORD>(FInSize - full);
  FDcb.XonLim = static_cast<WORD>(resume);
  if (mask & 4) FDcb.Flags |= dcb_OutxDsrFlow;
  if (mask & 8) FDcb.Flags |= dcb_OutxCtsFlow;
  return WriteDcb();
}

// Mask bit 2 turns on XON/XOFF for receiving and bit 1 for sending. Bits are only added here;
// ClearSWFlowControl takes them away.
int TUsbBaseDispatcher::SetSWFlowControl(int full, int resume, int mask) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  if (full < resume || full > FInSize) return ecBadArgument;
  GetComState(FDcb);
  if (mask & 2) {
    FDcb.Flags |= dcb_InX;
    FDcb.XoffLim = static_cast<WORD>(FInSize - full);
    FDcb.XonLim = static_cast<WORD>(resume);
  }
  if (mask & 1) FDcb.Flags |= dcb_OutX;
  if (mask & 3) {
    FDcb.XonChar = 17;
    FDcb.XoffChar = 19;
  }
  return WriteDcb();
}

int TUsbBaseDispatcher::ClearSWFlowControl() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  GetComState(FDcb);
  FDcb.Flags &= ~(dcb_InX | dcb_OutX);
  return WriteDcb();
}

// Call this after SetSWFlowControl, which puts the characters back to 17 and 19 when it turns a
// direction on.
int TUsbBaseDispatcher::SetFlowChars(char xon, char xoff) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  GetComState(FDcb);
  FDcb.XonChar = xon;
  FDcb.XoffChar = xoff;
  return WriteDcb();
}

// Takes a bit mask, not a bit number, and changes only the stored word; the DTR and RTS modes that
// InitPort took from the options stay as they are.
void TUsbBaseDispatcher::SetOption(std::uint16_t bit, bool on) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  if (on)
    FOptions = static_cast<std::uint16_t>(FOptions | bit);
  else
    FOptions = static_cast<std::uint16_t>(FOptions & ~bit);
}

std::uint16_t TUsbBaseDispatcher::Options() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return FOptions;
}

}  // namespace grendalux::usb
