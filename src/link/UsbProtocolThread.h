#pragma once
// TQMIICommThread: the protocol thread of a second-generation meter. It owns the USB port and
// its frame matcher, takes request blocks from a queue one at a time, writes each as a framed
// command, and posts the reply (or a time-out) back to the requester. Stream frames that the
// meter sends by itself go to the stream target.
//
// Threads: the protocol thread runs the loop, the request handler, ProcessNextRequest and
// SendRequest. The port is opened on the thread that calls OpenPort (the main thread), so the
// port's timer events and the matcher's frame and time-out events run there too. Everything
// both sides touch is locked: the port (FPortLock), the request being served with the busy
// flag (FLock) and the queue (its own lock), always taken in that order.

#include "link/RequestBlock.h"
#include "link/ThreadMessages.h"
#include "platform/MessageSeam.h"
#include "usb/UsbPacket.h"
#include "usb/UsbPort.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace grendalux {

// Message numbers of the link's thread messages.
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_QM_REPLY = WM_USER + 200;    // protocol -> requester
inline constexpr std::uint32_t WM_QM_REQUEST = WM_USER + 201;  // interface -> protocol
inline constexpr std::uint32_t WM_QM_STREAM = WM_USER + 202;   // protocol -> interface

inline constexpr std::int32_t kProBaud = 250000;
inline constexpr std::int32_t kCableBaud = 19200;
inline constexpr std::uint16_t kUsbReceiveBuffer = 45000;
inline constexpr int kReplyTicks = 4;  // 220 ms
inline constexpr std::int32_t kStreamCode = 0x80;

// Low 8 bits of the sum of the Windows-1252 byte values of text.
[[nodiscard]] std::uint8_t FrameSum(const QString& text);
// A whole request frame: prefix, code, data, checksum, carriage return.
[[nodiscard]] QString RequestFrame(const QString& prefix, std::int32_t command,
                                   const QString& data);

// A received frame's text (without its framing): the code from the first two hex digits, the
// checksum of the last two checked against the text before them, the payload in between (up
// to a block's text limit) and whether it starts with ACK or NAK.
struct TParsedFrame {
  std::int32_t Code = 0;
  std::int32_t Result = 0;  // kResultOk or kResultChecksum
  QString Payload;
  bool Ack = false;
  bool Nak = false;
};
[[nodiscard]] TParsedFrame ParseFrameText(const QString& text);

// The request queue: first in, first out, owning its blocks, safe for two threads.
class TRequestQueue {
 public:
  void PushBack(std::unique_ptr<TRequestBlock> block);
  // Removes the oldest block and hands it over; null when empty.
  std::unique_ptr<TRequestBlock> PopFront();
  [[nodiscard]] bool Empty() const;
  [[nodiscard]] std::size_t Count() const;
  void Clear();  // frees every block

 private:
  mutable std::mutex FLock;
  std::deque<std::unique_ptr<TRequestBlock>> FItems;
};

class TQMIICommThread {
 public:
  // Creates the port and matcher and starts the thread. Messages (may be null) shows the
  // port's failures to the user.
  explicit TQMIICommThread(IMessageService* messages = nullptr);
  // Ends the thread if its owner has not, then closes the port.
  ~TQMIICommThread();
  TQMIICommThread(const TQMIICommThread&) = delete;
  TQMIICommThread& operator=(const TQMIICommThread&) = delete;

  // Opens the adapter with this serial number; false when already open, the number is blank
  // or opening failed (shown to the user).
  // Quiet: a failure is only returned, not shown (a lost meter looked for again).
  bool OpenPort(const QString& serialNumber, bool quiet = false);
  // Closes the port; requests still queued are dropped unanswered.
  void ClosePort();
  [[nodiscard]] bool IsPortOpen() const { return FPortOpen.load(); }
  // ":" framing at 250000 baud, and "<"/">" framing at 19200 baud. An open port is closed,
  // switched and reopened.
  void UseProFraming();
  void UseCableFraming();

  // The identifier WM_QM_REQUEST is posted to.
  [[nodiscard]] std::uint32_t ThreadId() const { return FThreadMessages.Id(); }
  // Where WM_QM_STREAM goes (0: nowhere).
  void SetStreamTarget(std::uint32_t target) { FStreamTarget.store(target); }
  [[nodiscard]] std::uint32_t StreamTarget() const { return FStreamTarget.load(); }

  // Ending the thread: mark it terminated and wake it, then wait for it.
  void Terminate();
  void WaitFor();
  [[nodiscard]] bool Terminated() const { return FTerminated.load(); }

  [[nodiscard]] QString Prefix() const;
  [[nodiscard]] std::int32_t Baud() const;
  [[nodiscard]] bool Busy() const;
  [[nodiscard]] std::size_t QueuedCount() const { return FQueue.Count(); }

 private:
  void Execute();
  void DispatchMessage(TThreadMessage& message);
  void HandleRequest(std::unique_ptr<TRequestBlock> block);
  void ProcessNextRequest();
  void SendRequest();
  void HandleFrame(const QString& text);
  void HandlePacketTimeout();
  void HandleTriggerTimer(std::uint16_t handle);
  void PostReply(const TRequestBlock& block);
  void PostStreamBlock(const TRequestBlock& block);
  void StopReplyTimer();
  // A request is outstanding and has waited long enough for a time-out to be its own; under
  // FLock.
  [[nodiscard]] bool CurrentIsDue() const;
  void SwitchFraming(const QString& prefix, std::int32_t baud, const QString& replyStart);
  void ShowError(const QString& text);

  // The loop's events, waited on in this order together with the message doorbell.
  usb::TEvent FWakeEvent{false};
  usb::TEvent FTerminateEvent{false};
  TThreadMessageQueue FThreadMessages;

  mutable std::mutex FLock;   // FBusy, FCurrent, FSentMs
  TRequestBlock FCurrent;     // the request being served, or the last one served
  bool FBusy = false;         // a request was written and its reply is outstanding
  std::uint32_t FSentMs = 0;  // when FCurrent was written

  TRequestQueue FQueue;

  mutable std::recursive_mutex FPortLock;  // the port, the matcher, the framing
  usb::TUsbComPort FPort;
  usb::TUsbDataPacket FPacket;
  std::uint16_t FTimerHandle = 0;
  std::atomic<bool> FPortOpen{false};
  QString FPrefix = QStringLiteral(":");

  std::atomic<std::uint32_t> FStreamTarget{0};
  const int FReplyTicks = kReplyTicks;
  IMessageService* FMessages;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

}  // namespace grendalux
