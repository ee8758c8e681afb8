#pragma once
// A raw pseudo-terminal pair: the test writes the meter's bytes to the master side; the
// link opens the slave device with a real QSerialPort.

#include <QString>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace grendalux::testing {

class TPtyPair {
 public:
  TPtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&FMaster, &FSlave, name, &raw, nullptr) == 0) {
      ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
      FPath = QString::fromLocal8Bit(name);
    }
  }
  ~TPtyPair() {
    if (FSlave >= 0) ::close(FSlave);
    if (FMaster >= 0) ::close(FMaster);
  }
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  [[nodiscard]] bool Ok() const { return !FPath.isEmpty(); }
  [[nodiscard]] const QString& Path() const { return FPath; }
  // Writes all the bytes, waiting while the terminal is full (the link may not be reading
  // yet). Gives up, false, on a write error, after `timeoutMs` without progress, or once
  // Abandon was called, so a writer thread can always be joined.
  bool Write(const std::vector<std::uint8_t>& bytes, int timeoutMs = 30000) const {
    std::size_t done = 0;
    int idleMs = 0;
    while (done < bytes.size()) {
      if (FAbandon.load() || idleMs > timeoutMs) return false;
      const ssize_t r = ::write(FMaster, bytes.data() + done, bytes.size() - done);
      if (r > 0) {
        done += static_cast<std::size_t>(r);
        idleMs = 0;
      } else if (r < 0 && errno == EAGAIN) {
        pollfd out{FMaster, POLLOUT, 0};
        if (::poll(&out, 1, 20) == 0) idleMs += 20;  // short, so Abandon is seen
      } else if (r < 0 && errno != EINTR) {
        return false;
      }
    }
    return true;
  }
  // Makes a Write running on another thread give up.
  void Abandon() { FAbandon = true; }

 private:
  std::atomic<bool> FAbandon{false};
  int FMaster = -1;
  int FSlave = -1;  // held so the terminal does not hang up between clients
  QString FPath;
};

}  // namespace grendalux::testing
