#pragma once
// Small primitives of the USB port layer: events that can be waited on together with file
// descriptors (eventfd), the millisecond and tick clocks, and the hand-over of a call to the
// thread that owns a QObject with a bounded wait.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace grendalux::usb {

// An event on an eventfd: automatic reset (a successful wait consumes it) or manual reset.
class TEvent {
 public:
  explicit TEvent(bool manualReset, bool initiallySet = false);
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  [[nodiscard]] bool Valid() const { return FFd >= 0; }
  void Set();
  void Reset();
  // Waits up to timeoutMs (-1 = no limit); true when the event was (and, for automatic reset,
  // has now been consumed) set.
  bool Wait(int timeoutMs);
  [[nodiscard]] int Fd() const { return FFd; }
  [[nodiscard]] bool ManualReset() const { return FManual; }
  // After poll() reported the fd readable: claims the event. False when another waiter of an
  // automatic-reset event was faster.
  bool Claim();

 private:
  int FFd = -1;
  bool FManual = false;
};

// Waits until one of the events is set; returns its index, or -1 when timeoutMs passed.
int WaitForAnyEvent(TEvent* const* events, int count, int timeoutMs);

// Millisecond clock kept to 32 bits (wraps after about 49 days) and the 55 ms tick clock.
std::uint32_t MsClock();

inline std::uint32_t TickCount() { return MsClock() / 55u; }

// Runs fn on the thread of `context` and waits for it up to timeoutMs. A call that has not
// started when the time is up is cancelled (it never runs late). Returns true when fn ran to
// its end within the time. When the calling thread is the context's thread, fn runs at once.
bool CallOnObjectThread(QObject* context, const std::function<void()>& fn, int timeoutMs);

// The same without a time limit, giving up (as above) when giveUp() turns true; checked every
// 50 ms.
bool CallOnObjectThreadUntil(QObject* context, const std::function<void()>& fn,
                             const std::function<bool()>& giveUp);

// Handles pending queued calls of the current thread, if it has an event loop.
void ProcessThreadEvents();

}  // namespace grendalux::usb
