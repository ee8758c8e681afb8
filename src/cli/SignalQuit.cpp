/*
 * Carries a signal to the callback through a socket pair, as little more than a write is allowed
 * inside a handler. The handler sends the signal number as one byte, and the notifier reads it
 * back on the event loop. The pair and the old handlers are file-wide, shared by constructor,
 * handler and destructor.
 */
#include "cli/SignalQuit.h"

#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace grendalux::cli {

namespace {

int gPipe[2] = {-1, -1};
struct sigaction gOldInt {
}, gOldTerm{};

void OnSignal(int sig) {
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[0], &b, 1);
}

}  // namespace

TSignalQuit::TSignalQuit(std::function<void(int)> onSignal) : FOnSignal(std::move(onSignal)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) return;
  FNotifier = std::make_unique<QSocketNotifier>(gPipe[1], QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char b = 0;
    // Several signals may be queued; the non-blocking read ends the loop once the socket is empty.
    while (::read(gPipe[1], &b, 1) == 1) {
      if (FOnSignal) FOnSignal(b);
    }
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, &gOldInt);
  ::sigaction(SIGTERM, &sa, &gOldTerm);
}

TSignalQuit::~TSignalQuit() {
  if (gPipe[0] < 0) return;
  ::sigaction(SIGINT, &gOldInt, nullptr);
  ::sigaction(SIGTERM, &gOldTerm, nullptr);
  // The old handlers are back by now, so no signal writes to a closed descriptor, and the notifier
  // goes before the descriptor it watches.
  FNotifier.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace grendalux::cli
