/*
 * Provides events that threads can wait on together, and runs a function on the thread of a given
 * QObject while the caller waits. The events are eventfd counters: Set raises one, WaitForAnyEvent
 * polls a group, and Claim consumes it for automatic reset. The cross-thread call travels through
 * Qt's queued invocation, with a shared record of started, finished and cancelled flags linking
 * both sides. Two thin entry points choose between a fixed timeout and a give-up test, and one
 * implementation serves both.
 */
#include "usb/usbMisc.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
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
  // Whole milliseconds are rounded down, so 1.9 ms left gives 1 and anything below 1 ms gives 0,
  // which makes poll return at once.
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TEvent::TEvent(bool manualReset, bool initiallySet) : FManual(manualReset) {
  FFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (initiallySet) Set();
}

TEvent::~TEvent() {
  if (FFd >= 0) ::close(FFd);
}

void TEvent::Set() {
  const std::uint64_t one = 1;
  ssize_t r;
  do r = ::write(FFd, &one, sizeof one);
  while (r < 0 && errno == EINTR);
}

// Reading sets the counter to zero however many Sets came before; if it is already zero, the read
// fails at once and nothing changes.
void TEvent::Reset() {
  std::uint64_t value;
  ssize_t r;
  do r = ::read(FFd, &value, sizeof value);
  while (r < 0 && errno == EINTR);
}

bool TEvent::Claim() {
  if (FManual) return true;
  std::uint64_t value;
  ssize_t r;
  do r = ::read(FFd, &value, sizeof value);
  while (r < 0 && errno == EINTR);
  // Only one reader gets the eight bytes. A slower waiter's read fails on the emptied counter, and
  // this returns false.
  return r == static_cast<ssize_t>(sizeof value);
}

bool TEvent::Wait(int timeoutMs) {
  TEvent* self = this;
  return WaitForAnyEvent(&self, 1, timeoutMs) == 0;
}

int WaitForAnyEvent(TEvent* const* events, int count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[8];
  // The array has room for eight descriptors, so events from index 8 on are not watched.
  if (count > 8) count = 8;
  for (;;) {
    for (int i = 0; i < count; ++i) fds[i] = {events[i]->Fd(), POLLIN, 0};
    // With a negative timeout the deadline computed above is not consulted, and poll waits without
    // limit.
    const int wait = timeoutMs < 0 ? -1 : RemainingMs(deadline);
    const int r = ::poll(fds, static_cast<nfds_t>(count), wait);
    if (r < 0) {
      // A signal cut the poll short; the next round recomputes the time left, so interruptions do
      // not lengthen the wait.
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return -1;
    for (int i = 0; i < count; ++i)
      if ((fds[i].revents & POLLIN) && events[i]->Claim()) return i;
    if (timeoutMs >= 0 && RemainingMs(deadline) == 0) return -1;
  }
}

std::uint32_t MsClock() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return static_cast<std::uint32_t>(ms);
}

namespace {

struct TCallState {
  std::mutex Lock;
  std::condition_variable Done;
  bool Started = false;
  bool Finished = false;
  bool Cancelled = false;
};

}  // namespace

namespace {
bool CallOnObjectThreadImpl(QObject* context, const std::function<void()>& fn, int timeoutMs,
                            const std::function<bool()>* giveUp);
}

bool CallOnObjectThread(QObject* context, const std::function<void()>& fn, int timeoutMs) {
  return CallOnObjectThreadImpl(context, fn, timeoutMs, nullptr);
}

bool CallOnObjectThreadUntil(QObject* context, const std::function<void()>& fn,
                             const std::function<bool()>& giveUp) {
  // The -1 selects the unlimited branch, so only giveUp can end the wait before the function has
  // started.
  return CallOnObjectThreadImpl(context, fn, -1, &giveUp);
}

namespace {
bool CallOnObjectThreadImpl(QObject* context, const std::function<void()>& fn, int timeoutMs,
                            const std::function<bool()>* giveUp) {
  if (!context) return false;
  // A queued call to the current thread could not run while that thread waits for it, so fn runs
  // directly and its exceptions reach the caller.
  if (context->thread() == QThread::currentThread()) {
    fn();
    return true;
  }
  // Shared between the waiting caller and the queued lambda, so it stays valid for whichever
  // finishes last.
  auto state = std::make_shared<TCallState>();
  // Delivery needs a running event loop in the thread of context. The lambda copies fn, so the
  // queued call does not depend on the caller's function object.
  const bool queued = QMetaObject::invokeMethod(
      context,
      [state, fn] {
        {
          std::lock_guard<std::mutex> g(state->Lock);
          // The caller has already stopped waiting and returned, so running fn now could touch
          // data that is gone.
          if (state->Cancelled) return;
          state->Started = true;
        }
        try {
          fn();
        } catch (...) {
        }
        std::lock_guard<std::mutex> g(state->Lock);
        // Set even when fn threw, so the caller receives true and does not learn of the exception.
        state->Finished = true;
        state->Done.notify_all();
      },
      Qt::QueuedConnection);
  if (!queued) return false;
  std::unique_lock<std::mutex> g(state->Lock);
  if (timeoutMs >= 0) {
    if (state->Done.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return state->Finished; }))
      return true;
  } else {
    for (;;) {
      if (state->Done.wait_for(g, std::chrono::milliseconds(50), [&] { return state->Finished; }))
        return true;
      if (state->Started) continue;  // running: it will finish
      // giveUp runs unlocked so that it cannot hold up the target thread, which needs this lock to
      // mark the call as started.
      g.unlock();
      const bool stop = giveUp && (*giveUp)();
      g.lock();
      if (stop && !state->Started) break;
    }
  }
  // A call that has started cannot be withdrawn. If the timeout passes while it runs, the result
  // is false although fn goes on to its end.
  if (!state->Started) state->Cancelled = true;  // given up: it must not run late
  return state->Finished;
}
}  // namespace

void ProcessThreadEvents() {
  // Does nothing on a thread without an event dispatcher or before the application object exists.
  // The 5 limits the processing to about 5 ms per call.
  if (QThread::currentThread()->eventDispatcher() && QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace grendalux::usb
