#pragma once
// Hands work from worker threads to the thread that created the object (the main thread), in
// the order it was posted, without waiting for it. The work waits in our own locked queue and
// an eventfd doorbell wakes the owner's event loop, so nothing passes through the toolkit's
// cross-thread event queue, whose locking the thread checker cannot see.

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace grendalux {

class TMainThreadNotices : public QObject {
 public:
  // Must be created on a thread that runs an event loop.
  TMainThreadNotices();
  // Work still waiting is dropped. Threads that post must have ended.
  ~TMainThreadNotices() override;

  // Any thread. Never blocks beyond a short lock.
  void Post(std::function<void()> work);
  // Runs everything waiting now, on the owner's thread (also done by the event loop).
  void Drain();
  [[nodiscard]] bool OnOwnerThread() const { return std::this_thread::get_id() == FOwner; }

 private:
  std::mutex FLock;
  std::deque<std::function<void()>> FQueue;
  int FFd = -1;
  QSocketNotifier* FNotifier = nullptr;  // a child
  std::thread::id FOwner;
};

}  // namespace grendalux
