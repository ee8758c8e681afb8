// The devices behind the FT calls: ttys and the program's virtual devices. Waits are done
// with poll() and cancelled through an eventfd, so no thread spins.

#include "usb/FtDevices.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace grendalux::usb {

bool ApplyTtyLine(int fd, std::uint32_t baud, int byteSize, int parity, int stopCode, bool rtscts,
                  bool outX, bool inX, char xon, char xoff);

namespace {

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Adds one to the eventfd counter. Several signals before a Drain merge into one wake-up, so a
// woken thread must check the state itself rather than count signals.
void Signal(int fd) {
  const std::uint64_t one = 1;
  ssize_t r;
  do r = ::write(fd, &one, sizeof one);
  while (r < 0 && errno == EINTR);
}

// Reading resets the counter to zero, so the next poll can block again. The descriptors are
// non-blocking, so draining an unsignalled one returns at once.
void Drain(int fd) {
  std::uint64_t v;
  ssize_t r;
  do r = ::read(fd, &v, sizeof v);
  while (r < 0 && errno == EINTR);
}

}  // namespace

TFtDevice::TFtDevice() {
  // Two descriptors, so that a new event mask wakes the event wait without breaking off a write.
  FCancelFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  FAbortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TFtDevice::~TFtDevice() {
  if (FCancelFd >= 0) ::close(FCancelFd);
  if (FAbortFd >= 0) ::close(FAbortFd);
}

void TFtDevice::SetMask(DWORD mask) {
  // Stored before the signal, so the thread it wakes already sees the new mask.
  FMask.store(mask);
  Signal(FCancelFd);  // a waiter re-reads the mask
}

void TFtDevice::MarkClosed() {
  // The flag goes first: a write that drains the abort signal as it starts still finds FClosed
  // set.
  FClosed.store(true);
  Signal(FCancelFd);
  Signal(FAbortFd);
}

void TFtDevice::AbortWrites() { Signal(FAbortFd); }

namespace {

class TTtyDevice final : public TFtDevice {
 public:
  // Takes over the descriptor and closes it when the last reference to the device goes.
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
      // The descriptor is non-blocking, so no data is reported as a read of zero bytes, not as an
      // error.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      LastError.store(ERROR_GEN_FAILURE);
      return -1;
    }
  }

  bool Write(const std::uint8_t* data, DWORD count, DWORD& done) override {
    done = 0;
    // Clears an abort left from before this write, which would otherwise cancel it at its first
    // wait.
    Drain(FAbortFd);
    while (done < count) {
      if (FClosed.load()) {
        LastError.store(ERROR_OPERATION_ABORTED);
        return false;
      }
      const ssize_t r = ::write(FFd, data + done, count - done);
      if (r > 0) {
        // The terminal may take only part: if 4 of 10 bytes go, the next round writes 6 from data
        // + 4.
        done += static_cast<DWORD>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        LastError.store(ERROR_GEN_FAILURE);
        return false;
      }
      // The output is full, so this waits without a time limit for room or for an abort. An
      // interrupted poll leaves revents at zero and the write is tried again.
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
      // Tested in each round, because a wake-up through FCancelFd only says that the mask or the
      // closed flag may have changed.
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
      // A hang-up counts only once no bytes are left, so data that arrived before it is still
      // reported as EV_RXCHAR. EV_ERR is then given once, and later waits end only by release.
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
    // Wakes a write blocked in poll; bytes the terminal has already taken are dropped only by
    // PURGE_TXCLEAR.
    if (flags & PURGE_TXABORT) AbortWrites();
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) tcflush(FFd, TCIFLUSH);
    if (flags & PURGE_TXCLEAR) tcflush(FFd, TCOFLUSH);
  }

 private:
  int FFd;
  bool FLost = false;  // only the com thread waits, so this needs no lock
};

// Drives an in-process device by the clock instead of a descriptor. Calls into it go through
// FLock, which WaitEvent lets go before it sleeps so that other threads can read and write
// meanwhile.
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
    // Advanced first, so that output due by now is counted.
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
    // Signalled after the lock is released. The waiter may be sleeping on an older timeout, and
    // the bytes just received can make a reply due sooner.
    Signal(FWakeFd);
    return true;
  }

  bool WaitEvent(DWORD& mask) override {
    for (;;) {
      if (Released()) return false;
      int wait;
      {
        std::lock_guard<std::mutex> g(FLock);
        // Advance gives the time until the device next needs attention, which becomes the poll
        // timeout. Pending output is looked at under the same lock, before sleeping.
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
    // Only the bit rate reaches the device; the other line settings are accepted without effect.
    FDevice->SetBaud(d.BaudRate);
    return true;
  }
  DWORD ModemStatus() override { return MS_CTS_ON | MS_DSR_ON; }
  void Escape(DWORD) override {}
  void Purge(DWORD flags) override {
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) {
      std::lock_guard<std::mutex> g(FLock);
      std::uint8_t sink[256];
      // Unread output is read away in pieces of up to 256 bytes until none is left. The transmit
      // flags need no work, as Write hands its bytes over at once.
      while (FDevice->Transmit(sink, sizeof sink) > 0) {
      }
    }
  }

 private:
  std::mutex FLock;
  std::unique_ptr<IFtVirtualDevice> FDevice;
  int FWakeFd = -1;
};

}  // namespace

std::shared_ptr<TFtDevice> OpenTtyDevice(const std::string& path, DWORD& error) {
  // O_NOCTTY keeps the tty from becoming the program's controlling terminal. O_NONBLOCK lets the
  // open return without waiting for carrier, and the read and write loops above depend on it.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == EACCES || errno == EBUSY ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  (void)ioctl(fd, TIOCEXCL);  // exclusive, as the adapter's own driver is
  auto device = std::make_shared<TTtyDevice>(fd);
  FTDCB initial;
  // A starting rate, in force until FT_W32_SetCommState applies another.
  initial.BaudRate = 9600;
  device->ApplyDcb(initial);
  return device;
}

std::shared_ptr<TFtDevice> OpenVirtualDevice(std::unique_ptr<IFtVirtualDevice> device) {
  return std::make_shared<TVirtualDevice>(std::move(device));
}

}  // namespace grendalux::usb
