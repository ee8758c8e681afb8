/*
 * Implements waitable events and cross-thread calls on Linux eventfd descriptors. Setting an event
 * makes its descriptor readable, WaitForAnyEvent polls several of them at once, and Claim settles
 * which waiter gets an automatic-reset event. TCallTarget uses the same kind of descriptor as a
 * doorbell: Call queues a function and rings, Drain runs it on the owning thread, and a shared
 * state record tells the caller how it ended. A per-thread flag records whether a Qt event loop is
 * there to do the draining.
 */
#include "usb/UsbPrimitives.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace grendalux::usb {

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  // The clamp matters because poll treats a negative timeout as no limit, so a deadline already
  // passed would otherwise block forever.
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TEvent::TEvent(bool manualReset, bool initiallySet) : FManual(manualReset) {
  // Non-blocking mode lets Reset and Claim return at once when the counter is zero.
  FFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (initiallySet) Set();
}

TEvent::~TEvent() {
  if (FFd >= 0) ::close(FFd);
}

void TEvent::Set() {
  // Each write adds 1 to the counter and one read takes it all, so three Sets before a wait wake
  // an automatic-reset waiter once, not three times.
  const std::uint64_t one = 1;
  ssize_t r;
  do r = ::write(FFd, &one, sizeof one);
  while (r < 0 && errno == EINTR);
}

void TEvent::Reset() {
  std::uint64_t value;
  ssize_t r;
  do r = ::read(FFd, &value, sizeof value);
  while (r < 0 && errno == EINTR);
}

bool TEvent::Claim() {
  // A manual-reset event keeps its counter, so every waiter sees it until Reset reads it back to
  // zero.
  if (FManual) return true;
  std::uint64_t value;
  ssize_t r;
  do r = ::read(FFd, &value, sizeof value);
  while (r < 0 && errno == EINTR);
  return r == static_cast<ssize_t>(sizeof value);
}

bool TEvent::Wait(int timeoutMs) {
  TEvent* self = this;
  return WaitForAnyEvent(&self, 1, timeoutMs) == 0;
}

int WaitForAnyEvent(TEvent* const* events, int count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[8];
  if (count > 8) count = 8;
  for (;;) {
    for (int i = 0; i < count; ++i) fds[i] = {events[i]->Fd(), POLLIN, 0};
    const int wait = timeoutMs < 0 ? -1 : RemainingMs(deadline);
    const int r = ::poll(fds, static_cast<nfds_t>(count), wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return -1;
    // The lowest index wins when several are ready: with 0 and 2 both set, 0 is returned and 2
    // stays set for the next wait. Callers can order the array by priority.
    for (int i = 0; i < count; ++i)
      if ((fds[i].revents & POLLIN) && events[i]->Claim()) return i;
    // Reached when another waiter claimed the event first. The loop polls again while time is
    // left; a timeout of 0 makes one pass only.
    if (timeoutMs >= 0 && RemainingMs(deadline) == 0) return -1;
  }
}

std::uint32_t MsClock() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  // Compare readings by unsigned subtraction, which survives the wrap: from 4294967290 to 10 gives
  // 16.
  return static_cast<std::uint32_t>(ms);
}

namespace {

thread_local int tEventLoop = -1;  // unknown until asked on this thread

}  // namespace

bool ThreadHasEventLoop() {
  if (tEventLoop < 0) {
    // Workers answer from their start; other threads keep asking until the application and
    // their event dispatcher exist (a "yes" is remembered).
    if (QCoreApplication::instance() && QThread::currentThread()->eventDispatcher()) tEventLoop = 1;
  }
  return tEventLoop == 1;
}

// Settles the answer for this thread, since ThreadHasEventLoop asks Qt only while the flag is
// negative.
void MarkWorkerThread() { tEventLoop = 0; }

// Held by shared_ptr from both sides, because the caller may stop waiting and return while the
// owning thread still uses it. Lock guards the three flags.
struct TCallTarget::TCallState {
  std::mutex Lock;
  std::condition_variable Done;
  bool Started = false;
  bool Finished = false;
  bool Cancelled = false;
};

struct TCallTarget::TPending {
  std::shared_ptr<TCallState> State;
  std::function<void()> Fn;
};

TCallTarget::TCallTarget() : FOwner(std::this_thread::get_id()) {
  FFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The notifier is attached only if the creating thread already has an event dispatcher; without
  // it nothing drains the queue.
  if (FFd >= 0 && ThreadHasEventLoop()) {
    auto* notifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
  }
}

TCallTarget::~TCallTarget() {
  std::lock_guard<std::mutex> g(FLock);
  for (auto& p : FQueue) {
    std::lock_guard<std::mutex> s(p->State->Lock);
    p->State->Cancelled = true;
  }
  FQueue.clear();
  if (FFd >= 0) ::close(FFd);
}

void TCallTarget::Drain() {
  std::uint64_t value;
  // Empties the doorbell before the queue is read. A call pushed later rings again, so it is
  // either taken in this pass or brings another one.
  while (::read(FFd, &value, sizeof value) < 0 && errno == EINTR) {
  }
  for (;;) {
    std::unique_ptr<TPending> p;
    {
      std::lock_guard<std::mutex> g(FLock);
      if (FQueue.empty()) return;
      p = std::move(FQueue.front());
      FQueue.pop_front();
    }
    {
      std::lock_guard<std::mutex> s(p->State->Lock);
      if (p->State->Cancelled) continue;
      // Set under the same lock as the Cancelled test, so either the call starts or the caller
      // withdraws it, never both.
      p->State->Started = true;
    }
    try {
      // Runs with no lock held, so fn may itself hand over calls. An exception is dropped and the
      // call still counts as finished.
      p->Fn();
    } catch (...) {
    }
    std::lock_guard<std::mutex> s(p->State->Lock);
    p->State->Finished = true;
    p->State->Done.notify_all();
  }
}

bool TCallTarget::Call(const std::function<void()>& fn, int timeoutMs,
                       const std::function<bool()>& giveUp) {
  // Queueing here would make the thread wait for itself. On this path an exception from fn reaches
  // the caller.
  if (OnOwnThread()) {
    fn();
    return true;
  }
  if (FFd < 0) return false;
  auto pending = std::make_unique<TPending>();
  pending->State = std::make_shared<TCallState>();
  pending->Fn = fn;
  const std::shared_ptr<TCallState> state = pending->State;
  {
    std::lock_guard<std::mutex> g(FLock);
    // Pushed before the doorbell rings; the other way round, Drain could wake, find nothing and
    // miss the call.
    FQueue.push_back(std::move(pending));
  }
  const std::uint64_t one = 1;
  while (::write(FFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  std::unique_lock<std::mutex> g(state->Lock);
  if (timeoutMs >= 0) {
    if (state->Done.wait_for(g, std::chrono::milliseconds(timeoutMs),
                             [&] { return state->Finished; }))
      return true;
  } else {
    for (;;) {
      if (state->Done.wait_for(g, std::chrono::milliseconds(50), [&] { return state->Finished; }))
        return true;
      if (state->Started) continue;  // running: it will finish
      g.unlock();
      const bool stop = giveUp && giveUp();
      g.lock();
      // Started is tested again because the lock was released while giveUp ran, and the call may
      // have begun meanwhile.
      if (stop && !state->Started) break;
    }
  }
  // After a timeout, false can also mean fn is still running, so whatever it captures by reference
  // must outlive the call itself.
  if (!state->Started) state->Cancelled = true;  // given up: it must not run late
  return state->Finished;
}

void ProcessThreadEvents() {
  if (ThreadHasEventLoop()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace grendalux::usb
