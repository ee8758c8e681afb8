#pragma once
// The intervals of the meter links' timers, and the one place a test run shortens them.
// The members' initial values are the production values. The links take
// SerialLinkTimings() and UsbLinkTimings() unless given their own: those are the production
// values, except where the environment variable GRENDALUX_TEST_TIMINGS (for tests only, read
// once per process) sets one. Its form is a comma-separated list of name=milliseconds, e.g.
// "tare=1500,lost=2000"; the names are the members' below in lower case without "Ms".

#include "core/PacketMatcher.h"

#include <QString>

namespace grendalux {

// The first-generation (serial) link.
struct TLinkTimings {
  int BurstMs = 150;      // burst: a burst is evaluated this long after its first byte
  int WatchdogMs = 6000;  // watchdog: negotiation fails / a connection is lost after this
  int TickMs = kTickMs;   // tick: port time-outs count in ticks; a frame gets 3 of them
  int RetryMs = 2000;     // retry: a meter lost during a recording is looked for this often
};

// The second-generation (USB) link.
struct TUsbLinkTimings {
  int PollMs = 500;        // poll: the search for the adapter
  int StopSettleMs = 250;  // settle: after the stop reply, before the port closes for good
  int TareMs = 14000;      // tare: the stream rests this long for a tare
  int BladesMs = 6000;     // blades: and this long for a new blade count
  int LostMs = 6000;       // lost: no reading for this long while connected: the meter is lost
  int RetryMs = 2000;      // retry: a meter lost during a recording is looked for this often
};

inline constexpr const char* kTestTimingsVariable = "GRENDALUX_TEST_TIMINGS";

// Sets the members `list` names (the form above). False, with the first fault in `error`,
// when a name is unknown or a value is not a whole number of at least 1; the entries before
// the fault are applied.
bool ApplyTestTimings(const QString& list, TLinkTimings& serial, TUsbLinkTimings& usb,
                      QString* error = nullptr);

// The production values with GRENDALUX_TEST_TIMINGS applied (a faulty value is reported on
// stderr once and the rest of the list ignored).
[[nodiscard]] TLinkTimings SerialLinkTimings();
[[nodiscard]] TUsbLinkTimings UsbLinkTimings();

}  // namespace grendalux
