#include "link/MainThreadNotices.h"

#include "usb/UsbPort.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace grendalux {

TMainThreadNotices::TMainThreadNotices() : FOwner(std::this_thread::get_id()) {
  FFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FFd >= 0) {
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    QObject::connect(FNotifier, &QSocketNotifier::activated, this, [this] { Drain(); });
  }
}

TMainThreadNotices::~TMainThreadNotices() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FQueue.clear();
  }
  delete FNotifier;  // before its descriptor closes
  if (FFd >= 0) ::close(FFd);
}

void TMainThreadNotices::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FQueue.push_back(std::move(work));
  }
  const std::uint64_t one = 1;
  while (::write(FFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TMainThreadNotices::Drain() {
  std::uint64_t value;
  while (::read(FFd, &value, sizeof value) < 0 && errno == EINTR) {
  }
  // One at a time: a handler may run a nested event loop that drains the rest in order.
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> g(FLock);
      if (FQueue.empty()) return;
      work = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      work();
    } catch (const std::exception& e) {
      usb::HandleUsbException(e);  // the application's handler, as for the port's own events
    }
  }
}

}  // namespace grendalux
