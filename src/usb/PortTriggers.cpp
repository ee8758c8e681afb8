// Triggers and notices of TUsbBaseDispatcher, and the switches of its trace and log.
#include "core/PacketMatcher.h"
#include "usb/PortDispatcher.h"
#include "usb/UsbErrors.h"

#include <algorithm>

namespace grendalux::usb {

namespace {

bool TimerExpired(const TTimerTrigger& t, std::uint32_t now) {
  if (t.ExpiryTick < now) return true;
  // The tick clock wrapped since the timer started.
  return now < t.StartTick && t.ExpiryTick < now + kMaxTimerTicks;
}

}  // namespace

void TUsbBaseDispatcher::SetAvailTrigger(std::uint16_t threshold) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FAvailThreshold = threshold;
  AddLog(ltTrDatChg, lsAvailChange, threshold);
}

std::uint16_t TUsbBaseDispatcher::AvailThreshold() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return FAvailThreshold;
}

int TUsbBaseDispatcher::NewTriggerHandle() {
  if (FHandleCounter < 4096) return FHandleCounter++ * 8;
  for (int h = 8; h <= 4096; h += 8) {
    const bool used =
        std::any_of(FTimers.begin(), FTimers.end(),
                    [h](const TTimerTrigger& t) { return t.Handle == h; }) ||
        std::find(FDataTriggers.begin(), FDataTriggers.end(), h) != FDataTriggers.end() ||
        std::find(FStatusTriggers.begin(), FStatusTriggers.end(), h) != FStatusTriggers.end();
    if (!used) return h;
  }
  return ecNoMoreTriggers;
}

int TUsbBaseDispatcher::AddTimerTrigger() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  const int h = NewTriggerHandle();
  if (h < 0) return h;
  TTimerTrigger t;
  t.Handle = static_cast<std::uint16_t>(h);
  FTimers.push_back(t);
  AddLog(ltTrigAllc, lsTimerAlloc, static_cast<std::uint32_t>(h));
  return h;
}

int TUsbBaseDispatcher::SetTimerTrigger(std::uint16_t handle, std::uint32_t ticks, bool activate) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  auto it = std::find_if(FTimers.begin(), FTimers.end(),
                         [handle](const TTimerTrigger& t) { return t.Handle == handle; });
  if (it == FTimers.end()) return ecBadTriggerHandle;
  if (activate) {
    if (ticks != 0) it->Ticks = ticks;
    const std::uint32_t now = TickCount();
    it->StartTick = now;
    it->ExpiryTick = now + std::min(it->Ticks, kMaxTimerTicks);
    AddLog(ltTrDatChg, lsTimerAlloc, handle, &it->Ticks, 4);
  } else {
    static const char kDeactivated[] = "Deactivated";
    AddLog(ltTrDatChg, lsTimerAlloc, handle, kDeactivated, sizeof kDeactivated - 1);
  }
  it->Active = activate;
  if (activate) WakeDispatchThread();
  return 0;
}

int TUsbBaseDispatcher::TimerPassWaitMs() {
  // The longest sleep with nothing armed: a safety net, not a schedule.
  constexpr std::int64_t kIdleMs = 1000;
  if (FReadyOwed) return 50;  // the ring was full: the com thread is looked at this often
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  const std::uint32_t nowMs = MsClock();
  const std::uint32_t now = nowMs / static_cast<std::uint32_t>(kTickMs);
  std::int64_t wait = kIdleMs;
  for (const TTimerTrigger& t : FTimers) {
    if (!t.Active) continue;
    if (TimerExpired(t, now)) return 0;
    // A timer fires once the tick clock has passed its expiry tick.
    const std::int64_t dueMs = (static_cast<std::int64_t>(t.ExpiryTick) + 1) * kTickMs;
    wait = std::min(wait, std::max<std::int64_t>(0, dueMs - nowMs + 1));
  }
  return static_cast<int>(wait);
}

void TUsbBaseDispatcher::WakeDispatchThread() {
  if (FDispThreadId.load() != std::this_thread::get_id()) FTimerWakeEvent->Set();
}

int TUsbBaseDispatcher::RemoveTrigger(std::uint16_t handle) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  if (handle == kAvailTriggerHandle) {
    FAvailThreshold = 0;
    return 0;
  }
  if (handle < 2) return ecBadTriggerHandle;
  auto t = std::find_if(FTimers.begin(), FTimers.end(),
                        [handle](const TTimerTrigger& x) { return x.Handle == handle; });
  if (t != FTimers.end()) {
    FTimers.erase(t);
    AddLog(ltTrigDisp, lsTimer, handle);
    return 0;
  }
  for (auto* list : {&FStatusTriggers, &FDataTriggers}) {
    auto it = std::find(list->begin(), list->end(), handle);
    if (it != list->end()) {
      list->erase(it);
      return 0;
    }
  }
  return ecBadTriggerHandle;
}

void TUsbBaseDispatcher::RemoveAllTriggers() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FTimers.clear();
  FDataTriggers.clear();
  FStatusTriggers.clear();
  FAvailThreshold = 0;
  FHandleCounter = 1;
}

void TUsbBaseDispatcher::SaveTriggers(TSavedTriggers& out) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  out.AvailThreshold = FAvailThreshold;
  out.Timers = FTimers;
  out.DataTriggers = FDataTriggers;
  out.StatusTriggers = FStatusTriggers;
}

void TUsbBaseDispatcher::RestoreTriggers(const TSavedTriggers& saved) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FAvailThreshold = saved.AvailThreshold;
  FTimers = saved.Timers;
  FDataTriggers = saved.DataTriggers;
  FStatusTriggers = saved.StatusTriggers;
}

// ---------------------------------------------------------------- handlers

void TUsbBaseDispatcher::RecomputeHandlerFlags() {
  std::size_t windows = 0;
  for (const auto& w : FWindows)
    if (!w->Removed) ++windows;
  bool methods = false;
  for (const auto& m : FMethods)
    if (!m->Removed) methods = true;
  FAnyHandler = windows > 1 || methods || FPortWants;
}

void TUsbBaseDispatcher::RegisterWindowHandler(TNoticeWindow* window) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FWindows.push_back(std::make_unique<TWindowRec>(TWindowRec{window, false}));
  RecomputeHandlerFlags();
  AddLog(ltTrgHdAlc, lsWindow, 0);
}

void TUsbBaseDispatcher::DeregisterWindowHandler(TNoticeWindow* window) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  for (auto it = FWindows.begin(); it != FWindows.end(); ++it) {
    if ((*it)->Window != window || (*it)->Removed) continue;
    if (FInDispatch.load()) {
      (*it)->Removed = true;
      FRemovalPending = true;
    } else {
      FWindows.erase(it);
    }
    AddLog(ltTrgHdDsp, lsWindow, 0);
    break;
  }
  RecomputeHandlerFlags();
}

void TUsbBaseDispatcher::RegisterEventHandler(const void* owner, TNoticeMethod method,
                                              bool synchronise) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FMethods.push_back(
      std::make_unique<TMethodRec>(TMethodRec{owner, std::move(method), synchronise, false}));
  RecomputeHandlerFlags();
  AddLog(ltTrgHdAlc, lsMethod, 0);
}

void TUsbBaseDispatcher::DeregisterEventHandler(const void* owner) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  for (auto it = FMethods.begin(); it != FMethods.end(); ++it) {
    if ((*it)->Owner != owner || (*it)->Removed) continue;
    if (FInDispatch.load()) {
      (*it)->Removed = true;  // freed once the running notice ends
      FRemovalPending = true;
    } else {
      FMethods.erase(it);
    }
    AddLog(ltTrgHdDsp, lsMethod, 0);
    break;
  }
  RecomputeHandlerFlags();
}

void TUsbBaseDispatcher::UpdateHandlerFlags(int how) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  if (how == 1) FPortWants = true;
  if (how == 2) FPortWants = false;
  RecomputeHandlerFlags();
}

// ---------------------------------------------------------------- checks

bool TUsbBaseDispatcher::CheckTimers() {
  std::uint16_t handle = 0;
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    const std::uint32_t now = TickCount();
    for (TTimerTrigger& t : FTimers) {
      if (t.Active && TimerExpired(t, now)) {
        t.Active = false;
        handle = t.Handle;
        break;
      }
    }
  }
  if (handle == 0) return false;
  AddLog(ltTrigger, lsTimer, handle);
  return NotifyHandlers(kNoticeTimer, handle, 0);
}

bool TUsbBaseDispatcher::CheckReceiveTriggers() {
  std::uint16_t threshold;
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    threshold = FAvailThreshold;
  }
  int used;
  {
    std::lock_guard<std::recursive_mutex> g(FRingLock);
    FScanPosition = FRing.Head();
    if (threshold == 0 || FReceivedTotal == FLastAvailTotal) return false;
    used = InBuffUsed();
    if (used < threshold) return false;
    FLastAvailTotal = FReceivedTotal;
  }
  AddLog(ltTrigger, lsAvail, static_cast<std::uint32_t>(used));
  return NotifyHandlers(kNoticeAvail, static_cast<std::uint32_t>(used), 0);
}

bool TUsbBaseDispatcher::CheckStatusTriggers() {
  // No operation of this program arms status triggers; the list stays empty.
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return false;
}

bool TUsbBaseDispatcher::NotifyHandlers(std::uint16_t msg, std::uint32_t trigger,
                                        std::uint32_t data) {
  if (!FAnyHandler.load()) return true;
  {
    std::lock_guard<std::recursive_mutex> g(FStateLock);
    FInDispatch = true;
  }
  const bool shared = msg == kNoticeAvail || msg == kNoticeData;
  if (shared) {
    std::lock_guard<std::recursive_mutex> g(FRingLock);
    FRing.BeginPeek();
  }
  const std::uint32_t word = data + static_cast<std::uint32_t>(FIndex) * 65536u;
  std::size_t largest = 0;
  bool closed = false;

  auto consumed = [&] {
    std::lock_guard<std::recursive_mutex> g(FRingLock);
    largest = std::max(largest, FRing.TakePeeked());
  };

  for (std::size_t i = 0;; ++i) {
    TMethodRec* rec;
    {
      std::lock_guard<std::recursive_mutex> g(FStateLock);
      if (i >= FMethods.size()) break;
      rec = FMethods[i].get();
      if (rec->Removed) continue;
    }
    try {
      rec->Method(msg, trigger, word);
    } catch (...) {
      // A handler's failure must not stop the dispatcher.
    }
    if (FClosePending.load()) {
      closed = true;
      break;
    }
    consumed();
  }

  if (!closed) {
    bool windows;
    {
      std::lock_guard<std::recursive_mutex> g(FStateLock);
      windows = FWindows.size() > 1 || FPortWants;
    }
    for (std::size_t i = 0; windows; ++i) {
      TNoticeWindow* window;
      {
        std::lock_guard<std::recursive_mutex> g(FStateLock);
        if (i >= FWindows.size()) break;
        if (FWindows[i]->Removed) continue;
        window = FWindows[i]->Window;
      }
      window->Call([window, msg, trigger, word] { window->HandleNotice(msg, trigger, word); },
                   kNoticeTimeoutMs);
      if (FClosePending.load()) {
        closed = true;
        break;
      }
      consumed();
    }
  }
  bool result = !closed;
  if (shared) {
    std::lock_guard<std::recursive_mutex> g(FRingLock);
    FRing.EndPeek(closed ? 0 : largest);  // a close takes nothing the handlers read
    if (!closed && msg == kNoticeAvail && largest != trigger) result = false;
  }
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FInDispatch = false;
  if (FRemovalPending) {
    std::erase_if(FMethods, [](const std::unique_ptr<TMethodRec>& m) { return m->Removed; });
    std::erase_if(FWindows, [](const std::unique_ptr<TWindowRec>& w) { return w->Removed; });
    FRemovalPending = false;
    RecomputeHandlerFlags();
  }
  // The dispatch thread skipped its timer pass while this dispatch ran.
  WakeDispatchThread();
  return result;
}

// ---------------------------------------------------------------- trace and log

void TUsbBaseDispatcher::StartTrace(std::int32_t size) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FTrace.Start(size);
}
void TUsbBaseDispatcher::PauseTrace(bool pause) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  if (pause)
    FTrace.Pause();
  else
    FTrace.Resume();
}
void TUsbBaseDispatcher::ClearTrace() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FTrace.Clear();
}
void TUsbBaseDispatcher::FreeTrace() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FTrace.Free();
}
int TUsbBaseDispatcher::DumpTrace(const std::string& path, bool append, bool hex, bool allHex) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return FTrace.Dump(path, append, hex, allHex);
}
void TUsbBaseDispatcher::StartLog(std::int32_t size) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FLog.Start(size);
}
void TUsbBaseDispatcher::PauseLog(bool pause) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  if (pause)
    FLog.Pause();
  else
    FLog.Resume();
}
void TUsbBaseDispatcher::ClearLog() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FLog.Clear();
}
void TUsbBaseDispatcher::FreeLog() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FLog.Free();
}
int TUsbBaseDispatcher::DumpLog(const std::string& path, bool append, bool hex, bool allHex) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return FLog.Dump(path, append, hex, allHex);
}
bool TUsbBaseDispatcher::LogOn() {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  return FLog.On();
}
void TUsbBaseDispatcher::AddLog(std::uint8_t type, std::uint16_t subtype, std::uint32_t data,
                                const void* extra, std::size_t extraSize) {
  std::lock_guard<std::recursive_mutex> g(FStateLock);
  FLog.Add(type, subtype, LogTime(), data, extra, extraSize);
}

}  // namespace grendalux::usb
