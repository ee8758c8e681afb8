#include "usb/UsbPacket.h"

#include "platform/Win1252.h"
#include "usb/UsbErrors.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace grendalux::usb {

namespace {

std::mutex gManagersLock;
std::vector<TUsbDataPacketManager*> gManagers;

QString BytesToString(const std::uint8_t* data, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  if (!std::memchr(p, 0, size)) return FromAnsi(p, size);
  QString out;
  out.reserve(static_cast<qsizetype>(size));
  for (std::size_t i = 0; i < size; ++i) out += p[i] == 0 ? QString(QChar(0)) : FromAnsi(p + i, 1);
  return out;
}

std::string ToBytes(const QString& s) { return ToAnsi(s).toStdString(); }

std::uint16_t LogSubtype(TMatchLogKind kind) {
  switch (kind) {
    case TMatchLogKind::mlEnable:
      return lsEnable;
    case TMatchLogKind::mlDisable:
      return lsDisable;
    case TMatchLogKind::mlIdle:
      return lsIdle;
    case TMatchLogKind::mlWaiting:
      return lsWaiting;
    case TMatchLogKind::mlCollecting:
      return lsCollecting;
    case TMatchLogKind::mlTimeout:
      return lsPcktTimeout;
    case TMatchLogKind::mlStartStr:
      return lsStartStr;
    case TMatchLogKind::mlEndStr:
      return lsEndStr;
    case TMatchLogKind::mlStringPacket:
      return lsStringPacket;
    case TMatchLogKind::mlSizePacket:
      return lsSizePacket;
  }
  return 0;
}

// Holds the manager's lock for a scope.
class TLockScope {
 public:
  explicit TLockScope(TLendableLock& lock) : FLock(lock) { FLock.Lock(); }
  ~TLockScope() { FLock.Unlock(); }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;

 private:
  TLendableLock& FLock;
};

}  // namespace

// ---------------------------------------------------------------- lendable lock

bool TLendableLock::Lent() const { return FLentTo.load() != std::thread::id(); }

bool TLendableLock::HeldByMe() const {
  const auto me = std::this_thread::get_id();
  return FOwner.load() == me || FLentTo.load() == me;
}

void TLendableLock::Lock() {
  const auto me = std::this_thread::get_id();
  if (FOwner.load() == me) {
    ++FDepth;
    return;
  }
  if (FLentTo.load() == me) {
    ++FLentDepth;
    return;
  }
  if (ThreadHasEventLoop()) {
    // The holder may be waiting for this thread to run a packet event: keep handling calls.
    while (!FMutex.try_lock()) {
      ProcessThreadEvents();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  } else {
    FMutex.lock();
  }
  FOwner.store(me);
  FDepth = 1;
}

void TLendableLock::Unlock() {
  const auto me = std::this_thread::get_id();
  if (FOwner.load() == me) {
    if (--FDepth == 0) {
      FOwner.store(std::thread::id());
      FMutex.unlock();
    }
    return;
  }
  if (FLentTo.load() == me) --FLentDepth;
}

// ---------------------------------------------------------------- manager list

TUsbDataPacketManager* TUsbDataPacketManagerList::Find(TUsbCustomComPort* port) {
  std::lock_guard<std::mutex> g(gManagersLock);
  for (TUsbDataPacketManager* m : gManagers)
    if (m->Port() == port) return m;
  return nullptr;
}

TUsbDataPacketManager* TUsbDataPacketManagerList::Obtain(TUsbCustomComPort* port) {
  if (TUsbDataPacketManager* m = Find(port)) return m;
  return new TUsbDataPacketManager(port);
}

void TUsbDataPacketManagerList::Insert(TUsbDataPacketManager* manager) {
  std::lock_guard<std::mutex> g(gManagersLock);
  gManagers.push_back(manager);
}

void TUsbDataPacketManagerList::Remove(TUsbDataPacketManager* manager) {
  std::lock_guard<std::mutex> g(gManagersLock);
  std::erase(gManagers, manager);
}

void TUsbDataPacketManagerList::Release(TUsbDataPacketManager* manager) {
  if (!manager) return;
  bool inUse;
  {
    TLockScope lock(manager->Lock());
    if (manager->PacketCount() != 0) return;
    // Inside one of its own events the manager is still in use: free it once that ended.
    inUse = manager->Matcher().InEvent() || manager->Lock().Lent();
  }
  if (inUse && QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [manager] { Release(manager); }, Qt::QueuedConnection);
    return;
  }
  delete manager;
}

// ---------------------------------------------------------------- manager

TUsbDataPacketManager::TUsbDataPacketManager(TUsbCustomComPort* port)
    : FPort(port),
      FCore(std::make_shared<TCore>()),
      FWindow(std::make_unique<TCallTarget>()),
      FOwnerThread(std::this_thread::get_id()),
      FOwnerHasLoop(ThreadHasEventLoop()) {
  FCore->Manager = this;
  FMatcher.SetListening(false);
  FMatcher.OnPacket = [this](int id, const std::uint8_t* data, std::size_t size, TPacketEnd) {
    if (TUsbDataPacket* p = PacketById(id)) p->Deliver(data, size);
  };
  FMatcher.OnTimeout = [this](int id) {
    if (TUsbDataPacket* p = PacketById(id)) p->TimedOut();
  };
  FMatcher.OnTimerStart = [this](std::uint32_t ticks) {
    if (FDispatcher && FTimerHandle) FDispatcher->SetTimerTrigger(FTimerHandle, ticks, true);
  };
  FMatcher.OnTimerStop = [this] {
    if (FDispatcher && FTimerHandle) FDispatcher->SetTimerTrigger(FTimerHandle, 0, false);
  };
  FMatcher.OnLog = [this](int id, TMatchLogKind kind, std::string_view extra) {
    Log(id, kind, extra);
  };
  port->RegisterPortCallback([this](TUsbCustomComPort* p, int notice) { PortNotice(p, notice); },
                             this);
  TUsbDataPacketManagerList::Insert(this);
  if (port->Open() && !port->Loading()) {
    TLockScope lock(Lock());
    StartListening();
  }
}

TUsbDataPacketManager::~TUsbDataPacketManager() {
  FDestroying = true;
  TUsbDataPacketManagerList::Remove(this);
  {
    TLockScope lock(Lock());
    StopListening();
    FCore->Manager = nullptr;  // a notice already on its way finds nobody
  }
  if (FPort) FPort->DeregisterPortCallback(this);
}

void TUsbDataPacketManager::AddPacket(TUsbDataPacket* packet) {
  FPackets.push_back(packet);
  packet->FId = FMatcher.AddPacket(packet->FSettings);
}

void TUsbDataPacketManager::RemovePacket(TUsbDataPacket* packet) {
  FMatcher.RemovePacket(packet->FId);
  std::erase(FPackets, packet);
  packet->FId = 0;
}

TUsbDataPacket* TUsbDataPacketManager::PacketById(int id) const {
  for (TUsbDataPacket* p : FPackets)
    if (p->FId == id) return p;
  return nullptr;
}

void TUsbDataPacketManager::PortNotice(TUsbCustomComPort*, int notice) {
  TLockScope lock(Lock());
  if (notice == kPortOpened) {
    StartListening();
  } else {
    StopListening();
  }
}

void TUsbDataPacketManager::StartListening() {
  if (FListening || !FPort) return;
  TUsbBaseDispatcher* d = FPort->ValidDispatcher();
  if (!d) return;
  d->RegisterEventHandler(
      this, [core = FCore](std::uint16_t msg, std::uint32_t trigger, std::uint32_t data) {
        core->Lock.Lock();
        if (core->Manager) core->Manager->DispatcherNotice(msg, trigger, data);
        core->Lock.Unlock();
      });
  const int h = d->AddTimerTrigger();
  FTimerHandle = h > 0 ? static_cast<std::uint16_t>(h) : 0;
  FDispatcher = d;
  FListening = true;
  FMatcher.SetListening(true);  // arms every enabled packet
}

void TUsbDataPacketManager::StopListening() {
  if (!FListening) return;
  FMatcher.SetListening(false);
  if (FDispatcher) {
    if (FTimerHandle) FDispatcher->RemoveTrigger(FTimerHandle);
    FDispatcher->DeregisterEventHandler(this);
  }
  FDispatcher = nullptr;
  FTimerHandle = 0;
  FListening = false;
}

void TUsbDataPacketManager::DispatcherNotice(std::uint16_t msg, std::uint32_t trigger,
                                             std::uint32_t) {
  if (!FDispatcher) return;
  if (msg == kNoticeAvail) {
    const std::size_t count = trigger;
    std::uint8_t* space = FMatcher.AppendSpace(count);
    const int n = FDispatcher->GetBlock(space, count);
    if (n > 0) FMatcher.Appended(static_cast<std::size_t>(n));
  } else if (msg == kNoticeTimer && trigger == FTimerHandle) {
    FMatcher.TimerExpired();
  }
}

void TUsbDataPacketManager::SynchroniseCall(const std::function<void()>& fn) {
  if (!FOwnerHasLoop || std::this_thread::get_id() == FOwnerThread || !FDispatcher) {
    fn();
    return;
  }
  // The owner's thread runs the event on our behalf while this thread waits for it: lend it
  // our lock for exactly that run, so the handler may change packets.
  TUsbBaseDispatcher* d = FDispatcher;
  TLendableLock& lock = Lock();
  FWindow->Call(
      [&lock, &fn] {
        lock.LendTo(std::this_thread::get_id());
        fn();
        lock.EndLend();
      },
      -1, [d] { return d->StopRequested(); });
}

void TUsbDataPacketManager::Log(int id, TMatchLogKind kind, std::string_view extra) {
  if (!FDispatcher || !FDispatcher->LogOn()) return;
  TUsbDataPacket* p = PacketById(id);
  const std::string name = "Packet:" + (p ? p->objectName().toStdString() : std::string());
  const std::uint16_t subtype = LogSubtype(kind);
  switch (kind) {
    case TMatchLogKind::mlStartStr:
    case TMatchLogKind::mlEndStr:
      FDispatcher->AddLog(ltPacket, subtype, 0, extra.data(), extra.size());
      break;
    case TMatchLogKind::mlStringPacket:
    case TMatchLogKind::mlSizePacket:
      FDispatcher->AddLog(ltPacket, subtype, 0, name.data(), name.size());
      FDispatcher->AddLog(ltPacket, subtype, 0, extra.data(), extra.size());
      break;
    default:
      FDispatcher->AddLog(ltPacket, subtype, 0, name.data(), name.size());
      break;
  }
}

// ---------------------------------------------------------------- packet

TUsbDataPacket::TUsbDataPacket(QObject* owner) : TUsbBaseComponent(owner) {}

TUsbDataPacket::~TUsbDataPacket() { SetComPort(nullptr); }

void TUsbDataPacket::SetComPort(TUsbCustomComPort* port) {
  if (port == FComPort) return;
  if (FManager) {
    TUsbDataPacketManager* old = FManager;
    {
      TLockScope lock(old->Lock());
      old->RemovePacket(this);
    }
    FManager = nullptr;
    if (FComPort) QObject::disconnect(FComPort, nullptr, this, nullptr);
    TUsbDataPacketManagerList::Release(old);  // a manager left without packets goes
  }
  FComPort = port;
  if (!port) return;
  QObject::connect(port, &QObject::destroyed, this, [this] { SetComPort(nullptr); });
  FManager = TUsbDataPacketManagerList::Obtain(port);
  TLockScope lock(FManager->Lock());
  FManager->AddPacket(this);
  if (FEnabled) {
    try {
      FManager->Matcher().SetEnabled(FId, true);
    } catch (const TPacketMatchError&) {
      FEnabled = false;
    }
  }
}

bool TUsbDataPacket::Enabled() const {
  if (!FManager) return FEnabled;
  TLockScope lock(FManager->Lock());
  return FManager->Matcher().Enabled(FId);
}

bool TUsbDataPacket::Collecting() const {
  if (!FManager) return false;
  TLockScope lock(FManager->Lock());
  return FManager->Matcher().State(FId) == TPacketState::psCollecting;
}

void TUsbDataPacket::SetEnabled(bool v) {
  if (FLoading) {
    FEnableDeferred = v;
    return;
  }
  if (!FManager) {
    if (v) {
      // Checked now, so the mistake reaches the code that enabled the packet.
      TPacketMatcher probe;
      probe.SetListening(false);
      const int id = probe.AddPacket(FSettings);
      try {
        probe.SetEnabled(id, true);
      } catch (const TPacketMatchError& e) {
        throw EInvalidProperty(e.ErrorCode, e.what());
      }
    }
    FEnabled = v;
    return;
  }
  TLockScope lock(FManager->Lock());
  try {
    FManager->Matcher().SetEnabled(FId, v);
  } catch (const TPacketMatchError& e) {
    throw EInvalidProperty(e.ErrorCode, e.what());
  }
  FEnabled = v;
}

void TUsbDataPacket::ApplySettings() {
  if (!FManager) return;
  TLockScope lock(FManager->Lock());
  FManager->Matcher().SetSettings(FId, FSettings);
}

void TUsbDataPacket::SetAutoEnable(bool v) {
  FSettings.AutoEnable = v;
  ApplySettings();
}
void TUsbDataPacket::SetStartCond(TPacketStartCond v) {
  FSettings.StartCond = v;
  ApplySettings();
}
void TUsbDataPacket::SetEndCond(TPacketEndSet v) {
  const bool was = Enabled();
  SetEnabled(false);
  FSettings.EndCond = v;
  ApplySettings();
  SetEnabled(was);
}
QString TUsbDataPacket::StartString() const {
  return FromAnsi(FSettings.StartString.data(), FSettings.StartString.size());
}
void TUsbDataPacket::SetStartString(const QString& v) {
  FSettings.StartString = ToBytes(v);
  ApplySettings();
}
QString TUsbDataPacket::EndString() const {
  return FromAnsi(FSettings.EndString.data(), FSettings.EndString.size());
}
void TUsbDataPacket::SetEndString(const QString& v) {
  const bool was = Enabled();
  SetEnabled(false);
  FSettings.EndString = ToBytes(v);
  ApplySettings();
  SetEnabled(was);
}
void TUsbDataPacket::SetIgnoreCase(bool v) {
  FSettings.IgnoreCase = v;
  ApplySettings();
}
void TUsbDataPacket::SetPacketSize(std::int32_t v) {
  FSettings.PacketSize = v;
  ApplySettings();
}
void TUsbDataPacket::SetIncludeStrings(bool v) {
  FSettings.IncludeStrings = v;
  ApplySettings();
}
void TUsbDataPacket::SetTimeOut(std::int32_t v) {
  FSettings.TimeOut = v;
  ApplySettings();
}

void TUsbDataPacket::Loaded() {
  TUsbBaseComponent::Loaded();
  if (FEnableDeferred) {
    FEnableDeferred = false;
    try {
      SetEnabled(true);
    } catch (const std::exception& e) {
      HandleUsbException(e);
    }
  }
}

void TUsbDataPacket::Deliver(const std::uint8_t* data, std::size_t size) {
  // The handlers are read where they run: on the owner's thread, which may change them.
  auto run = [&] {
    try {
      if (OnPacket) OnPacket(this, data, static_cast<int>(size));
      if (OnStringPacket) OnStringPacket(this, BytesToString(data, size));
    } catch (const std::exception& e) {
      HandleUsbException(e);
    }
  };
  if (SynchroniseEvents)
    FManager->SynchroniseCall(run);
  else
    run();
}

void TUsbDataPacket::TimedOut() {
  auto run = [&] {
    try {
      if (OnTimeout) OnTimeout(this);
    } catch (const std::exception& e) {
      HandleUsbException(e);
    }
  };
  if (SynchroniseEvents)
    FManager->SynchroniseCall(run);
  else
    run();
}

}  // namespace grendalux::usb
