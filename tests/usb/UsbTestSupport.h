#pragma once
// Helpers for the USB layer's tests: an application object for the main thread's queued
// calls, pumping events until a condition holds, and pseudo-terminal pairs declared as USB
// adapters.

#include "support/ScopedEnv.h"
#include "usb/UsbPrimitives.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace grendalux::usb::test {

inline QCoreApplication* EnsureApp() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "usb-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
  return QCoreApplication::instance();
}

// Handles the main thread's events until pred() holds or timeoutMs passed; returns pred().
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

inline void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// A pseudo-terminal declared in GRENDALUX_USB_DEVICES as serial `serial`.
class TPtyAdapter {
 public:
  explicit TPtyAdapter(const std::string& serial = "PTY0001",
                       const std::string& description = "Test Adapter") {
    int slave = -1;
    char name[128];
    if (openpty(&FMaster, &slave, name, nullptr, nullptr) != 0) return;
    ::close(slave);
    FPath = name;
    ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    Serial = serial;
    FEnv.Set("GRENDALUX_USB_DEVICES", (serial + "|" + description + "|" + FPath).c_str());
  }
  ~TPtyAdapter() {
    if (FMaster >= 0) ::close(FMaster);
  }
  [[nodiscard]] bool Valid() const { return FMaster >= 0; }
  void Write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t r = ::write(FMaster, bytes.data() + done, bytes.size() - done);
      if (r > 0) done += static_cast<std::size_t>(r);
    }
  }
  // Reads what the port wrote until `count` bytes arrived or timeoutMs passed.
  std::string Read(std::size_t count, int timeoutMs = 3000) const {
    std::string out;
    QElapsedTimer t;
    t.start();
    while (out.size() < count && t.elapsed() < timeoutMs) {
      pollfd p{FMaster, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buf[256];
        const ssize_t r = ::read(FMaster, buf, sizeof buf);
        if (r > 0) out.append(buf, static_cast<std::size_t>(r));
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return out;
  }
  std::string Serial;

 private:
  int FMaster = -1;
  std::string FPath;
  grendalux::testing::TScopedEnv FEnv;  // the adapter declared while it exists
};

}  // namespace grendalux::usb::test
