#pragma once
// TUsbDataPacket cuts framed packets out of what a TUsbComPort receives. All packets of one
// port share a TUsbDataPacketManager, which collects the port's bytes on the dispatch thread
// and matches them with the shared matching core (TPacketMatcher). Packet and time-out events
// run on the program's main thread while the dispatch thread waits for them.

#include "core/PacketMatcher.h"
#include "usb/UsbPort.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace grendalux::usb {

class TUsbDataPacket;
class TUsbDataPacketManager;

using TPacketNotifyEvent = std::function<void(TUsbDataPacket*, const std::uint8_t* data, int size)>;
using TStringPacketNotifyEvent = std::function<void(TUsbDataPacket*, const QString& data)>;
using TPacketTimeoutEvent = std::function<void(TUsbDataPacket*)>;

// A lock that its holder can lend to one other thread while that thread works on the holder's
// behalf (the main thread running a packet event while the dispatch thread waits). A thread
// with an event loop handles its queued calls while it waits for the lock.
class TLendableLock {
 public:
  void Lock();
  void Unlock();
  void LendTo(std::thread::id id) { FLentTo.store(id); }
  void EndLend() { FLentTo.store(std::thread::id()); }
  [[nodiscard]] bool HeldByMe() const;
  [[nodiscard]] bool Lent() const;

 private:
  std::mutex FMutex;
  std::atomic<std::thread::id> FOwner{};
  std::atomic<std::thread::id> FLentTo{};
  int FDepth = 0;      // owner's nesting
  int FLentDepth = 0;  // borrower's nesting
};

class TUsbDataPacketManager {
 public:
  explicit TUsbDataPacketManager(TUsbCustomComPort* port);
  ~TUsbDataPacketManager();

  [[nodiscard]] TUsbCustomComPort* Port() const { return FPort.data(); }
  void AddPacket(TUsbDataPacket* packet);
  void RemovePacket(TUsbDataPacket* packet);
  [[nodiscard]] bool Listening() const { return FListening; }
  [[nodiscard]] std::size_t PacketCount() const { return FPackets.size(); }

  // For TUsbDataPacket, under Lock().
  TPacketMatcher& Matcher() { return FMatcher; }
  TLendableLock& Lock() { return FCore->Lock; }
  void SynchroniseCall(const std::function<void()>& fn);

 private:
  struct TCore {
    TLendableLock Lock;
    TUsbDataPacketManager* Manager = nullptr;
  };

  void PortNotice(TUsbCustomComPort* port, int notice);
  void StartListening();
  void StopListening();
  void DispatcherNotice(std::uint16_t msg, std::uint32_t trigger, std::uint32_t data);
  TUsbDataPacket* PacketById(int id) const;
  void Log(int id, TMatchLogKind kind, std::string_view extra);

  QPointer<TUsbCustomComPort> FPort;
  std::shared_ptr<TCore> FCore;
  std::unique_ptr<TCallTarget> FWindow;  // lives on the owner's thread: target of its events
  std::thread::id FOwnerThread;
  bool FOwnerHasLoop;
  TPacketMatcher FMatcher;
  std::vector<TUsbDataPacket*> FPackets;
  TUsbBaseDispatcher* FDispatcher = nullptr;  // while listening
  std::uint16_t FTimerHandle = 0;
  bool FListening = false;
  bool FDestroying = false;
};

// Every manager of the process.
class TUsbDataPacketManagerList {
 public:
  static TUsbDataPacketManager* Find(TUsbCustomComPort* port);
  static TUsbDataPacketManager* Obtain(TUsbCustomComPort* port);  // finds or creates
  static void Release(TUsbDataPacketManager* manager);            // frees one left empty
  static void Insert(TUsbDataPacketManager* manager);
  static void Remove(TUsbDataPacketManager* manager);
};

class TUsbDataPacket : public TUsbBaseComponent {
 public:
  explicit TUsbDataPacket(QObject* owner = nullptr);
  ~TUsbDataPacket() override;

  [[nodiscard]] TUsbCustomComPort* ComPort() const { return FComPort; }
  void SetComPort(TUsbCustomComPort* port);
  [[nodiscard]] bool Enabled() const;
  void SetEnabled(bool v);
  // Whether a start was seen and the packet is gathering up to its end.
  [[nodiscard]] bool Collecting() const;
  [[nodiscard]] bool AutoEnable() const { return FSettings.AutoEnable; }
  void SetAutoEnable(bool v);
  [[nodiscard]] TPacketStartCond StartCond() const { return FSettings.StartCond; }
  void SetStartCond(TPacketStartCond v);
  [[nodiscard]] TPacketEndSet EndCond() const { return FSettings.EndCond; }
  void SetEndCond(TPacketEndSet v);
  [[nodiscard]] QString StartString() const;
  void SetStartString(const QString& v);
  [[nodiscard]] QString EndString() const;
  void SetEndString(const QString& v);
  [[nodiscard]] bool IgnoreCase() const { return FSettings.IgnoreCase; }
  void SetIgnoreCase(bool v);
  [[nodiscard]] std::int32_t PacketSize() const { return FSettings.PacketSize; }
  void SetPacketSize(std::int32_t v);
  [[nodiscard]] bool IncludeStrings() const { return FSettings.IncludeStrings; }
  void SetIncludeStrings(bool v);
  [[nodiscard]] std::int32_t TimeOut() const { return FSettings.TimeOut; }
  void SetTimeOut(std::int32_t v);

  // Runs events on the program's main thread (default) or at once on the dispatch thread.
  bool SynchroniseEvents = true;

  TPacketNotifyEvent OnPacket;
  TStringPacketNotifyEvent OnStringPacket;
  TPacketTimeoutEvent OnTimeout;

  void Loaded() override;

 private:
  friend class TUsbDataPacketManager;
  void ApplySettings();
  void Deliver(const std::uint8_t* data, std::size_t size);
  void TimedOut();

  TUsbCustomComPort* FComPort = nullptr;
  TUsbDataPacketManager* FManager = nullptr;
  int FId = 0;
  bool FEnabled = false;
  bool FEnableDeferred = false;
  TPacketSettings FSettings;
};

}  // namespace grendalux::usb
