#include "usb/FtLayer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace grendalux::usb {

bool ApplyTtyLine(int fd, std::uint32_t baud, int byteSize, int parity, int stopCode, bool rtscts,
                  bool outX, bool inX, char xon, char xoff);

namespace {

namespace fs = std::filesystem;

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void Signal(int fd) {
  const std::uint64_t one = 1;
  ssize_t r;
  do r = ::write(fd, &one, sizeof one);
  while (r < 0 && errno == EINTR);
}

void Drain(int fd) {
  std::uint64_t v;
  ssize_t r;
  do r = ::read(fd, &v, sizeof v);
  while (r < 0 && errno == EINTR);
}

// One open device.
class TFtDevice {
 public:
  TFtDevice() {
    FCancelFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    FAbortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  virtual ~TFtDevice() {
    if (FCancelFd >= 0) ::close(FCancelFd);
    if (FAbortFd >= 0) ::close(FAbortFd);
  }
  [[nodiscard]] bool Valid() const { return FCancelFd >= 0 && FAbortFd >= 0; }

  virtual DWORD Available() = 0;
  virtual long Read(std::uint8_t* buffer, DWORD count) = 0;  // never blocks; -1 on error
  virtual bool Write(const std::uint8_t* data, DWORD count, DWORD& done) = 0;
  // Blocks until received data waits (true, with the mask) or the wait is released (false).
  virtual bool WaitEvent(DWORD& mask) = 0;
  virtual bool ApplyDcb(const FTDCB& dcb) = 0;
  virtual DWORD ModemStatus() = 0;
  virtual void Escape(DWORD function) = 0;
  virtual void Purge(DWORD flags) = 0;

  void SetMask(DWORD mask) {
    FMask.store(mask);
    Signal(FCancelFd);  // a waiter re-reads the mask
  }
  void MarkClosed() {
    FClosed.store(true);
    Signal(FCancelFd);
    Signal(FAbortFd);
  }
  void AbortWrites() { Signal(FAbortFd); }

  std::string Key;  // what makes it exclusive (path or virtual serial)
  std::atomic<DWORD> LastError{0};
  std::mutex DcbLock;
  FTDCB Dcb;

 protected:
  bool Released() const { return FClosed.load() || FMask.load() == 0; }
  int FCancelFd = -1;
  int FAbortFd = -1;
  std::atomic<DWORD> FMask{0};
  std::atomic<bool> FClosed{false};
};

class TTtyDevice final : public TFtDevice {
 public:
  explicit TTtyDevice(int fd) : FFd(fd) {}
  ~TTtyDevice() override { ::close(FFd); }

  DWORD Available() override {
    int n = 0;
    if (ioctl(FFd, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<DWORD>(n);
  }

  long Read(std::uint8_t* buffer, DWORD count) override {
    for (;;) {
      const ssize_t r = ::read(FFd, buffer, count);
      if (r >= 0) return r;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      LastError.store(ERROR_GEN_FAILURE);
      return -1;
    }
  }

  bool Write(const std::uint8_t* data, DWORD count, DWORD& done) override {
    done = 0;
    Drain(FAbortFd);
    while (done < count) {
      if (FClosed.load()) {
        LastError.store(ERROR_OPERATION_ABORTED);
        return false;
      }
      const ssize_t r = ::write(FFd, data + done, count - done);
      if (r > 0) {
        done += static_cast<DWORD>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        LastError.store(ERROR_GEN_FAILURE);
        return false;
      }
      pollfd fds[2] = {{FFd, POLLOUT, 0}, {FAbortFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents & POLLIN) {
        LastError.store(ERROR_OPERATION_ABORTED);
        return false;
      }
      if (fds[0].revents & (POLLERR | POLLHUP)) {
        LastError.store(ERROR_GEN_FAILURE);
        return false;
      }
    }
    return true;
  }

  bool WaitEvent(DWORD& mask) override {
    for (;;) {
      if (Released()) return false;
      if (!FLost && Available() > 0) {
        mask = EV_RXCHAR;
        return true;
      }
      pollfd fds[2] = {{FCancelFd, POLLIN, 0}, {FFd, POLLIN, 0}};
      // A device that hung up is only waited on for release: it would report readiness forever.
      const int r = ::poll(fds, FLost ? 1 : 2, -1);
      if (r < 0 && errno != EINTR) return false;
      if (fds[0].revents & POLLIN) Drain(FCancelFd);
      if (!FLost && (fds[1].revents & (POLLHUP | POLLERR)) && Available() == 0) {
        FLost = true;
        mask = EV_ERR;
        return true;
      }
    }
  }

  bool ApplyDcb(const FTDCB& d) override {
    const bool rtscts =
        (d.Flags & dcb_OutxCtsFlow) || (d.Flags & dcb_RtsControlMask) == dcb_RtsControlHandshake;
    return ApplyTtyLine(FFd, d.BaudRate, d.ByteSize, d.Parity, d.StopBits, rtscts,
                        (d.Flags & dcb_OutX) != 0, (d.Flags & dcb_InX) != 0, d.XonChar, d.XoffChar);
  }

  DWORD ModemStatus() override {
    int bits = 0;
    if (ioctl(FFd, TIOCMGET, &bits) != 0) return 0;
    DWORD s = 0;
    if (bits & TIOCM_CTS) s |= MS_CTS_ON;
    if (bits & TIOCM_DSR) s |= MS_DSR_ON;
    if (bits & TIOCM_RNG) s |= MS_RING_ON;
    if (bits & TIOCM_CAR) s |= MS_RLSD_ON;
    return s;
  }

  void Escape(DWORD function) override {
    int bit = 0;
    bool set = false;
    switch (function) {
      case SETRTS:
        bit = TIOCM_RTS;
        set = true;
        break;
      case CLRRTS:
        bit = TIOCM_RTS;
        break;
      case SETDTR:
        bit = TIOCM_DTR;
        set = true;
        break;
      case CLRDTR:
        bit = TIOCM_DTR;
        break;
      default:
        return;
    }
    (void)ioctl(FFd, set ? TIOCMBIS : TIOCMBIC, &bit);  // not every device has modem lines
  }

  void Purge(DWORD flags) override {
    if (flags & PURGE_TXABORT) AbortWrites();
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) tcflush(FFd, TCIFLUSH);
    if (flags & PURGE_TXCLEAR) tcflush(FFd, TCOFLUSH);
  }

 private:
  int FFd;
  bool FLost = false;  // only the com thread waits, so this needs no lock
};

class TVirtualDevice final : public TFtDevice {
 public:
  explicit TVirtualDevice(std::unique_ptr<IFtVirtualDevice> device) : FDevice(std::move(device)) {
    FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  ~TVirtualDevice() override {
    if (FWakeFd >= 0) ::close(FWakeFd);
  }

  DWORD Available() override {
    std::lock_guard<std::mutex> g(FLock);
    FDevice->Advance(NowMs());
    return static_cast<DWORD>(FDevice->Pending());
  }

  long Read(std::uint8_t* buffer, DWORD count) override {
    std::lock_guard<std::mutex> g(FLock);
    return static_cast<long>(FDevice->Transmit(buffer, count));
  }

  bool Write(const std::uint8_t* data, DWORD count, DWORD& done) override {
    {
      std::lock_guard<std::mutex> g(FLock);
      FDevice->Receive(data, count);
    }
    done = count;
    Signal(FWakeFd);
    return true;
  }

  bool WaitEvent(DWORD& mask) override {
    for (;;) {
      if (Released()) return false;
      int wait;
      {
        std::lock_guard<std::mutex> g(FLock);
        wait = FDevice->Advance(NowMs());
        if (FDevice->Pending() > 0) {
          mask = EV_RXCHAR;
          return true;
        }
      }
      pollfd fds[2] = {{FCancelFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
      const int r = ::poll(fds, 2, wait);
      if (r < 0 && errno != EINTR) return false;
      if (fds[0].revents & POLLIN) Drain(FCancelFd);
      if (fds[1].revents & POLLIN) Drain(FWakeFd);
    }
  }

  bool ApplyDcb(const FTDCB& d) override {
    std::lock_guard<std::mutex> g(FLock);
    FDevice->SetBaud(d.BaudRate);
    return true;
  }
  DWORD ModemStatus() override { return MS_CTS_ON | MS_DSR_ON; }
  void Escape(DWORD) override {}
  void Purge(DWORD flags) override {
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) {
      std::lock_guard<std::mutex> g(FLock);
      std::uint8_t sink[256];
      while (FDevice->Transmit(sink, sizeof sink) > 0) {
      }
    }
  }

 private:
  std::mutex FLock;
  std::unique_ptr<IFtVirtualDevice> FDevice;
  int FWakeFd = -1;
};

struct TRegistry {
  std::mutex Lock;
  std::map<FT_HANDLE, std::shared_ptr<TFtDevice>> Open;
  std::set<std::string> InUse;
  FT_HANDLE Next = 1;
  std::vector<TFtVirtualEntry> Virtual;
  std::string SysfsRoot = "/sys";
};

TRegistry& Registry() {
  static TRegistry r;
  return r;
}

std::atomic<DWORD> gLastError{0};

std::shared_ptr<TFtDevice> Lookup(FT_HANDLE handle) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  auto it = r.Open.find(handle);
  if (it == r.Open.end()) {
    gLastError.store(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

// ftdi_sio adapters: /sys/bus/usb-serial/devices/ttyUSBn -> .../<usb device>/<interface>/ttyUSBn
void AddSysfsDevices(const std::string& root, std::vector<TFtDeviceEntry>& out) {
  std::error_code ec;
  const fs::path dir = fs::path(root) / "bus/usb-serial/devices";
  std::vector<std::pair<std::string, fs::path>> ttys;
  for (const auto& e : fs::directory_iterator(dir, ec))
    ttys.emplace_back(e.path().filename(), e.path());
  // Natural order: ttyUSB2 before ttyUSB10.
  std::sort(ttys.begin(), ttys.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
  });
  for (const auto& [name, link] : ttys) {
    const fs::path real = fs::canonical(link, ec);
    if (ec) continue;
    const fs::path driver = fs::read_symlink(real / "driver", ec);
    if (ec || driver.filename() != "ftdi_sio") continue;
    const fs::path usbDevice = real.parent_path().parent_path();
    std::string vendor = ReadLine(usbDevice / "idVendor");
    std::transform(vendor.begin(), vendor.end(), vendor.begin(), ::tolower);
    if (vendor != "0403") continue;
    out.push_back(
        {ReadLine(usbDevice / "serial"), ReadLine(usbDevice / "product"), "/dev/" + name});
  }
}

void AddDeclaredDevices(std::vector<TFtDeviceEntry>& out) {
  const char* env = std::getenv("GRENDALUX_USB_DEVICES");
  if (!env) return;
  std::string text(env);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t a = item.find('|');
    const std::size_t b = a == std::string::npos ? a : item.find('|', a + 1);
    if (b == std::string::npos) continue;  // not SERIAL|DESCRIPTION|PATH
    TFtDeviceEntry e{item.substr(0, a), item.substr(a + 1, b - a - 1), item.substr(b + 1)};
    if (!e.Path.empty()) out.push_back(std::move(e));
  }
}

void CopyText(const std::string& text, void* buffer) {
  char* out = static_cast<char*>(buffer);
  const std::size_t n = std::min(text.size(), kFtListBufferSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

std::vector<TFtDeviceEntry> FT_EnumerateDevices() {
  std::vector<TFtDeviceEntry> out;
  std::string root;
  std::vector<std::pair<std::string, std::string>> virt;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    root = r.SysfsRoot;
    for (const auto& v : r.Virtual) virt.emplace_back(v.Serial, v.Description);
  }
  AddSysfsDevices(root, out);
  AddDeclaredDevices(out);
  for (auto& [serial, description] : virt) out.push_back({serial, description, {}});
  return out;
}

void FT_SetVirtualDevices(std::vector<TFtVirtualEntry> entries) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  r.Virtual = std::move(entries);
}

void FT_SetSysfsRoot(const std::string& root) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  r.SysfsRoot = root;
}

FT_STATUS FT_ListDevices(void* arg1, void* arg2, DWORD flags) {
  const std::vector<TFtDeviceEntry> devices = FT_EnumerateDevices();
  if (flags == FT_LIST_NUMBER_ONLY) {
    if (!arg1) return FT_INVALID_PARAMETER;
    *static_cast<DWORD*>(arg1) = static_cast<DWORD>(devices.size());
    return FT_OK;
  }
  if ((flags & FT_LIST_BY_INDEX) && arg2) {
    const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(arg1));
    if (index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    if ((flags & 0xFF) == FT_OPEN_BY_SERIAL_NUMBER) {
      CopyText(devices[index].Serial, arg2);
      return FT_OK;
    }
    if ((flags & 0xFF) == FT_OPEN_BY_DESCRIPTION) {
      CopyText(devices[index].Description, arg2);
      return FT_OK;
    }
  }
  return FT_INVALID_PARAMETER;
}

FT_HANDLE FT_W32_CreateFile(const char* reference, DWORD, DWORD, void*, DWORD, DWORD flags, void*) {
  const std::string ref = reference ? reference : "";
  const bool bySerial = (flags & FT_OPEN_BY_SERIAL_NUMBER) != 0;
  const bool byDescription = (flags & FT_OPEN_BY_DESCRIPTION) != 0;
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
  TRegistry& r = Registry();
  const std::string key = it->Path.empty() ? "virtual:" + it->Serial : it->Path;
  {
    std::lock_guard<std::mutex> g(r.Lock);
    if (r.InUse.count(key)) {
      gLastError.store(ERROR_ACCESS_DENIED);
      return kInvalidFtHandle;
    }
  }
  std::shared_ptr<TFtDevice> device;
  if (it->Path.empty()) {
    std::function<std::unique_ptr<IFtVirtualDevice>()> create;
    {
      std::lock_guard<std::mutex> g(r.Lock);
      for (const auto& v : r.Virtual)
        if (v.Serial == it->Serial) create = v.Create;
    }
    std::unique_ptr<IFtVirtualDevice> inner = create ? create() : nullptr;
    if (!inner) {
      gLastError.store(ERROR_FILE_NOT_FOUND);
      return kInvalidFtHandle;
    }
    device = std::make_shared<TVirtualDevice>(std::move(inner));
  } else {
    const int fd = ::open(it->Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      gLastError.store(errno == EACCES || errno == EBUSY ? ERROR_ACCESS_DENIED
                                                         : ERROR_FILE_NOT_FOUND);
      return kInvalidFtHandle;
    }
    (void)ioctl(fd, TIOCEXCL);  // exclusive, as the adapter's own driver is
    device = std::make_shared<TTtyDevice>(fd);
    FTDCB initial;
    initial.BaudRate = 9600;
    device->ApplyDcb(initial);
  }
  if (!device->Valid()) {
    gLastError.store(ERROR_GEN_FAILURE);
    return kInvalidFtHandle;
  }
  device->Key = key;
  std::lock_guard<std::mutex> g(r.Lock);
  if (r.InUse.count(key)) {
    gLastError.store(ERROR_ACCESS_DENIED);
    return kInvalidFtHandle;
  }
  r.InUse.insert(key);
  const FT_HANDLE h = r.Next++;
  r.Open[h] = std::move(device);
  return h;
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
  if (dcb->BaudRate == 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > 4 ||
      dcb->StopBits > 2) {
    d->LastError.store(ERROR_INVALID_PARAMETER);
    return 0;
  }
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
  if (d->Available() > 0) {
    *mask = EV_RXCHAR;
    return 1;
  }
  if (!overlapped) {
    DWORD m = 0;
    if (!d->WaitEvent(m)) {
      d->LastError.store(ERROR_OPERATION_ABORTED);
      return 0;
    }
    *mask = m;
    return 1;
  }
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
  if (done) *done = written;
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
  if (!wait) {
    if (d->Available() == 0) {
      d->LastError.store(ERROR_IO_INCOMPLETE);
      return 0;
    }
    mask = EV_RXCHAR;
  } else if (!d->WaitEvent(mask)) {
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
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Open.find(handle);
    if (it == r.Open.end()) {
      gLastError.store(ERROR_INVALID_HANDLE);
      return 0;
    }
    d = it->second;
    r.Open.erase(it);
    r.InUse.erase(d->Key);
  }
  d->MarkClosed();  // releases waits and writes still running on other threads
  return 1;
}

DWORD FT_W32_GetLastError(FT_HANDLE handle) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  auto it = r.Open.find(handle);
  return it == r.Open.end() ? gLastError.load() : it->second->LastError.load();
}

}  // namespace grendalux::usb
