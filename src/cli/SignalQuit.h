#pragma once
// Turns SIGINT and SIGTERM into a call on the event loop's thread, so long-running
// commands can stop cleanly (close ports, write what they have).

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace grendalux::cli {

class TSignalQuit : public QObject {
 public:
  // One instance at a time; the handlers are restored when it goes.
  explicit TSignalQuit(std::function<void(int signal)> onSignal);
  ~TSignalQuit() override;

 private:
  std::function<void(int)> FOnSignal;
  std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace grendalux::cli
