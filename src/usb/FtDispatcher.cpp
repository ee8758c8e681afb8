/*
 * Carries out a port's device operations with FT_* calls and supplies the work of two of its
 * threads. ComThreadBody waits for line events and passes each mask to the dispatch thread, then
 * holds until that thread releases it. WriteCom only copies into the output ring; OutThreadWrite
 * sends from there and moves the tail. FlushCom empties that ring and changes its generation, so a
 * run sent before the flush no longer counts. OpenCom comes before the other operations, and the
 * handle it returns is stored by InitPort.
 */
#include "usb/FtDispatcher.h"

#include "usb/UsbErrors.h"

#include <algorithm>
#include <cstring>

namespace grendalux::usb {

// Once the base destructor runs, virtual calls such as ReleaseComWait and OutThreadWrite no longer
// reach this class, so the threads have to be stopped here.
TUsbWin32Dispatcher::~TUsbWin32Dispatcher() {
  // The threads run this class's code: they end before it goes.
  if (FComAlive.load() || FDispAlive.load() || FOutAlive.load()) {
    // An exception leaving a destructor would end the program.
    try {
      StopDispatcher();
    } catch (...) {
    }
  }
  if (FHandle.load() != kInvalidFtHandle) {
    FStopRequest = true;
    // The exchange marks the port closed before the call runs, so the handle is closed once.
    FT_W32_CloseHandle(FHandle.exchange(kInvalidFtHandle));
  }
}

FT_HANDLE TUsbWin32Dispatcher::OpenCom(const std::string& reference, int openMode,
                                       std::uint8_t divisor) {
  // Mode 2 looks the device up by its description, every other mode by its serial number.
  const DWORD by = openMode == 2 ? FT_OPEN_BY_DESCRIPTION : FT_OPEN_BY_SERIAL_NUMBER;
  const FT_HANDLE h =
      FT_W32_CreateFile(reference.c_str(), 0xC0000000, 0, nullptr, 3, 0x40000080 | by, nullptr);
  if (h == kInvalidFtHandle) return -1;
  FT_SetDivisor(h, divisor);
  FReadEvent = std::make_unique<TEvent>(true);
  FReadDoneEvent = std::make_unique<TEvent>(true);
  if (!FReadEvent->Valid() || !FReadDoneEvent->Valid()) {
    // The handle is not in FHandle yet, so DonePort could not close it later.
    FT_W32_CloseHandle(h);
    return ecOutOfMemory;
  }
  return h;
}

int TUsbWin32Dispatcher::CloseCom() {
  const FT_HANDLE h = FHandle.load();
  if (h == kInvalidFtHandle) return -1;
  if (FStarted.load()) {
    // The flag goes first: the com thread tests it as soon as clearing the mask ends its wait.
    FStopRequest = true;
    FT_W32_SetCommMask(h, 0);
    // The com thread may instead be held after handing over an event; this lets it go on to the
    // stop test.
    FReadyEvent->Set();
    FGeneralEvent->Reset();
  }
  if (!FT_W32_CloseHandle(h)) return -1;
  // Cleared only after a successful close; after a failed one the port still counts as open.
  FHandle = kInvalidFtHandle;
  return 0;
}

// An empty mask releases a pending event wait. StopDispatcher calls this before it waits for the
// com thread; once CloseCom has cleared the handle it does nothing.
void TUsbWin32Dispatcher::ReleaseComWait() {
  const FT_HANDLE h = FHandle.load();
  if (h != kInvalidFtHandle) FT_W32_SetCommMask(h, 0);
}

int TUsbWin32Dispatcher::SetupCom(int inSize, int outSize) {
  const FT_HANDLE h = FHandle.load();
  if (!FT_W32_SetupComm(h, static_cast<DWORD>(inSize), static_cast<DWORD>(outSize)))
    return -static_cast<int>(FT_W32_GetLastError(h));
  return 0;
}

int TUsbWin32Dispatcher::GetComState(FTDCB& dcb) {
  const FT_HANDLE h = FHandle.load();
  if (!FT_W32_GetCommState(h, &dcb)) return -1;
  return 0;
}

int TUsbWin32Dispatcher::SetComState(FTDCB& dcb) {
  const FT_HANDLE h = FHandle.load();
  if (!FT_W32_SetCommState(h, &dcb)) {
    const int e = static_cast<int>(FT_W32_GetLastError(h));
    // Callers test for a negative result, so an error code of 0 becomes -1 instead of passing as
    // success.
    return e ? -e : -1;
  }
  return 0;
}

int TUsbWin32Dispatcher::EscapeComFunction(int function) {
  FT_W32_EscapeCommFunction(FHandle.load(), static_cast<DWORD>(function));
  return 0;
}

int TUsbWin32Dispatcher::GetComError(FTCOMSTAT& stat) {
  DWORD errors = 0;
  const bool ok = FT_W32_ClearCommError(FHandle.load(), &errors, &stat) != 0;
  std::lock_guard<std::recursive_mutex> g(FOutLock);
  // The bytes still to be sent wait in this object's ring, so its count replaces the device's.
  // PutBlock calls this with FOutLock already held, which the recursive mutex allows.
  stat.cbOutQue = static_cast<DWORD>(OutBuffUsed());
  FComStat = stat;
  return ok ? static_cast<int>(errors) : 0;
}

std::uint8_t TUsbWin32Dispatcher::ReadModemStatus() {
  DWORD status = 0;
  FT_W32_GetCommModemStatus(FHandle.load(), &status);
  // Keeps CTS, DSR, RING and RLSD (0x10 to 0x80); RefreshModemStatus uses the low four bits for
  // changes.
  return static_cast<std::uint8_t>(status & 0xF0);
}

int TUsbWin32Dispatcher::ReadCom(std::uint8_t* buffer, int size) {
  const FT_HANDLE h = FHandle.load();
  DWORD waiting = 0, tx = 0, ev = 0;
  if (FT_GetStatus(h, &waiting, &tx, &ev) != FT_OK) return -1;
  if (waiting == 0) return 0;
  // Asks for no more than is waiting, so the read need not wait for new data: 300 waiting and a
  // size of 128 give 128.
  const DWORD count = std::min<DWORD>(waiting, static_cast<DWORD>(size));
  DWORD done = 0;
  FT_OVERLAPPED ov;
  ov.hEvent = FReadEvent.get();
  if (!FT_W32_ReadFile(h, buffer, count, &done, &ov)) {
    if (FT_W32_GetLastError(h) != ERROR_IO_PENDING) return -1;
    if (!FT_W32_GetOverlappedResult(h, &ov, &done, 1)) return -1;
  }
  return static_cast<int>(done);
}

// The caller must have checked the free space. PutBlock does so and keeps FOutLock until this
// returns.
int TUsbWin32Dispatcher::WriteCom(const std::uint8_t* data, int length) {
  {
    std::lock_guard<std::recursive_mutex> g(FOutLock);
    const std::size_t size = FOutRing.size();
    const auto n = static_cast<std::size_t>(length);
    const auto free = static_cast<std::size_t>(OutBuffFree());
    // The copy may wrap: with size 100, head 90 and length 30, 10 bytes go to 90, 20 go to 0 and
    // the head ends at 20.
    const std::size_t first = std::min(n, size - FOutHead);
    std::memcpy(FOutRing.data() + FOutHead, data, first);
    if (n > first) std::memcpy(FOutRing.data(), data + first, n - first);
    FOutHead += n;
    if (FOutHead >= size) FOutHead -= size;
    // A full ring has head equal to tail, just like an empty one; the flag tells them apart.
    if (n == free) FOutFull = true;
  }
  FOutputEvent->Set();
  return length;
}

int TUsbWin32Dispatcher::FlushCom(int queue) {
  const FT_HANDLE h = FHandle.load();
  if (queue == 0 && FOutAlive.load()) {
    // Pauses the writer, whether it waits for output or for a write to complete; both places
    // answer with FGeneralEvent. FOutLock is taken only afterwards, because the writer may need it
    // to get there.
    FOutFlushEvent->Set();
    FGeneralEvent->Wait(5000);
    std::lock_guard<std::recursive_mutex> g(FOutLock);
    FOutHead = FOutTail = 0;
    FOutFull = false;
    // A run picked up before this point carries the old number, so AdvanceOutTail ignores it.
    ++FOutGeneration;
    if (!FT_W32_PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR))
      return -static_cast<int>(FT_W32_GetLastError(h));
    return 0;
  }
  if (!FT_W32_PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR))
    return -static_cast<int>(FT_W32_GetLastError(h));
  return 0;
}

void TUsbWin32Dispatcher::ComThreadBody() {
  MarkWorkerThread();
  ThreadStarted();
  TEvent waitEvent(true);
  FT_OVERLAPPED ov;
  ov.hEvent = &waitEvent;
  const FT_HANDLE h = FHandle.load();
  // Set before the first wait, because an empty mask means that waits are released.
  FT_W32_SetCommMask(h, EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR);
  FTTIMEOUTS timeouts;
  // With both read totals at 0, this value means in Win32 that a read returns at once with
  // whatever has arrived.
  timeouts.ReadIntervalTimeout = 0xFFFFFFFF;
  FT_W32_SetCommTimeouts(h, &timeouts);
  // StartDispatcher waits for this signal before it starts the next thread.
  FGeneralEvent->Set();
  try {
    while (!FStopRequest.load()) {
      DWORD mask = 0;
      if (!FT_W32_WaitCommEvent(h, &mask, &ov)) {
        if (FT_W32_GetLastError(h) == ERROR_IO_PENDING) {
          DWORD done = 0;
          if (!FT_W32_GetOverlappedResult(h, &ov, &done, 1)) {
            FGeneralEvent->Set();
            break;
          }
        }
        // Any other failure counts as an event.
      }
      // Stored before FComEvent is set, since the dispatch thread loads it on waking.
      FEventMask = mask;
      if (FStopRequest.load()) {
        FGeneralEvent->Set();
        break;
      }
      FComEvent->Set();
      // One event at a time: going on before the dispatch thread is done could overwrite
      // FEventMask.
      FReadyEvent->Wait(-1);
    }
  } catch (const std::exception&) {
  }
  // Comes last, because clearing FComAlive tells StopDispatcher that this thread has ended.
  ThreadEnded(FComAlive);
}

void TUsbWin32Dispatcher::OutThreadWrite() {
  while (!FStopRequest.load()) {
    const std::uint8_t* run;
    std::size_t length;
    std::uint64_t generation;
    {
      std::lock_guard<std::recursive_mutex> g(FOutLock);
      const auto used = static_cast<std::size_t>(OutBuffUsed());
      if (used == 0) return;
      const std::size_t size = FOutRing.size();
      if (FOutTail < FOutHead) {
        length = FOutHead - FOutTail;
      } else if (FOutHead == 0) {
        // The data runs exactly to the end of the ring; a full ring with head and tail at 0 also
        // lands here, with length equal to size.
        length = size - FOutTail;
      } else {
        // Wrapped: rotate so the data starts at 0 and goes out in one piece.
        std::rotate(FOutRing.begin(), FOutRing.begin() + static_cast<std::ptrdiff_t>(FOutTail),
                    FOutRing.end());
        // With size 100, tail 70 and head 20, the 50 bytes move to 0..49 and the head becomes 50.
        // In a full ring the head wraps to 0.
        FOutHead = (used == size) ? 0 : used;
        FOutTail = 0;
        length = used;
      }
      // The run is sent without the lock, so PutBlock can go on. Unless a flush intervenes,
      // WriteCom fills only free space and leaves these bytes alone.
      run = FOutRing.data() + FOutTail;
      generation = FOutGeneration;
    }
    const FT_HANDLE h = FHandle.load();
    DWORD done = 0;
    FT_OVERLAPPED ov;
    ov.hEvent = FWriteDoneEvent.get();
    if (FT_W32_WriteFile(h, run, static_cast<DWORD>(length), &done, &ov)) {
      FWriteDoneEvent->Reset();
      AdvanceOutTail(done, generation);
    } else if (FT_W32_GetLastError(h) == ERROR_IO_PENDING) {
      TEvent* events[2] = {FWriteDoneEvent.get(), FOutFlushEvent.get()};
      if (WaitForAnyEvent(events, 2, -1) == 1) {
        // Index 1 is the flush event: the tail stays put, as FlushCom resets the ring itself, and
        // the signal tells it the writer has paused.
        FGeneralEvent->Set();
        return;
      }
      if (FT_W32_GetOverlappedResult(h, &ov, &done, 0)) AdvanceOutTail(done, generation);
      FWriteDoneEvent->Reset();
    } else {
      AdvanceOutTail(length, generation);  // the device refused them: drop this run
    }
  }
}

}  // namespace grendalux::usb
