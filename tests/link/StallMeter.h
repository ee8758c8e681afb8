#pragma once
// The main thread's largest gap between two runs of a 10 ms timer: how long the event loop
// was held up while a test ran. Tests record it for the report; machines differ too much to
// assert it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace grendalux::testing {

class TStallMeter {
 public:
  TStallMeter() {
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.elapsed();
      FWorst = std::max(FWorst, now - FLast - 10);
      FLast = now;
    });
    FClock.start();
    FTimer.start(10);
  }
  [[nodiscard]] qint64 WorstMs() const { return FWorst; }

 private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
  qint64 FWorst = 0;
};

}  // namespace grendalux::testing
