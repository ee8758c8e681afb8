#pragma once
// TPacketMatcher: cuts framed packets out of a byte stream.
//
// The matcher knows nothing about where its bytes come from. Its owner feeds received bytes,
// receives finished packets and time-outs through callbacks, and drives time either with its
// own timer (OnTimerStart/OnTimerStop, then TimerExpired) or by calling CheckTimeout against
// the matcher's clock (injectable for tests).
//
// Several packets can share one matcher; they share its buffer, and at most one of them is
// collecting at a time. While a packet or time-out callback runs, changes to the packets
// (enable, disable) are deferred until the callback returns, so handlers may re-enable freely.
//
// Not thread-safe: the owner serialises all calls.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grendalux {

enum class TPacketStartCond { scString, scAnyData };

// End conditions as a set: bit 0 string, bit 1 size.
enum TPacketEndCond : std::uint8_t { ecString = 0, ecPacketSize = 1 };
using TPacketEndSet = std::uint8_t;
constexpr TPacketEndSet EndBit(TPacketEndCond c) { return static_cast<TPacketEndSet>(1u << c); }

constexpr int kTickMs = 55;

// Arming errors.
constexpr int ecStartStringEmpty = -5501;
constexpr int ecPacketTooSmall = -5502;
constexpr int ecNoEndCharCount = -5503;
constexpr int ecEmptyEndString = -5504;
constexpr int ecZeroSizePacket = -5505;
constexpr int ecPacketTooLong = -5506;

// Raised when a packet cannot be armed with its current settings.
class TPacketMatchError : public std::runtime_error {
 public:
  TPacketMatchError(int code, const char* message) : std::runtime_error(message), ErrorCode(code) {}
  int ErrorCode;
};

struct TPacketSettings {
  TPacketStartCond StartCond = TPacketStartCond::scString;
  TPacketEndSet EndCond = 0;
  std::string StartString;  // '?' matches any byte, '\' makes the next character literal
  std::string EndString;
  bool IgnoreCase = true;
  std::int32_t PacketSize = 0;
  bool IncludeStrings = true;
  std::int32_t TimeOut = 2184;  // ticks of 55 ms from the start of collecting; 0 = none
  bool AutoEnable = true;
};

enum class TPacketEnd { peString, peSize };

enum class TPacketState { psIdle = 0, psWaiting = 1, psCollecting = 2 };

// What the matcher reports to a diagnostic log.
enum class TMatchLogKind {
  mlEnable,
  mlDisable,
  mlIdle,
  mlWaiting,
  mlCollecting,
  mlTimeout,
  mlStartStr,
  mlEndStr,
  mlStringPacket,
  mlSizePacket,
};

class TPacketMatcher {
 public:
  using TPacketId = int;

  TPacketMatcher();
  ~TPacketMatcher();
  TPacketMatcher(const TPacketMatcher&) = delete;
  TPacketMatcher& operator=(const TPacketMatcher&) = delete;

  // Packets, in attachment order. Settings take effect at the next arming.
  TPacketId AddPacket(const TPacketSettings& settings = {});
  void RemovePacket(TPacketId id);
  void SetSettings(TPacketId id, const TPacketSettings& settings);
  [[nodiscard]] const TPacketSettings& Settings(TPacketId id) const;

  // Enabling arms the packet; throws TPacketMatchError when its settings are inconsistent
  // (the packet then stays disabled). During a callback the arming is deferred.
  void SetEnabled(TPacketId id, bool enabled);
  [[nodiscard]] bool Enabled(TPacketId id) const;
  [[nodiscard]] TPacketState State(TPacketId id) const;

  // While not listening (the source is closed), packets stay idle and no byte is kept.
  // Starting to listen arms every enabled packet.
  void SetListening(bool listening);
  [[nodiscard]] bool Listening() const { return FListening; }

  // Received bytes.
  void Feed(const std::uint8_t* data, std::size_t size);
  void Feed(std::string_view data) {
    Feed(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  // Two-step feed for owners that copy straight into the buffer: reserve, fill, commit.
  std::uint8_t* AppendSpace(std::size_t size);
  void Appended(std::size_t size);

  // Time. The matcher's own clock (milliseconds, steady) serves CheckTimeout; an owner with
  // its own timer sets OnTimerStart/OnTimerStop and calls TimerExpired when it fires.
  void SetClock(std::function<std::uint64_t()> nowMs);
  [[nodiscard]] std::uint64_t NowMs() const { return FClock(); }
  bool CheckTimeout();  // fires a due time-out; true when one fired
  void TimerExpired();  // the owner's timer fired: time out the collecting packet, if any

  [[nodiscard]] std::size_t BufferLength() const { return FLength; }
  [[nodiscard]] bool InEvent() const { return FInEvent; }

  // Callbacks. OnPacket's data points into the matcher's buffer and is valid during the call,
  // even when the handler feeds the matcher more bytes meanwhile (a buffer that grows
  // during a call is freed only when the call is over).
  std::function<void(TPacketId, const std::uint8_t* data, std::size_t size, TPacketEnd)> OnPacket;
  std::function<void(TPacketId)> OnTimeout;
  std::function<void(std::uint32_t ticks)> OnTimerStart;
  std::function<void()> OnTimerStop;
  std::function<void(TPacketId, TMatchLogKind, std::string_view extra)> OnLog;

 private:
  struct TPacket;
  class TCallGuard;

  TPacket* Find(TPacketId id) const;
  TPacket& Get(TPacketId id) const;
  void ArmPacket(TPacket& p);
  void DisarmPacket(TPacket& p);
  void SetPacketState(TPacket& p, TPacketState state);
  void SetEnabledInternal(TPacket& p, bool enabled);
  void ScanPacket(TPacket& p, std::size_t i);
  void ScanPackets(std::size_t from);
  void ScanOnce(std::size_t from);
  void DeliverPacket(TPacket& p, std::size_t length, TPacketEnd how);
  void PacketTimeout(TPacket& p);
  void EnterEvent();
  void LeaveEvent();
  void RemoveData(std::size_t count);
  void ReleaseBuffer();
  void StartTimer(std::uint32_t ticks);
  void StopTimer();
  void PurgeRemoved();
  bool Matches(std::uint8_t byte, char pattern, char mask, bool ignoreCase) const;
  void Log(const TPacket& p, TMatchLogKind kind, std::string_view extra = {});

  std::vector<std::unique_ptr<TPacket>> FPackets;
  TPacketId FNextId = 1;
  std::vector<std::uint8_t> FBuffer;   // capacity grows in steps of 8192 and is kept
  std::vector<std::uint8_t> FRetired;  // the buffer a handler's bytes point into, once it grew
  std::size_t FLength = 0;
  std::uint64_t FGeneration = 0;  // changes whenever bytes are removed from the front
  TPacket* FCollecting = nullptr;
  bool FListening = true;
  bool FInEvent = false;
  bool FScanning = false;
  bool FDeferredScan = false;
  std::size_t FDeferredFrom = 0;
  bool FTimerActive = false;
  std::uint64_t FDeadlineMs = 0;
  bool FHasRemoved = false;
  int FDepth = 0;  // nesting of public calls (handlers may call back in)
  std::function<std::uint64_t()> FClock;
};

// Prepares a start or end string for matching: upper-cased when ignoring case, wildcards
// resolved. Mask holds '1' for a wildcard position and '0' otherwise.
void PrepareMatchString(std::string_view text, bool ignoreCase, std::string& match,
                        std::string& mask);

// Upper-cases ASCII a to z only.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace grendalux
