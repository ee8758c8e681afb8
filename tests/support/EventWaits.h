#pragma once
// Waits that end on the event itself, not after a fixed time, so a busy machine only makes
// them slower. Header-only; the test links Qt6::Test.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace grendalux::testing {

// An event posted behind everything else: posted events are handled in order of priority,
// then of posting.
class TPostedMarker : public QObject {
 public:
  TPostedMarker() {
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority - 1);
  }
  [[nodiscard]] bool Reached() const { return FReached; }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    FReached = true;
    return true;
  }

 private:
  bool FReached = false;
};

// True once everything posted to this thread's event loop before the call has run: queued
// calls (a plot's queued replot among them) and a widget's update requests are posted
// events.
inline bool WaitForPostedEvents(int timeoutMs = 5000) {
  const TPostedMarker marker;
  return QTest::qWaitFor([&] { return marker.Reached(); }, timeoutMs);
}

// The timers of `owner` and of its children: where a widget keeps its deferred work.
inline std::vector<const QTimer*> TimersOf(const QObject& owner) {
  const QList<QTimer*> found = owner.findChildren<QTimer*>();
  return {found.begin(), found.end()};
}

// True once none of `timers` runs any more and what their work posted has run too: the
// deferred redraws are done and nothing more is on its way.
inline bool WaitForDeferredWork(const std::vector<const QTimer*>& timers, int timeoutMs = 5000) {
  const QDeadlineTimer deadline(timeoutMs);
  auto idle = [&] {
    return std::none_of(timers.begin(), timers.end(),
                        [](const QTimer* t) { return t->isActive(); });
  };
  for (;;) {
    if (!QTest::qWaitFor(idle, static_cast<int>(deadline.remainingTime()))) return false;
    if (!WaitForPostedEvents(static_cast<int>(deadline.remainingTime()))) return false;
    if (idle()) return true;  // what ran did not start another round
  }
}

}  // namespace grendalux::testing
