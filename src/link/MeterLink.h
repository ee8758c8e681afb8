#pragma once
// IMeterLink: what the recording session, the window and the command-line tool need of a
// meter link, whatever the meter. The first-generation serial link and the second-generation
// USB link implement it; their users do not branch on the kind.
//
// Contract for implementations:
// - Threads. Every call comes from the owner's thread (the main thread), and OnReading and
//   OnLinkState run on that thread too. A link that works on other threads hands its
//   events over to the owner's thread, in the order it raised them, before raising these.
//   Handlers may call back into the link (ReportStatus, DisconnectLink) from inside an event.
// - OnReading: once per decoded reading, a TSample with every channel the meter has and
//   Time 0 (the recording stamps its own times). Readings may arrive before the state that
//   says laStreaming (the USB link connects on the first reading or the start reply); they
//   are shown live, and a recording only starts once laStreaming was raised.
// - OnLinkState: raised on every change of the link's own state, and again (the current
//   state) by ReportStatus. Activity tells the users what to do; View how to show it.
//   Order: a connect runs laWaiting / laConnecting ... laStreaming; a disconnect command
//   ends in laStopped (possibly through laStopping); a lost meter raises laFailed (a link
//   may raise laStopped just before it, as the serial link does); a port that cannot be
//   opened raises laUnavailable.
// - Riding through: while SetRetryWhenLost(true) stands, a lost meter raises laReconnecting
//   instead (no laStopped, no laFailed), and the link looks for the same port or adapter again
//   every retry interval until readings flow again (laStreaming), a disconnect (laStopped)
//   or SetRetryWhenLost(false), which gives up as a lost meter does without it.
// - ConnectLink / DisconnectLink / ReportStatus: see below. Message boxes other than the
//   connect refusal (a device that fails later, e.g. in a poll) are shown by the link itself
//   through the message service its owner gives it.

#include "core/Channels.h"
#include "platform/MessageSeam.h"

#include <QString>

#include <functional>
#include <optional>

namespace grendalux {

// How a link state is shown: status panel 0 text, the status bar's hint, the panel colour.
enum class TLinkColor { lcNeutral, lcWorking, lcConnected, lcFailed, lcWarning };
struct TLinkStatusView {
  QString PanelText;  // empty: panel 0 and its colour stay as they are
  QString Hint;       // empty: the status bar's hint stays as it is
  TLinkColor Color = TLinkColor::lcNeutral;
};

// A link state in the terms its users act on.
enum class TLinkActivity {
  laIdle,          // nothing runs: created, port opened, nothing to stop
  laWaiting,       // connecting, nothing heard from the meter yet (serial: waiting for data;
                   // USB: waiting until the device is present); no time limit of its own
  laConnecting,    // in contact, working towards readings (negotiating, reading the device
                   // information, starting the stream)
  laStreaming,     // readings flow: a recording may start (raised again when the stream
                   // resumes after a pause)
  laPaused,        // connected, readings held back on purpose for a while (settings being
                   // saved); a running recording goes on
  laStopping,      // a disconnect command is under way; laStopped follows
  laStopped,       // stopped by command: a running recording stops, its samples kept; the
                   // live panels are cleared
  laFailed,        // failed or lost the connection: a running recording stops, its samples
                   // kept
  laReconnecting,  // the meter was lost and is looked for again: a running recording pauses
                   // and goes on when laStreaming comes back
  laUnavailable,   // the port cannot be opened; nothing was running
};

// A running recording must stop (its samples kept).
[[nodiscard]] constexpr bool EndsRecording(TLinkActivity a) {
  return a == TLinkActivity::laStopped || a == TLinkActivity::laFailed;
}
// The link gave up or cannot start: a script treats this as a failure.
[[nodiscard]] constexpr bool IsLinkFailure(TLinkActivity a) {
  return a == TLinkActivity::laFailed || a == TLinkActivity::laUnavailable;
}

struct TLinkStatus {
  TLinkActivity Activity = TLinkActivity::laIdle;
  TLinkStatusView View;
  int Code = 0;  // the link's own state number (TLinkState for the serial link)
};

// Why ConnectLink did not start: the owner shows it in a message box.
struct TLinkRefusal {
  QString Caption;
  QString Text;
  TMsgIcon Icon = TMsgIcon::Error;
};

class IMeterLink {
 public:
  using TReadingEvent = std::function<void(const TSample& reading)>;
  using TStatusEvent = std::function<void(const TLinkStatus& status)>;

  IMeterLink() = default;
  virtual ~IMeterLink() = default;
  IMeterLink(const IMeterLink&) = delete;
  IMeterLink& operator=(const IMeterLink&) = delete;

  // The connection kind: the sample interval of recordings and the channels the meter has.
  [[nodiscard]] virtual TConnectionKind Kind() const = 0;
  // Starts connecting; progress comes as OnLinkState. A refusal (no port chosen, the port
  // does not open, more than one device) starts nothing and raises no state.
  [[nodiscard]] virtual std::optional<TLinkRefusal> ConnectLink() = 0;
  // Stops whatever runs; ends in laStopped (at once or later).
  virtual void DisconnectLink() = 0;
  // Raises OnLinkState with the current state.
  virtual void ReportStatus() = 0;
  // The current state, as OnLinkState would report it.
  [[nodiscard]] virtual TLinkStatus LinkStatus() const = 0;
  // Whether a meter lost from now on is looked for again (laReconnecting) rather than given
  // up (laFailed). Turned off during such a wait, the link gives up at once.
  virtual void SetRetryWhenLost(bool retry) { FRetryWhenLost = retry; }
  [[nodiscard]] bool RetryWhenLost() const { return FRetryWhenLost; }

  TReadingEvent OnReading;
  TStatusEvent OnLinkState;

 protected:
  bool FRetryWhenLost = false;
};

}  // namespace grendalux
