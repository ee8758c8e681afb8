#include "link/UsbProtocolThread.h"

#include "core/HexLib.h"
#include "platform/Win1252.h"

#include <QThread>

#include <chrono>
#include <cstdio>

namespace grendalux {

namespace {

// A close that the port had to leave pending (its dispatch thread was delivering a notice)
// completes within milliseconds; this is the bound.
constexpr int kCloseWaitMs = 3000;

}  // namespace

std::uint8_t FrameSum(const QString& text) {
  const QByteArray bytes = ToAnsi(text);
  unsigned sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum & 0xFFu);
}

QString RequestFrame(const QString& prefix, std::int32_t command, const QString& data) {
  const QString payload = ByteToHex(command) + data;
  return prefix + payload + ByteToHex(FrameSum(payload)) + QLatin1Char('\r');
}

// ---------------------------------------------------------------- request queue

void TRequestQueue::PushBack(std::unique_ptr<TRequestBlock> block) {
  std::lock_guard<std::mutex> g(FLock);
  FItems.push_back(std::move(block));
}

std::unique_ptr<TRequestBlock> TRequestQueue::PopFront() {
  std::lock_guard<std::mutex> g(FLock);
  if (FItems.empty()) return nullptr;
  std::unique_ptr<TRequestBlock> head = std::move(FItems.front());
  FItems.pop_front();
  return head;
}

bool TRequestQueue::Empty() const {
  std::lock_guard<std::mutex> g(FLock);
  return FItems.empty();
}

std::size_t TRequestQueue::Count() const {
  std::lock_guard<std::mutex> g(FLock);
  return FItems.size();
}

void TRequestQueue::Clear() {
  std::deque<std::unique_ptr<TRequestBlock>> gone;
  std::lock_guard<std::mutex> g(FLock);
  gone.swap(FItems);
}

// ---------------------------------------------------------------- construction

TQMIICommThread::TQMIICommThread(IMessageService* messages) : FMessages(messages) {
  try {
    FPort.SetOpen(false);
    // Only OpenPort opens: a write after a close must fail, not reopen the adapter from the
    // protocol thread.
    FPort.AutoOpen = false;
    FPort.SetSWFlowOptions(usb::swfNone);
    FPort.SetBaud(kProBaud);
    FPort.SetDataBits(8);
    FPort.SetParity(usb::pNone);
    FPort.SetStopBits(1);
    FPort.SetInSize(kUsbReceiveBuffer);
    FPort.SetOnTriggerTimer(
        [this](usb::TUsbCustomComPort*, std::uint16_t handle) { HandleTriggerTimer(handle); });
    FPacket.SetComPort(&FPort);
    FPacket.SetStartCond(TPacketStartCond::scString);
    FPacket.SetStartString(QStringLiteral(":"));
    FPacket.SetEndCond(EndBit(ecString));
    FPacket.SetEndString(QStringLiteral("\r"));
    FPacket.SetIncludeStrings(false);
    FPacket.SetTimeOut(kReplyTicks);
    FPacket.OnStringPacket = [this](usb::TUsbDataPacket*, const QString& text) {
      HandleFrame(text);
    };
    FPacket.OnTimeout = [this](usb::TUsbDataPacket*) { HandlePacketTimeout(); };
    FPacket.SetAutoEnable(true);
    FPacket.SetEnabled(true);
  } catch (const std::exception& e) {
    ShowError(QString::fromLocal8Bit(e.what()));
  }
  FThread = std::thread([this] { Execute(); });
}

TQMIICommThread::~TQMIICommThread() {
  if (FThread.joinable()) {
    Terminate();
    WaitFor();
  }
  ClosePort();
  FPort.SetOnTriggerTimer(nullptr);
  FPacket.OnStringPacket = nullptr;
  FPacket.OnTimeout = nullptr;
}

void TQMIICommThread::Terminate() {
  FTerminated.store(true);
  FTerminateEvent.Set();
}

void TQMIICommThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TQMIICommThread::ShowError(const QString& text) {
  if (FMessages) {
    FMessages->Show({QStringLiteral("Error"), text, TMsgIcon::Error, TMsgButtons::Ok, true});
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

QString TQMIICommThread::Prefix() const {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  return FPrefix;
}

std::int32_t TQMIICommThread::Baud() const {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  return FPort.Baud();
}

bool TQMIICommThread::Busy() const {
  std::lock_guard<std::mutex> g(FLock);
  return FBusy;
}

// ---------------------------------------------------------------- protocol thread

void TQMIICommThread::Execute() {
  usb::MarkWorkerThread();
  usb::TEvent* const events[3] = {&FWakeEvent, &FTerminateEvent, &FThreadMessages.Doorbell()};
  while (!FTerminated.load()) {
    const int which = usb::WaitForAnyEvent(events, 3, -1);
    if (!FTerminated.load() && which == 0) ProcessNextRequest();
    TThreadMessage message;
    while (FThreadMessages.Take(message)) DispatchMessage(message);
  }
}

void TQMIICommThread::DispatchMessage(TThreadMessage& message) {
  if (message.Msg == WM_QM_REQUEST && message.Block) HandleRequest(std::move(message.Block));
  message.Block.reset();  // other messages are ignored; their blocks end here
}

void TQMIICommThread::HandleRequest(std::unique_ptr<TRequestBlock> block) {
  {
    // Under the port lock, so a close cannot slip between the check and the queueing.
    std::lock_guard<std::recursive_mutex> port(FPortLock);
    if (FPortOpen.load()) {
      FQueue.PushBack(std::move(block));
      std::lock_guard<std::mutex> g(FLock);
      if (!FBusy) FWakeEvent.Set();
      return;
    }
  }
  auto reply = std::make_unique<TRequestBlock>(*block);
  block.reset();
  reply->ClearReply();
  reply->Result = kResultPortClosed;
  const std::uint32_t target = reply->Target;
  TThreadMessageQueue::Post(target, WM_QM_REPLY, std::move(reply));
}

void TQMIICommThread::ProcessNextRequest() {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  if (!FPortOpen.load()) return;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FBusy) return;
    const std::unique_ptr<TRequestBlock> head = FQueue.PopFront();
    if (!head) return;
    FBusy = true;
    FCurrent = *head;
    FCurrent.ClearReply();
  }
  SendRequest();
}

void TQMIICommThread::SendRequest() {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  QString frame;
  {
    std::lock_guard<std::mutex> g(FLock);
    frame = RequestFrame(FPrefix, FCurrent.Command, FCurrent.Data);
    FSentMs = usb::MsClock();
  }
  try {
    FPort.PutString(frame);
  } catch (const std::exception&) {
    // Not written: the reply timer answers it like a meter that stayed silent.
  }
  try {
    FPort.SetTimerTrigger(FTimerHandle, static_cast<std::uint32_t>(FReplyTicks), true);
  } catch (const std::exception&) {
    // Without a timer nothing would ever answer it: answer now.
    TRequestBlock reply;
    {
      std::lock_guard<std::mutex> g(FLock);
      FCurrent.Result = kResultNoReply;
      reply = OwnBlock(FCurrent);
    }
    PostReply(reply);
  }
}

// ---------------------------------------------------------------- port events (main thread)

TParsedFrame ParseFrameText(const QString& text) {
  const QStringView view(text);
  const qsizetype n = view.size();
  TParsedFrame frame;
  frame.Code = static_cast<std::int32_t>(HexToInt(view.left(2)));
  const std::uint32_t checksum = HexToInt(view.right(2));
  const std::uint8_t sum = FrameSum(text.left(n > 2 ? n - 2 : 0));
  frame.Result = ((checksum ^ sum) & 0xFFu) != 0 ? kResultChecksum : kResultOk;
  // The payload: the text without its code and checksum.
  if (n > 4) frame.Payload = text.mid(2, n - 4).left(kBlockTextMax);
  if (!frame.Payload.isEmpty()) {
    frame.Ack = frame.Payload.at(0) == QChar(0x06);
    frame.Nak = frame.Payload.at(0) == QChar(0x15);
  }
  return frame;
}

void TQMIICommThread::HandleFrame(const QString& text) {
  TParsedFrame frame = ParseFrameText(text);
  const std::int32_t code = frame.Code;
  TRequestBlock reply;
  reply.Result = frame.Result;
  reply.ReplyText = std::move(frame.Payload);
  reply.ReplyLength = static_cast<std::int32_t>(reply.ReplyText.size());
  reply.Ack = frame.Ack;
  reply.Nak = frame.Nak;

  std::lock_guard<std::recursive_mutex> port(FPortLock);
  bool matches;
  {
    std::lock_guard<std::mutex> g(FLock);
    matches = code == FCurrent.Command;
    if (matches) {
      reply.Target = FCurrent.Target;
      reply.Command = FCurrent.Command;
      reply.Data = OwnText(FCurrent.Data);  // FCurrent's texts stay with the protocol thread
    }
  }
  if (matches) {
    StopReplyTimer();
    PostReply(reply);
  } else if (code == kStreamCode) {
    reply.Target = 0;
    reply.Command = kStreamCode;
    PostStreamBlock(reply);
  }
}

void TQMIICommThread::HandlePacketTimeout() {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  TRequestBlock reply;
  bool busy;
  {
    std::lock_guard<std::mutex> g(FLock);
    // A broken frame while nothing is outstanding (a stream frame cut short) answers nobody,
    // nor does one that began before the current request was written.
    busy = CurrentIsDue();
    if (busy) {
      FCurrent.Result = kResultNoReply;
      reply = OwnBlock(FCurrent);
    }
  }
  if (busy) {
    StopReplyTimer();
    PostReply(reply);
  }
  try {
    FPacket.SetEnabled(true);
  } catch (const std::exception& e) {
    usb::HandleUsbException(e);
  }
}

void TQMIICommThread::HandleTriggerTimer(std::uint16_t handle) {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  if (handle == 0 || handle != FTimerHandle) return;
  // A frame still coming in ends within the packet's own time-out. Answering now would let the
  // next request's reply join its unfinished text; so wait a tick for it to end or time out.
  if (FPacket.Collecting()) {
    try {
      FPort.SetTimerTrigger(FTimerHandle, 1, true);
      return;
    } catch (const std::exception&) {
      // Without the timer the request is answered now, as before.
    }
  }
  TRequestBlock reply;
  {
    std::lock_guard<std::mutex> g(FLock);
    // A notice that was already on its way when the reply arrived, and one meant for the
    // request before the one just written, must not answer the current request.
    if (!CurrentIsDue()) return;
    FCurrent.Result = kResultNoReply;
    reply = OwnBlock(FCurrent);
  }
  PostReply(reply);
}

bool TQMIICommThread::CurrentIsDue() const {
  // The earliest a 4-tick timer fires is a little over 3 ticks after it was set.
  const auto minimumMs = static_cast<std::uint32_t>((FReplyTicks - 1) * kTickMs);
  return FBusy && usb::MsClock() - FSentMs >= minimumMs;
}

// Blocks are posted as copies of their own (see OwnBlock): the poster keeps its texts.
void TQMIICommThread::PostReply(const TRequestBlock& block) {
  TThreadMessageQueue::Post(block.Target, WM_QM_REPLY,
                            std::make_unique<TRequestBlock>(OwnBlock(block)));
  std::lock_guard<std::mutex> g(FLock);
  FBusy = false;
  if (!FQueue.Empty()) FWakeEvent.Set();
}

void TQMIICommThread::PostStreamBlock(const TRequestBlock& block) {
  TThreadMessageQueue::Post(FStreamTarget.load(), WM_QM_STREAM,
                            std::make_unique<TRequestBlock>(OwnBlock(block)));
}

void TQMIICommThread::StopReplyTimer() {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  if (!FPortOpen.load() || FTimerHandle == 0) return;
  try {
    FPort.SetTimerTrigger(FTimerHandle, 0, false);
  } catch (const std::exception&) {
    // The port is going: its timers go with it.
  }
}

// ---------------------------------------------------------------- port control (caller)

bool TQMIICommThread::OpenPort(const QString& serialNumber, bool quiet) {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  if (FPortOpen.load() || FPort.Open() || serialNumber.trimmed().isEmpty()) return false;
  try {
    FPort.SetUSBReference(serialNumber);
    FPort.SetOnTriggerTimer(
        [this](usb::TUsbCustomComPort*, std::uint16_t handle) { HandleTriggerTimer(handle); });
    FPort.SetOpen(true);
    if (!FPort.Open() || FPort.Closing()) return false;
    FTimerHandle = FPort.AddTimerTrigger();
    FPortOpen.store(true);
    return true;
  } catch (const std::exception& e) {
    if (!quiet) ShowError(QString::fromLocal8Bit(e.what()));
    FPort.SetOnTriggerTimer(nullptr);
    if (FPort.Open()) {
      try {
        FPort.SetOpen(false);
      } catch (const std::exception&) {
      }
    }
    return false;
  }
}

void TQMIICommThread::ClosePort() {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  if (!FPortOpen.load() && !FPort.Open()) return;
  FPortOpen.store(false);
  // The reply timer goes with its trigger, so a later open does not bring it back.
  if (FTimerHandle != 0) {
    if (usb::TUsbBaseDispatcher* d = FPort.ValidDispatcher()) d->RemoveTrigger(FTimerHandle);
    FTimerHandle = 0;
  }
  try {
    FPort.SetOpen(false);
  } catch (const std::exception& e) {
    usb::HandleUsbException(e);
  }
  // The port leaves a close pending while its dispatch thread is inside a notice; finish it
  // here so the port can be opened again at once.
  const auto start = std::chrono::steady_clock::now();
  while (FPort.Closing() &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kCloseWaitMs)) {
    usb::ProcessThreadEvents();
    QThread::msleep(1);
  }
  FPort.RemoveAllTriggers();
  FPort.SetOnTriggerTimer(nullptr);
  FQueue.Clear();
  std::lock_guard<std::mutex> g(FLock);
  FBusy = false;
}

void TQMIICommThread::SwitchFraming(const QString& prefix, std::int32_t baud,
                                    const QString& replyStart) {
  std::lock_guard<std::recursive_mutex> port(FPortLock);
  const bool wasOpen = IsPortOpen();
  const QString serial = FPort.USBReference();
  ClosePort();
  FPrefix = prefix;
  try {
    FPort.SetBaud(baud);
    FPacket.SetStartString(replyStart);
  } catch (const std::exception& e) {
    ShowError(QString::fromLocal8Bit(e.what()));
  }
  if (wasOpen) OpenPort(serial);
}

void TQMIICommThread::UseProFraming() {
  SwitchFraming(QStringLiteral(":"), kProBaud, QStringLiteral(":"));
}

void TQMIICommThread::UseCableFraming() {
  SwitchFraming(QStringLiteral("<"), kCableBaud, QStringLiteral(">"));
}

}  // namespace grendalux
