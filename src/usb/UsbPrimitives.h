#pragma once
// Small primitives of the USB port layer: events that can be waited on together with file
// descriptors (eventfd), the millisecond and tick clocks, and the hand-over of a call to the
// thread that owns a QObject with a bounded wait.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

// A QObject that other threads can hand calls to. The calls run on the thread that created
// it, in order, taken from its own queue when an eventfd doorbell rings in that thread's event
// loop; the data never passes through the toolkit's cross-thread queue.
class TCallTarget : public QObject {
 public:
  TCallTarget();
  ~TCallTarget() override;
  // Runs fn on the target's thread and waits up to timeoutMs (-1: until giveUp() holds, checked
  // every 50 ms). A call not started when the wait ends is cancelled and never runs late.
  // True when fn ran to its end. On the target's own thread fn runs at once.
  bool Call(const std::function<void()>& fn, int timeoutMs,
            const std::function<bool()>& giveUp = nullptr);
  [[nodiscard]] bool OnOwnThread() const { return std::this_thread::get_id() == FOwner; }

 private:
  struct TCallState;
  struct TPending;
  void Drain();

  std::mutex FLock;
  std::deque<std::unique_ptr<TPending>> FQueue;
  int FFd = -1;
  std::thread::id FOwner;
};

// Whether the calling thread runs a toolkit event loop (a thread that created a TCallTarget
// with an event dispatcher); worker threads never touch the toolkit.
bool ThreadHasEventLoop();
// Marks the calling thread as a worker without an event loop.
void MarkWorkerThread();

// Handles pending queued calls of the current thread, if it has an event loop.
void ProcessThreadEvents();

}  // namespace grendalux::usb
