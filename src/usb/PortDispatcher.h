#pragma once
// TUsbBaseDispatcher: the engine behind an open USB port. It keeps a receive ring (TByteRing) and
// an output ring, runs three threads (com: waits for device events; dispatch: reads, checks
// triggers and delivers notices; output: writes), and holds the trace and dispatch log.
// The device operations are abstract here and implemented over the FT_* layer by
// TUsbWin32Dispatcher.
//
// Locks, all re-entrant: state (line values, triggers, handlers, trace/log), output (output
// ring) and dispatch ring. Code holding the ring lock may take the output or state lock; code
// holding the output lock takes neither; the state lock is released before the ring lock is
// taken. The receive path (device -> read buffer -> ring -> GetBlock) allocates nothing.

#include "usb/ByteRing.h"
#include "usb/FtLayer.h"
#include "usb/PortTrace.h"
#include "usb/UsbPrimitives.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace grendalux::usb {

class TUsbCustomComPort;

// Notice messages.
constexpr std::uint16_t kNoticeAvail = 0x7F01;
constexpr std::uint16_t kNoticeData = 0x7F02;
constexpr std::uint16_t kNoticeTimer = 0x7F03;
constexpr std::uint16_t kNoticeStatus = 0x7F04;
constexpr std::uint16_t kNoticePortOpen = 0x7F08;
constexpr std::uint16_t kNoticePortClose = 0x7F09;
constexpr std::uint16_t kNoticeClosePending = 0x7F0A;

constexpr std::size_t kDispatchBufferSize = 8192;
constexpr int kNoticeTimeoutMs = 3000;
constexpr std::uint32_t kMaxTimerTicks = 39045157;
constexpr std::uint16_t kAvailTriggerHandle = 1;

// A window that receives notices on its own thread (the port's hidden window).
class TNoticeWindow : public TCallTarget {
 public:
  virtual void HandleNotice(std::uint16_t msg, std::uint32_t wParam, std::uint32_t lParam) = 0;
};

// Object-method handler: message, trigger handle (or count), data word.
using TNoticeMethod =
    std::function<void(std::uint16_t msg, std::uint32_t trigger, std::uint32_t data)>;

struct TTimerTrigger {
  std::uint16_t Handle = 0;
  std::uint32_t StartTick = 0;
  std::uint32_t ExpiryTick = 0;
  std::uint32_t Ticks = 0;
  bool Active = false;
};

struct TSavedTriggers {
  std::uint16_t AvailThreshold = 0;
  std::vector<TTimerTrigger> Timers{};
  std::vector<std::uint16_t> DataTriggers{};
  std::vector<std::uint16_t> StatusTriggers{};
};

class TUsbBaseDispatcher {
 public:
  explicit TUsbBaseDispatcher(TUsbCustomComPort* port);
  virtual ~TUsbBaseDispatcher();
  TUsbBaseDispatcher(const TUsbBaseDispatcher&) = delete;
  TUsbBaseDispatcher& operator=(const TUsbBaseDispatcher&) = delete;

  [[nodiscard]] TUsbCustomComPort* Port() const { return FPort; }
  [[nodiscard]] int Index() const { return FIndex; }
  [[nodiscard]] FT_HANDLE Handle() const { return FHandle.load(); }

  // ---- port operations ----
  int InitPort(const std::string& reference, int openMode, std::uint8_t divisor, std::int32_t baud,
               int parity, int dataBits, int stopBits, int inSize, int outSize,
               std::uint8_t options);
  void DonePort();
  int SetLine(std::int32_t baud, int parity, int dataBits, int stopBits);
  int SetDTR(bool on);
  int SetRTS(bool on);
  int SetHWFlowControl(int full, int resume, int mask);
  int SetSWFlowControl(int full, int resume, int mask);
  int ClearSWFlowControl();
  int SetFlowChars(char xon, char xoff);
  int PutBlock(const void* data, std::size_t length);
  int GetBlock(void* buffer, std::size_t length);
  [[nodiscard]] int InBuffUsed();
  [[nodiscard]] int OutBuffUsed();
  [[nodiscard]] int OutBuffFree();
  void FlushInBuffer();
  void FlushOutBuffer();
  void SetOption(std::uint16_t bit, bool on);
  [[nodiscard]] std::uint16_t Options();
  [[nodiscard]] std::uint16_t LineError();
  [[nodiscard]] bool LineBreak();
  [[nodiscard]] std::uint8_t ModemStatus();
  [[nodiscard]] FTDCB Dcb();

  // ---- triggers and notices ----
  void SetAvailTrigger(std::uint16_t threshold);
  [[nodiscard]] std::uint16_t AvailThreshold();
  int AddTimerTrigger();
  int SetTimerTrigger(std::uint16_t handle, std::uint32_t ticks, bool activate);
  int RemoveTrigger(std::uint16_t handle);
  void RemoveAllTriggers();
  void SaveTriggers(TSavedTriggers& out);
  void RestoreTriggers(const TSavedTriggers& saved);
  void RegisterWindowHandler(TNoticeWindow* window);
  void DeregisterWindowHandler(TNoticeWindow* window);
  void RegisterEventHandler(const void* owner, TNoticeMethod method, bool synchronise = false);
  void DeregisterEventHandler(const void* owner);
  void UpdateHandlerFlags(int how);
  [[nodiscard]] bool InDispatch() const { return FInDispatch.load(); }
  [[nodiscard]] bool ClosePending() const { return FClosePending.load(); }
  [[nodiscard]] bool ThreadsRunning() const { return FRunningCount.load() > 0; }
  [[nodiscard]] bool StopRequested() const { return FStopRequest.load() || FClosePending.load(); }

  // ---- trace and log (the port drives their states) ----
  void StartTrace(std::int32_t size);
  void PauseTrace(bool pause);
  void ClearTrace();
  void FreeTrace();
  int DumpTrace(const std::string& path, bool append, bool hex, bool allHex);
  void StartLog(std::int32_t size);
  void PauseLog(bool pause);
  void ClearLog();
  void FreeLog();
  int DumpLog(const std::string& path, bool append, bool hex, bool allHex);
  [[nodiscard]] bool LogOn();
  void AddLog(std::uint8_t type, std::uint16_t subtype, std::uint32_t data,
              const void* extra = nullptr, std::size_t extraSize = 0);

  // Threads.
  void StartDispatcher();
  void StopDispatcher();
  void DoneDispatcher();

 protected:
  // ---- device operations ----
  virtual int EscapeComFunction(int function) = 0;
  virtual int FlushCom(int queue) = 0;
  virtual int GetComError(FTCOMSTAT& stat) = 0;
  virtual void ReadErrorHook(int /*code*/) {}
  virtual int GetComState(FTDCB& dcb) = 0;
  virtual int ReadCom(std::uint8_t* buffer, int size) = 0;
  virtual int SetComState(FTDCB& dcb) = 0;
  virtual int WriteCom(const std::uint8_t* data, int length) = 0;
  virtual int SetupCom(int inSize, int outSize) = 0;
  virtual FT_HANDLE OpenCom(const std::string& reference, int openMode, std::uint8_t divisor) = 0;
  virtual int CloseCom() = 0;
  virtual std::uint8_t ReadModemStatus() = 0;
  // The threads' device work.
  virtual void ComThreadBody() = 0;
  virtual void OutThreadWrite() = 0;
  virtual void ReleaseComWait() = 0;
  void ProcessCommunications() { std::this_thread::yield(); }

  // Thread helpers for the device side.
  void ThreadStarted();
  void ThreadEnded(std::atomic<bool>& alive);
  bool AdvanceOutTail(std::size_t written, std::uint64_t generation);

  // Dispatch thread parts.
  void DispThreadBody();
  void OutThreadBody();
  void ExtractData();
  bool CheckTimers();
  // How long the dispatch thread may sleep before its next timer pass is due.
  int TimerPassWaitMs();
  // Brings the dispatch thread to its next pass now (a timer armed, a close, a dispatch ended).
  void WakeDispatchThread();
  bool CheckReceiveTriggers();
  bool CheckStatusTriggers();
  bool NotifyHandlers(std::uint16_t msg, std::uint32_t trigger, std::uint32_t data);
  void RefreshModemStatus();
  void RefreshLineErrors();
  int WriteDcb();
  [[nodiscard]] std::uint32_t LogTime() const;
  int NewTriggerHandle();
  void RecomputeHandlerFlags();

  TUsbCustomComPort* FPort;
  int FIndex = -1;
  std::atomic<FT_HANDLE> FHandle{kInvalidFtHandle};

  std::recursive_mutex FStateLock;
  std::recursive_mutex FOutLock;
  std::recursive_mutex FRingLock;

  // State lock.
  FTDCB FDcb;
  std::uint16_t FOptions = 0;
  std::uint32_t FLastBaud = 115200;
  bool FDTR = true, FRTS = true, FDTRFlow = false, FRTSFlow = false;
  std::uint16_t FLineErrors = 0;
  bool FLineBreak = false;
  std::uint8_t FModemStatus = 0;
  int FInSize = 4096, FOutSize = 4096;
  std::uint32_t FOpenTime = 0;
  TUsbTrace FTrace;
  TUsbLog FLog;

  // Output lock.
  std::vector<std::uint8_t> FOutRing;
  std::size_t FOutHead = 0, FOutTail = 0;
  bool FOutFull = false;
  FTCOMSTAT FComStat;
  bool FOutSent = false;
  std::uint64_t FOutGeneration = 0;  // changes when the ring is emptied by a flush

  // Ring lock.
  std::array<std::uint8_t, kDispatchBufferSize> FReadBuffer{};  // the com side fills it
  TByteRing FRing{kDispatchBufferSize};

  // Triggers and handlers (state lock).
  std::uint16_t FAvailThreshold = 0;
  // Bytes ever placed in the ring, and that count at the last avail notice: "new data" even
  // when a whole ring's worth arrived and the head is back where it was.
  std::uint64_t FReceivedTotal = 0, FLastAvailTotal = 0;
  std::size_t FScanPosition = 0;
  std::vector<TTimerTrigger> FTimers;
  std::vector<std::uint16_t> FDataTriggers, FStatusTriggers;
  int FHandleCounter = 1;
  struct TWindowRec {
    TNoticeWindow* Window;
    bool Removed;
  };
  struct TMethodRec {
    const void* Owner = nullptr;
    TNoticeMethod Method;
    bool Synchronise = false;
    bool Removed = false;
  };
  std::vector<std::unique_ptr<TWindowRec>> FWindows;
  std::vector<std::unique_ptr<TMethodRec>> FMethods;
  bool FPortWants = false;
  std::atomic<bool> FAnyHandler{false};
  std::atomic<bool> FInDispatch{false};
  bool FRemovalPending = false;
  std::atomic<bool> FClosePending{false};

  // Threads and events.
  std::unique_ptr<TEvent> FComEvent, FReadyEvent, FGeneralEvent, FOutputEvent, FWriteDoneEvent,
      FOutFlushEvent;
  const std::unique_ptr<TEvent> FTimerWakeEvent = std::make_unique<TEvent>(false);
  std::atomic<std::thread::id> FDispThreadId{};
  std::atomic<DWORD> FEventMask{0};
  std::thread FComThread, FDispThread, FOutThread;
  std::atomic<bool> FComAlive{false}, FDispAlive{false}, FOutAlive{false};
  std::atomic<int> FRunningCount{0};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FStopRequest{false};
  bool FReadyOwed = false;  // dispatch thread only
};

// The process-wide list of dispatchers; a dispatcher's index is its slot.
TUsbBaseDispatcher* DispatcherAt(int index);

}  // namespace grendalux::usb
