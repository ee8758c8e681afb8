/*
 * Runs a small state machine per packet over one shared byte buffer. Appended bytes go to
 * ScanPackets, which lets packets look for their start string until one becomes the collector;
 * that one then reads alone until its size or end string is reached. DeliverPacket and
 * PacketTimeout wrap the owner's callback between EnterEvent, which disarms the enabled packets,
 * and LeaveEvent, which arms them again. Scans requested during a callback or another scan are
 * queued, not nested. Code that removes bytes must bump FGeneration and correct each StartIndex,
 * because running scans hold buffer positions.
 */
#include "core/PacketMatcher.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace grendalux {

namespace {

constexpr std::size_t kBufferStep = 8192;

// A steady clock never runs backwards, so changes to the system time cannot move a deadline.
std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

struct TPacketMatcher::TPacket {
  TPacketId Id = 0;
  TPacketSettings Settings;
  TPacketSettings Armed;  // the settings of the last arming; matching follows these
  bool Enabled = false;
  TPacketState State = TPacketState::psIdle;
  // Buffer index of the first byte of the current match, or -1 when there is none; RemoveData
  // shifts it along with the bytes.
  long StartIndex = -1;
  std::size_t StartPos = 0;  // next start-string character to match (0-based)
  std::size_t EndPos = 0;    // next end-string character to match (0-based)
  std::string MatchStart, StartMask, MatchEnd, EndMask;
  // Bytes to collect, counted from the start of the match. With IncludeStrings off the strings are
  // added: PacketSize 10 and a two-character start string give 12, and 10 remain after trimming.
  long TargetSize = 0;
  // An any-data packet that was armed while another one collected; ScanPacket starts it at its
  // next turn.
  bool WantsCollecting = false;
  // Armed or enabled during a callback; LeaveEvent does the real arming.
  bool EnableDeferred = false;
  bool Collector = false;
  bool Removed = false;
};

// With ignoreCase, a\?b? becomes match "A?B?" and mask "0001": only the last '?' is a wildcard,
// the escaped one is a literal. Both outputs have the same length, so one position indexes both.
void PrepareMatchString(std::string_view text, bool ignoreCase, std::string& match,
                        std::string& mask) {
  match.clear();
  mask.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = ignoreCase ? AsciiUpper(text[i]) : text[i];
    if (c == '\\') {
      if (i + 1 >= text.size()) break;  // a trailing lone backslash is dropped
      ++i;
      match.push_back(ignoreCase ? AsciiUpper(text[i]) : text[i]);
      mask.push_back('0');
    } else if (c == '?') {
      match.push_back('?');
      mask.push_back('1');
    } else {
      match.push_back(c);
      mask.push_back('0');
    }
  }
}

// Every public entry point holds one of these. Packets removed during a call (possibly from
// inside a handler, while outer frames still hold references to them) are freed only when
// the outermost call returns.
class TPacketMatcher::TCallGuard {
 public:
  explicit TCallGuard(TPacketMatcher& m) : FM(m) { ++FM.FDepth; }
  ~TCallGuard() {
    if (--FM.FDepth == 0) FM.PurgeRemoved();
  }
  TCallGuard(const TCallGuard&) = delete;
  TCallGuard& operator=(const TCallGuard&) = delete;

 private:
  TPacketMatcher& FM;
};

TPacketMatcher::TPacketMatcher() : FClock(SteadyMs) {}
// Defined here because unique_ptr needs the complete TPacket to delete it.
TPacketMatcher::~TPacketMatcher() = default;

TPacketMatcher::TPacket* TPacketMatcher::Find(TPacketId id) const {
  // Removed packets may stay in the list until the outermost call ends, so they are filtered out
  // here.
  for (const auto& p : FPackets)
    if (p->Id == id && !p->Removed) return p.get();
  return nullptr;
}

TPacketMatcher::TPacket& TPacketMatcher::Get(TPacketId id) const {
  TPacket* p = Find(id);
  if (!p) throw std::out_of_range("unknown packet");
  return *p;
}

TPacketMatcher::TPacketId TPacketMatcher::AddPacket(const TPacketSettings& settings) {
  TCallGuard guard(*this);
  auto p = std::make_unique<TPacket>();
  // Ids only count up, so the id of a removed packet is not handed out again.
  p->Id = FNextId++;
  p->Settings = settings;
  // The list holds pointers, so references to packets held by outer frames survive when a handler
  // adds one and the vector reallocates.
  FPackets.push_back(std::move(p));
  return FPackets.back()->Id;
}

void TPacketMatcher::RemovePacket(TPacketId id) {
  TCallGuard guard(*this);
  TPacket* p = Find(id);
  if (!p) return;
  // Removed and disabled first: the rescan that disarming may start (and any delivery
  // inside it) must neither re-arm this packet nor make it the collector again.
  p->Removed = true;
  p->Enabled = false;
  FHasRemoved = true;
  DisarmPacket(*p);
}

void TPacketMatcher::PurgeRemoved() {
  if (!FHasRemoved || FDepth > 0) return;
  std::erase_if(FPackets, [](const std::unique_ptr<TPacket>& p) { return p->Removed; });
  FHasRemoved = false;
}

void TPacketMatcher::SetSettings(TPacketId id, const TPacketSettings& settings) {
  TCallGuard guard(*this);
  // Only Settings changes. A match in progress goes on with Armed until the packet is armed again.
  Get(id).Settings = settings;
}

const TPacketSettings& TPacketMatcher::Settings(TPacketId id) const { return Get(id).Settings; }

bool TPacketMatcher::Enabled(TPacketId id) const { return Get(id).Enabled; }

TPacketState TPacketMatcher::State(TPacketId id) const { return Get(id).State; }

void TPacketMatcher::SetEnabled(TPacketId id, bool enabled) {
  TCallGuard guard(*this);
  SetEnabledInternal(Get(id), enabled);
}

void TPacketMatcher::SetEnabledInternal(TPacket& p, bool enabled) {
  // Enabling an already enabled packet does nothing, so it does not pick up changed settings
  // either.
  if (p.Enabled == enabled) return;
  if (enabled) {
    ArmPacket(p);  // throws before anything changes when the settings are inconsistent
    p.Enabled = true;
    Log(p, TMatchLogKind::mlEnable);
  } else {
    p.Enabled = false;  // first, so the rescan that disarming may start leaves it alone
    DisarmPacket(p);
    Log(p, TMatchLogKind::mlDisable);
  }
}

// Works in three stages: validate into locals, commit them to the packet, then choose a state and
// reset the match positions. Outside listening the state stays idle, and SetListening arms the
// packet again later.
void TPacketMatcher::ArmPacket(TPacket& p) {
  const TPacketSettings& s = p.Settings;
  const bool endString = (s.EndCond & EndBit(ecString)) != 0;
  const bool endSize = (s.EndCond & EndBit(ecPacketSize)) != 0;

  // Check everything first, so a failed arming leaves the packet as it was.
  std::string matchStart, startMask, matchEnd, endMask;
  if (s.StartCond == TPacketStartCond::scAnyData) {
    if (s.EndCond == 0)
      throw TPacketMatchError(ecNoEndCharCount, "CharCount packets must have an end-condition");
  } else {
    // The size check below uses the prepared string, in which an escape pair counts as one
    // character.
    PrepareMatchString(s.StartString, s.IgnoreCase, matchStart, startMask);
    if (matchStart.empty()) throw TPacketMatchError(ecStartStringEmpty, "Start string is empty");
    if (endSize && s.PacketSize < static_cast<std::int32_t>(matchStart.size()))
      throw TPacketMatchError(ecPacketTooSmall, "Packet size cannot be smaller than start string");
  }
  if (endString) {
    PrepareMatchString(s.EndString, s.IgnoreCase, matchEnd, endMask);
    if (matchEnd.empty()) throw TPacketMatchError(ecEmptyEndString, "End string is empty");
  }
  if (endSize && s.PacketSize == 0)
    throw TPacketMatchError(ecZeroSizePacket, "Packet size cannot be zero");

  p.Armed = s;
  p.MatchStart = std::move(matchStart);
  p.StartMask = std::move(startMask);
  p.MatchEnd = std::move(matchEnd);
  p.EndMask = std::move(endMask);
  if (FListening) {
    if (FInEvent) {
      // The new settings are already committed at this point, but state and positions wait for
      // LeaveEvent, which runs the whole arming again.
      p.EnableDeferred = true;
      return;
    }
    if (s.StartCond == TPacketStartCond::scAnyData) {
      if (FCollecting && FCollecting != &p)
        p.WantsCollecting = true;
      else
        SetPacketState(p, TPacketState::psCollecting);
    } else {
      SetPacketState(p, TPacketState::psWaiting);
      Log(p, TMatchLogKind::mlStartStr, s.StartString);
    }
    if (endString) Log(p, TMatchLogKind::mlEndStr, s.EndString);
  }
  p.TargetSize = s.PacketSize;
  if (!s.IncludeStrings) {
    if (s.StartCond == TPacketStartCond::scString)
      p.TargetSize += static_cast<long>(p.MatchStart.size());
    if (endString) p.TargetSize += static_cast<long>(p.MatchEnd.size());
  }
  // A new arming forgets partial matches; the next byte scanned is tried as a first byte.
  p.StartPos = 0;
  p.EndPos = 0;
  p.StartIndex = -1;
}

void TPacketMatcher::DisarmPacket(TPacket& p) {
  // A packet with nothing to undo returns here, which avoids an extra idle log entry.
  if (p.State == TPacketState::psIdle && !p.EnableDeferred && !p.WantsCollecting) return;
  p.EnableDeferred = false;
  p.WantsCollecting = false;
  SetPacketState(p, TPacketState::psIdle);
}

// Entering psCollecting takes the collector role and starts the timer; leaving it gives both up
// and rescans the buffer for the other packets.
void TPacketMatcher::SetPacketState(TPacket& p, TPacketState state) {
  if (state == TPacketState::psCollecting) {
    // Set before the others are re-armed below: an any-data packet then finds the role taken and
    // only notes WantsCollecting, so the arming does not recurse.
    FCollecting = &p;
    p.Collector = true;
    p.State = state;
    if (p.Armed.TimeOut != 0) StartTimer(static_cast<std::uint32_t>(p.Armed.TimeOut));
    Log(p, TMatchLogKind::mlCollecting);
    // Only one packet collects at a time: the others drop their partial matches.
    for (std::size_t k = 0; k < FPackets.size(); ++k) {
      TPacket& q = *FPackets[k];
      // Packets that are disabled or removed must not be armed by this loop.
      if (&q == &p || q.Removed || !q.Enabled) continue;
      DisarmPacket(q);
      try {
        ArmPacket(q);
      } catch (const TPacketMatchError&) {
        q.Enabled = false;
      }
    }
    return;
  }
  const bool wasCollector = p.State == TPacketState::psCollecting && p.Collector;
  p.State = state;
  Log(p, state == TPacketState::psIdle ? TMatchLogKind::mlIdle : TMatchLogKind::mlWaiting);
  if (wasCollector) {
    StopTimer();
    if (FCollecting == &p) FCollecting = nullptr;
    p.Collector = false;
    // Bytes the collector had to itself may hold another packet's start, so the scan begins at 0.
    // Inside a callback or a running scan this only queues the request.
    ScanPackets(0);
  }
}

// The pattern was upper-cased by PrepareMatchString when case is ignored, so only the byte needs
// folding here.
bool TPacketMatcher::Matches(std::uint8_t byte, char pattern, char mask, bool ignoreCase) const {
  if (mask == '1') return true;
  const char c = static_cast<char>(byte);
  return (ignoreCase ? AsciiUpper(c) : c) == pattern;
}

// Advances one packet from index i until the bytes run out, the packet is delivered or disabled,
// or the buffer changes. The position can also move back, when a partial match fails.
void TPacketMatcher::ScanPacket(TPacket& p, std::size_t i) {
  const std::uint64_t generation = FGeneration;
  while (p.Enabled && !p.Removed && i < FLength) {
    const std::uint8_t byte = FBuffer[i];
    switch (p.State) {
      case TPacketState::psIdle:
        if (!p.WantsCollecting) return;
        p.WantsCollecting = false;
        SetPacketState(p, TPacketState::psCollecting);
        continue;  // this byte is the packet's first
      case TPacketState::psWaiting:
        if (Matches(byte, p.MatchStart[p.StartPos], p.StartMask[p.StartPos], p.Armed.IgnoreCase)) {
          if (p.StartIndex < 0) p.StartIndex = static_cast<long>(i);
          if (p.StartPos + 1 == p.MatchStart.size()) {
            // Without an end condition the start string alone is the whole packet.
            if (p.Armed.EndCond == 0) {
              DeliverPacket(p, i - static_cast<std::size_t>(p.StartIndex) + 1,
                            TPacketEnd::peString);
              return;
            }
            p.EndPos = 0;
            SetPacketState(p, TPacketState::psCollecting);
          } else {
            ++p.StartPos;
          }
          ++i;
        } else if (p.StartIndex >= 0) {
          // Try every possible start: resume one past the failed partial match.
          i = static_cast<std::size_t>(p.StartIndex) + 1;
          // For start "AAB" in "AAAB" the mismatch comes at index 2 with StartIndex 0; scanning
          // resumes at 1 and matches indexes 1 to 3. Resuming at 2 would miss it.
          p.StartPos = 0;
          p.StartIndex = -1;
        } else {
          ++i;
        }
        break;
      case TPacketState::psCollecting: {
        // An any-data packet has no start match, so its first collected byte sets the start.
        if (p.StartIndex < 0) p.StartIndex = static_cast<long>(i);
        const std::size_t length = i - static_cast<std::size_t>(p.StartIndex) + 1;
        // Size is tested before the end string, so when both complete on the same byte the packet
        // is reported as peSize.
        if ((p.Armed.EndCond & EndBit(ecPacketSize)) && static_cast<long>(length) >= p.TargetSize) {
          DeliverPacket(p, length, TPacketEnd::peSize);
          return;
        }
        if (p.Armed.EndCond & EndBit(ecString)) {
          if (Matches(byte, p.MatchEnd[p.EndPos], p.EndMask[p.EndPos], p.Armed.IgnoreCase)) {
            if (p.EndPos + 1 == p.MatchEnd.size()) {
              DeliverPacket(p, length, TPacketEnd::peString);
              return;
            }
            ++p.EndPos;
          } else if (p.EndPos > 0) {
            // A partial end match failed: look again from one past where it began.
            i = i - p.EndPos + 1;
            // For end "XXY" in "XXXY" the mismatch at index 2 with EndPos 2 goes back to index 1,
            // and the match ends at 3. The bytes read again have already passed the size test at
            // the same lengths.
            p.EndPos = 0;
            continue;
          }
        }
        ++i;
        break;
      }
    }
    if (generation != FGeneration) return;  // the buffer was emptied or shifted meanwhile
  }
}

void TPacketMatcher::ScanOnce(std::size_t from) {
  if (FLength == 0) return;
  const std::uint64_t generation = FGeneration;
  // While one packet collects, no other packet sees the bytes.
  if (FCollecting) {
    ScanPacket(*FCollecting, from);
    return;
  }
  // Each packet scans all the bytes before the next gets its turn, so attachment order decides: if
  // the first finds its start at index 20, it wins over a second whose start is at 5.
  for (std::size_t k = 0; k < FPackets.size(); ++k) {
    TPacket& q = *FPackets[k];
    if (q.Removed) continue;
    ScanPacket(q, from);
    if (generation != FGeneration || FCollecting) break;
  }
}

void TPacketMatcher::ScanPackets(std::size_t from) {
  if (FInEvent || FScanning) {
    // Queued requests merge into one that covers them all: 40 followed by 0 scans from 0.
    FDeferredFrom = FDeferredScan ? std::min(FDeferredFrom, from) : from;
    FDeferredScan = true;
    return;
  }
  if (!FListening) return;
  FScanning = true;
  ScanOnce(from);
  // Each delivery queues a scan of what follows it, so several packets in one feed are handled by
  // this loop instead of by deeper and deeper calls.
  while (FDeferredScan && !FInEvent) {
    FDeferredScan = false;
    ScanOnce(FDeferredFrom);
  }
  FScanning = false;
  // Bytes that cannot belong to any packet are dropped at once.
  if (!FCollecting && FLength > 0) {
    // A partial start match may be completed by the next feed, so the buffer is kept as long as
    // any enabled packet has one.
    bool keep = false;
    for (const auto& q : FPackets)
      if (!q->Removed && q->Enabled && q->State != TPacketState::psIdle && q->StartIndex >= 0)
        keep = true;
    if (!keep) ReleaseBuffer();
  }
}

void TPacketMatcher::EnterEvent() {
  // Set first, so that the rescan caused by disarming the collector is queued and not run before
  // the callback.
  FInEvent = true;
  // Enabled stays set, which tells LeaveEvent which packets to arm again. The loop uses an index
  // because OnLog may add packets while it runs.
  for (std::size_t k = 0; k < FPackets.size(); ++k)
    if (FPackets[k]->Enabled && !FPackets[k]->Removed) DisarmPacket(*FPackets[k]);
}

void TPacketMatcher::LeaveEvent() {
  // Cleared before the loop, otherwise ArmPacket would defer once more.
  FInEvent = false;
  std::vector<std::uint8_t>().swap(FRetired);  // no handler holds its bytes any more
  for (std::size_t k = 0; k < FPackets.size(); ++k) {
    TPacket& q = *FPackets[k];
    if (q.Removed || !q.Enabled) continue;
    q.EnableDeferred = false;
    try {
      ArmPacket(q);
    } catch (const TPacketMatchError&) {
      q.Enabled = false;  // its settings were changed to inconsistent ones during the event
    }
  }
  if (FDeferredScan) {
    // When the delivery came from a running scan, ScanPackets merely queues this again and the
    // outer loop picks it up; after a time-out it normally runs right here.
    FDeferredScan = false;
    ScanPackets(FDeferredFrom);
  }
}

void TPacketMatcher::DeliverPacket(TPacket& p, std::size_t length, TPacketEnd how) {
  // Copied before the callbacks: a handler that stops listening resets StartIndex, and one that
  // re-enables the packet overwrites Armed and the match strings used for trimming.
  const std::size_t start = static_cast<std::size_t>(p.StartIndex);
  const TPacketSettings& s = p.Armed;
  std::size_t dataStart = start;
  std::size_t dataLength = length;
  // "<AB>" with start "<" and end ">" begins at offset 1 and shrinks from 4 to 2 bytes, "AB". The
  // minimum keeps the unsigned lengths from wrapping.
  if (!s.IncludeStrings) {
    if (s.StartCond == TPacketStartCond::scString) {
      const std::size_t n = std::min(dataLength, p.MatchStart.size());
      dataStart += n;
      dataLength -= n;
    }
    if (how == TPacketEnd::peString && (s.EndCond & EndBit(ecString)))
      dataLength -= std::min(dataLength, p.MatchEnd.size());
  }
  EnterEvent();
  // Disabled before the callbacks, so a handler can enable the packet again and have that noticed
  // below.
  SetEnabledInternal(p, false);
  const TPacketId id = p.Id;
  const std::uint8_t* data = FBuffer.data() + dataStart;
  if (OnLog)
    OnLog(id,
          how == TPacketEnd::peString ? TMatchLogKind::mlStringPacket : TMatchLogKind::mlSizePacket,
          std::string_view(reinterpret_cast<const char*>(data), dataLength));
  if (OnPacket) {
    try {
      OnPacket(id, data, dataLength, how);
    } catch (...) {
      // The owner reports handler failures; matching goes on.
    }
  }
  // Counted from the front of the buffer, so unmatched bytes ahead of the packet go too: start 3
  // and length 10 remove 13. Bytes the handler fed lie behind them and stay.
  RemoveData(start + length);
  // Reads Settings, not Armed, so a change of AutoEnable made in the handler already counts.
  if (p.Settings.AutoEnable && !p.Removed && !p.Enabled) {
    // Enabled now, armed by LeaveEvent, which also handles settings that no longer arm.
    p.Enabled = true;
    p.EnableDeferred = true;
    Log(p, TMatchLogKind::mlEnable);
  }
  // What follows the packet is looked at again from the (new) start of the buffer.
  FDeferredFrom = 0;
  FDeferredScan = true;
  LeaveEvent();
}

// AutoEnable plays no part here: after a time-out the packet stays disabled unless the handler
// enables it.
void TPacketMatcher::PacketTimeout(TPacket& p) {
  EnterEvent();
  Log(p, TMatchLogKind::mlTimeout);
  SetEnabledInternal(p, false);
  if (OnTimeout) {
    try {
      OnTimeout(p.Id);
    } catch (...) {
    }
  }
  ReleaseBuffer();  // a time-out discards everything collected
  // Disarming the collector queued a scan, but the buffer is now empty.
  FDeferredScan = false;
  LeaveEvent();
}

// Drops count bytes from the front and moves each StartIndex with them; a match that began inside
// the dropped part is forgotten.
void TPacketMatcher::RemoveData(std::size_t count) {
  if (count >= FLength) {
    ReleaseBuffer();
  } else {
    std::memmove(FBuffer.data(), FBuffer.data() + count, FLength - count);
    FLength -= count;
    // Tells a scan further up the call stack that its index no longer fits the buffer.
    ++FGeneration;
  }
  for (const auto& q : FPackets) {
    if (q->StartIndex < 0) continue;
    if (static_cast<std::size_t>(q->StartIndex) < count)
      q->StartIndex = -1;
    else
      q->StartIndex -= static_cast<long>(count);
  }
}

void TPacketMatcher::ReleaseBuffer() {
  // Only the length is reset; the memory is kept for later bytes.
  FLength = 0;
  ++FGeneration;
  for (const auto& q : FPackets) q->StartIndex = -1;
}

void TPacketMatcher::SetListening(bool listening) {
  TCallGuard guard(*this);
  if (listening == FListening) return;
  if (!listening) {
    // Enabled is not cleared by the disarming, so it still marks the packets to arm when listening
    // starts again.
    for (std::size_t k = 0; k < FPackets.size(); ++k) DisarmPacket(*FPackets[k]);
    FListening = false;
    StopTimer();
    ReleaseBuffer();
    return;
  }
  // Must come before the loop, because ArmPacket changes states only while listening.
  FListening = true;
  for (std::size_t k = 0; k < FPackets.size(); ++k) {
    TPacket& q = *FPackets[k];
    if (q.Removed || !q.Enabled) continue;
    try {
      ArmPacket(q);
    } catch (const TPacketMatchError&) {
      q.Enabled = false;
    }
  }
}

std::uint8_t* TPacketMatcher::AppendSpace(std::size_t size) {
  // Growth also happens on an exact fit, so a spare byte remains: 8192 bytes into an empty buffer
  // give a capacity of 16384.
  if (FLength + size >= FBuffer.size()) {
    std::size_t capacity = FBuffer.size();
    while (FLength + size >= capacity) capacity += kBufferStep;
    if (FInEvent && FRetired.empty()) {
      // A handler is running with bytes of this buffer: it stays until the handler is done.
      std::vector<std::uint8_t> grown(capacity);
      std::copy_n(FBuffer.begin(), FLength, grown.begin());
      // Only the first growth in a callback retires a buffer. The handler's data points into that
      // one, so later growths may resize freely.
      FRetired = std::move(FBuffer);
      FBuffer = std::move(grown);
    } else {
      FBuffer.resize(capacity);
    }
  }
  return FBuffer.data() + FLength;
}

// Commits bytes already written at the pointer from AppendSpace; size must not exceed what was
// reserved there.
void TPacketMatcher::Appended(std::size_t size) {
  TCallGuard guard(*this);
  if (size == 0) return;
  if (!FListening) return;
  // Earlier bytes have been scanned and partial matches keep their positions, so scanning starts
  // at the first new byte.
  const std::size_t old = FLength;
  FLength += size;
  ScanPackets(old);
}

void TPacketMatcher::Feed(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || !FListening) return;
  std::memcpy(AppendSpace(size), data, size);
  Appended(size);
}

void TPacketMatcher::SetClock(std::function<std::uint64_t()> nowMs) {
  // An empty function brings back the steady clock.
  FClock = nowMs ? std::move(nowMs) : std::function<std::uint64_t()>(SteadyMs);
}

void TPacketMatcher::StartTimer(std::uint32_t ticks) {
  FTimerActive = true;
  // The default of 2184 ticks gives 2184 * 55 = 120120 ms, about two minutes.
  FDeadlineMs = FClock() + static_cast<std::uint64_t>(ticks) * kTickMs;
  if (OnTimerStart) OnTimerStart(ticks);
}

void TPacketMatcher::StopTimer() {
  // OnTimerStop is called only for a timer that is still running.
  if (!FTimerActive) return;
  FTimerActive = false;
  if (OnTimerStop) OnTimerStop();
}

bool TPacketMatcher::CheckTimeout() {
  TCallGuard guard(*this);
  if (!FTimerActive || !FCollecting || FInEvent) return false;
  // A deadline reached exactly counts as due.
  if (FClock() < FDeadlineMs) return false;
  TimerExpired();
  return true;
}

// The deadline is not checked here: the owner's timer decides. Without a collector, or during a
// callback, the call has no effect.
void TPacketMatcher::TimerExpired() {
  TCallGuard guard(*this);
  if (!FCollecting || FInEvent) return;
  FTimerActive = false;  // a fired timer is no longer running
  PacketTimeout(*FCollecting);
}

void TPacketMatcher::Log(const TPacket& p, TMatchLogKind kind, std::string_view extra) {
  if (OnLog) OnLog(p.Id, kind, extra);
}

}  // namespace grendalux
