#pragma once
// TQMIIInterface: between the main window and the protocol thread of a second-generation
// meter. It turns the window's wishes into request blocks or direct calls, and on its own
// thread turns replies and stream frames into three events: a device-information item, a
// reply to a stream command and a decoded reading. The events are raised on this thread and
// run on the thread that created the interface (the main thread), in the order raised.

#include "core/Channels.h"
#include "link/MainThreadNotices.h"
#include "link/RequestBlock.h"
#include "link/ThreadMessages.h"
#include "link/UsbProtocolThread.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace grendalux {

// Request codes.
inline constexpr std::int32_t kCmdDeviceInfo = 0x01;
inline constexpr std::int32_t kCmdStream = 0x02;
inline constexpr std::int32_t kCmdSettings = 0x08;
inline constexpr std::int32_t kCmdTare = 0x0B;
// The fixed part of the settings data, after the blade count.
inline constexpr const char* kSettingsTail = "02000001100000";
// Hex digits of a whole stream payload.
inline constexpr int kStreamPayloadDigits = 58;

// Text length of a device-information item: 1 -> 4, 2 -> 6, 3 -> 4, 4 -> 8, others 0.
[[nodiscard]] int DeviceInfoTextLength(int item);

struct TDeviceInfoItem {
  int Item = 0;
  QString Text;
};
// A device-information reply payload: two hex digits of the item number, then its text.
[[nodiscard]] TDeviceInfoItem DecodeDeviceInfo(const QString& payload);

// The 58-digit stream payload. 8-digit fields are signed 32-bit, Watts is signed 16-bit, the
// other fields unsigned; a field cut short or holding a non-hex character reads as the digits
// before that. RawText is the payload.
[[nodiscard]] TDataReadings DecodeStreamPayload(const QString& payload);

class TQMIIInterface {
 public:
  using TDeviceInfoEvent =
      std::function<void(const TRequestBlock& block, int item, const QString& text)>;
  using TStreamReplyEvent = std::function<void(const TRequestBlock& block)>;
  using TReadingsEvent = std::function<void(const TDataReadings& readings)>;

  // On the main thread (it must run an event loop): starts both threads. Messages (may be
  // null) shows the port's failures.
  explicit TQMIIInterface(IMessageService* messages = nullptr);
  // Ends both threads; events not yet run are dropped.
  ~TQMIIInterface();
  TQMIIInterface(const TQMIIInterface&) = delete;
  TQMIIInterface& operator=(const TQMIIInterface&) = delete;

  // Port and framing: direct calls into the protocol thread's object, on the caller's thread.
  bool OpenPort(const QString& serialNumber, bool quiet = false) {
    return FCommThread->OpenPort(serialNumber, quiet);
  }
  [[nodiscard]] bool IsPortOpen() const { return FCommThread->IsPortOpen(); }
  void ClosePort() { FCommThread->ClosePort(); }
  void UseProFraming() { FCommThread->UseProFraming(); }
  void UseCableFraming() { FCommThread->UseCableFraming(); }

  // Requests: posted to the protocol thread; true when the post succeeded.
  bool PostRequest(std::int32_t command, const QString& data);
  bool RequestDeviceInfo();  // items 1 to 4, in order; the result of the last post
  bool StartStream();
  bool StopStream();
  bool Tare();
  bool SetBlades(int count);

  // Run on the creating thread; read there, so they may be changed there at any time.
  TDeviceInfoEvent OnDeviceInfo;
  TStreamReplyEvent OnStreamReply;
  TReadingsEvent OnReadings;

  [[nodiscard]] std::uint32_t ThreadId() const { return FThreadMessages.Id(); }
  [[nodiscard]] TQMIICommThread& CommThread() { return *FCommThread; }

 private:
  void Execute();
  void HandleReply(std::unique_ptr<TRequestBlock> block);
  void HandleStream(std::unique_ptr<TRequestBlock> block);

  usb::TEvent FWakeEvent{false};  // only to end the thread
  TThreadMessageQueue FThreadMessages;
  TMainThreadNotices FNotices;
  std::unique_ptr<TQMIICommThread> FCommThread;
  TRequestBlock FLastStream;  // the last good stream block; this thread only, sharing no text
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

}  // namespace grendalux
