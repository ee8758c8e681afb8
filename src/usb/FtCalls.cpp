// The FT calls over open handles: opening a listed device, its line settings, reads, writes,
// event waits and closing.

#include "usb/FtDevices.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace grendalux::usb {
namespace {

// The open handles, and the devices they hold exclusively.
struct THandles {
  // Guards the three members below; it is not held while a device is opened, read, written or
  // waited on.
  std::mutex Lock;
  std::map<FT_HANDLE, std::shared_ptr<TFtDevice>> Open;
  // Keys of the open devices: the tty path, or "virtual:" and the serial. A key is added and
  // removed together with its entry in Open.
  std::set<std::string> InUse;
  // Numbers are not handed out again after a close, so an old handle does not reach a device
  // opened later.
  FT_HANDLE Next = 1;
};

THandles& Handles() {
  static THandles h;
  return h;
}

// The last error where no device object can hold it: an unknown handle or a failed open.
std::atomic<DWORD> gLastError{0};

// Hands out a shared reference, so the device outlives a call in progress even when another thread
// closes the handle meanwhile. The registry lock is released on return, so a blocking wait on one
// device does not hold up the others.
std::shared_ptr<TFtDevice> Lookup(FT_HANDLE handle) {
  THandles& h = Handles();
  std::lock_guard<std::mutex> g(h.Lock);
  auto it = h.Open.find(handle);
  if (it == h.Open.end()) {
    gLastError.store(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

}  // namespace

FT_HANDLE FT_W32_CreateFile(const char* reference, DWORD, DWORD, void*, DWORD, DWORD flags, void*) {
  const std::string ref = reference ? reference : "";
  const bool bySerial = (flags & FT_OPEN_BY_SERIAL_NUMBER) != 0;
  const bool byDescription = (flags & FT_OPEN_BY_DESCRIPTION) != 0;
  // Exactly one of the two flags must be set; with both or neither the comparison is equal and the
  // open is refused.
  if (ref.empty() || bySerial == byDescription) {
    gLastError.store(ERROR_INVALID_PARAMETER);
    return kInvalidFtHandle;
  }
  const std::vector<TFtDeviceEntry> devices = FT_EnumerateDevices();
  auto it = std::find_if(devices.begin(), devices.end(), [&](const TFtDeviceEntry& e) {
    return (bySerial ? e.Serial : e.Description) == ref;
  });
  if (it == devices.end()) {
    gLastError.store(ERROR_FILE_NOT_FOUND);
    return kInvalidFtHandle;
  }
  THandles& h = Handles();
  // A virtual device has no path, so its serial stands in, with a prefix that keeps it apart from
  // tty paths.
  const std::string key = it->Path.empty() ? "virtual:" + it->Serial : it->Path;
  {
    std::lock_guard<std::mutex> g(h.Lock);
    // An early check that avoids opening a device already in use. It does not settle the matter,
    // because the lock is released again while the device is opened.
    if (h.InUse.count(key)) {
      gLastError.store(ERROR_ACCESS_DENIED);
      return kInvalidFtHandle;
    }
  }
  std::shared_ptr<TFtDevice> device;
  if (it->Path.empty()) {
    std::unique_ptr<IFtVirtualDevice> inner = FT_MakeVirtualDevice(it->Serial);
    if (!inner) {
      gLastError.store(ERROR_FILE_NOT_FOUND);
      return kInvalidFtHandle;
    }
    device = OpenVirtualDevice(std::move(inner));
  } else {
    DWORD error = 0;
    device = OpenTtyDevice(it->Path, error);
    if (!device) {
      gLastError.store(error);
      return kInvalidFtHandle;
    }
  }
  if (!device->Valid()) {
    gLastError.store(ERROR_GEN_FAILURE);
    return kInvalidFtHandle;
  }
  device->Key = key;
  std::lock_guard<std::mutex> g(h.Lock);
  // Checked again because another thread may have opened the same device in between. The later one
  // is refused here, and its device object goes away with the last reference.
  if (h.InUse.count(key)) {
    gLastError.store(ERROR_ACCESS_DENIED);
    return kInvalidFtHandle;
  }
  h.InUse.insert(key);
  const FT_HANDLE handle = h.Next++;
  h.Open[handle] = std::move(device);
  return handle;
}

FT_STATUS FT_SetDivisor(FT_HANDLE handle, WORD) {
  // The kernel driver derives the divisor from the bit rate itself.
  return Lookup(handle) ? FT_OK : FT_INVALID_HANDLE;
}

BOOL FT_W32_SetupComm(FT_HANDLE handle, DWORD, DWORD) { return Lookup(handle) ? 1 : 0; }

BOOL FT_W32_GetCommState(FT_HANDLE handle, FTDCB* dcb) {
  auto d = Lookup(handle);
  if (!d || !dcb) return 0;
  std::lock_guard<std::mutex> g(d->DcbLock);
  *dcb = d->Dcb;
  return 1;
}

BOOL FT_W32_SetCommState(FT_HANDLE handle, const FTDCB* dcb) {
  auto d = Lookup(handle);
  if (!d || !dcb) return 0;
  // Tested before the device is touched, so a refused block leaves both the line and the stored
  // settings as they were.
  if (dcb->BaudRate == 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > 4 ||
      dcb->StopBits > 2) {
    d->LastError.store(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Held across applying and storing, so FT_W32_GetCommState returns settings the device has
  // accepted, and two setters cannot store in a different order than they applied.
  std::lock_guard<std::mutex> g(d->DcbLock);
  if (!d->ApplyDcb(*dcb)) {
    d->LastError.store(ERROR_INVALID_PARAMETER);
    return 0;
  }
  d->Dcb = *dcb;
  return 1;
}

BOOL FT_W32_EscapeCommFunction(FT_HANDLE handle, DWORD function) {
  auto d = Lookup(handle);
  if (!d) return 0;
  d->Escape(function);
  return 1;
}

BOOL FT_W32_SetCommMask(FT_HANDLE handle, DWORD mask) {
  auto d = Lookup(handle);
  if (!d) return 0;
  d->SetMask(mask);
  return 1;
}

BOOL FT_W32_SetCommTimeouts(FT_HANDLE handle, const FTTIMEOUTS*) {
  // Reads never block in this layer, which is what the callers ask for.
  return Lookup(handle) ? 1 : 0;
}

BOOL FT_W32_WaitCommEvent(FT_HANDLE handle, DWORD* mask, FT_OVERLAPPED* overlapped) {
  auto d = Lookup(handle);
  if (!d || !mask) return 0;
  // Bytes already waiting complete the call at once, even when an overlapped structure was passed;
  // it is then not marked pending.
  if (d->Available() > 0) {
    *mask = EV_RXCHAR;
    return 1;
  }
  // Without an overlapped structure the calling thread itself blocks until an event comes or the
  // wait is released.
  if (!overlapped) {
    DWORD m = 0;
    if (!d->WaitEvent(m)) {
      d->LastError.store(ERROR_OPERATION_ABORTED);
      return 0;
    }
    *mask = m;
    return 1;
  }
  // Nothing waits in the background: the request is only noted, and FT_W32_GetOverlappedResult
  // does the waiting. The mask pointer is kept until then, so the caller's variable must live that
  // long.
  overlapped->Pending = true;
  overlapped->EventMask = mask;
  d->LastError.store(ERROR_IO_PENDING);
  return 0;
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD* rxCount, DWORD* txCount, DWORD* eventStatus) {
  auto d = Lookup(handle);
  if (!d) return FT_INVALID_HANDLE;
  if (rxCount) *rxCount = d->Available();
  if (txCount) *txCount = 0;
  if (eventStatus) *eventStatus = 0;
  return FT_OK;
}

BOOL FT_W32_ReadFile(FT_HANDLE handle, void* buffer, DWORD count, DWORD* done, FT_OVERLAPPED*) {
  auto d = Lookup(handle);
  if (!d || !buffer) return 0;
  const long n = d->Read(static_cast<std::uint8_t*>(buffer), count);
  // Zero bytes is a success, so a caller tells an empty queue from data by the count in done.
  if (n < 0) return 0;
  if (done) *done = static_cast<DWORD>(n);
  return 1;
}

BOOL FT_W32_WriteFile(FT_HANDLE handle, const void* data, DWORD count, DWORD* done,
                      FT_OVERLAPPED* overlapped) {
  auto d = Lookup(handle);
  if (!d || !data) return 0;
  DWORD written = 0;
  const bool ok = d->Write(static_cast<const std::uint8_t*>(data), count, written);
  // Set on failure too, so the caller learns how much of a broken-off write went out.
  if (done) *done = written;
  // The write has finished by now, so the event is set straight away and the structure is not
  // marked pending.
  if (ok && overlapped && overlapped->hEvent) overlapped->hEvent->Set();
  return ok ? 1 : 0;
}

BOOL FT_W32_GetOverlappedResult(FT_HANDLE handle, FT_OVERLAPPED* overlapped, DWORD* done,
                                BOOL wait) {
  auto d = Lookup(handle);
  if (!d || !overlapped) return 0;
  if (!overlapped->Pending) {
    if (done) *done = 0;
    return 1;
  }
  DWORD mask = 0;
  // Without waiting, only received bytes can complete the request. If there are none it stays
  // pending and the caller may ask again.
  if (!wait) {
    if (d->Available() == 0) {
      d->LastError.store(ERROR_IO_INCOMPLETE);
      return 0;
    }
    mask = EV_RXCHAR;
  } else if (!d->WaitEvent(mask)) {
    // A released wait is over for good; the caller must start a new one with FT_W32_WaitCommEvent.
    overlapped->Pending = false;
    d->LastError.store(ERROR_OPERATION_ABORTED);
    return 0;
  }
  overlapped->Pending = false;
  if (overlapped->EventMask) *overlapped->EventMask = mask;
  if (done) *done = 0;
  return 1;
}

BOOL FT_W32_ClearCommError(FT_HANDLE handle, DWORD* errors, FTCOMSTAT* comstat) {
  auto d = Lookup(handle);
  if (!d) return 0;
  if (errors) *errors = 0;
  if (comstat) {
    comstat->Flags = 0;
    comstat->cbInQue = d->Available();
    comstat->cbOutQue = 0;
  }
  return 1;
}

BOOL FT_W32_GetCommModemStatus(FT_HANDLE handle, DWORD* status) {
  auto d = Lookup(handle);
  if (!d || !status) return 0;
  *status = d->ModemStatus();
  return 1;
}

BOOL FT_W32_PurgeComm(FT_HANDLE handle, DWORD flags) {
  auto d = Lookup(handle);
  if (!d) return 0;
  d->Purge(flags);
  return 1;
}

BOOL FT_W32_CloseHandle(FT_HANDLE handle) {
  std::shared_ptr<TFtDevice> d;
  {
    THandles& h = Handles();
    std::lock_guard<std::mutex> g(h.Lock);
    auto it = h.Open.find(handle);
    if (it == h.Open.end()) {
      gLastError.store(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The reference is taken before the erase, which drops the registry's own; the key and
    // MarkClosed are still needed afterwards.
    d = it->second;
    h.Open.erase(it);
    h.InUse.erase(d->Key);
  }
  d->MarkClosed();  // releases waits and writes still running on other threads
  return 1;
}

DWORD FT_W32_GetLastError(FT_HANDLE handle) {
  THandles& h = Handles();
  std::lock_guard<std::mutex> g(h.Lock);
  auto it = h.Open.find(handle);
  // An open handle reports its device's own error, any other the shared one that Lookup sets.
  return it == h.Open.end() ? gLastError.load() : it->second->LastError.load();
}

}  // namespace grendalux::usb
