/*
 * Turns requests into blocks for the protocol thread and turns what comes back into decoded
 * events. PostRequest stamps each block with this object's queue id, so its reply lands in
 * FThreadMessages, where stream frames arrive too. Execute empties that queue on its own thread
 * and passes the blocks to HandleReply or HandleStream, which decode them and post the callbacks
 * through FNotices. Decoding reads fixed columns of hex text and reports no errors, so a short
 * payload still gives a complete set of readings.
 */
#include "link/UsbInterfaceThread.h"

#include "core/HexLib.h"

namespace grendalux {

namespace {

// The unsigned value of a field: digits from 1-based position first, count long.
std::uint32_t Field(QStringView payload, qsizetype first, qsizetype count) {
  // A field wholly past the end reads as 0; one cut short keeps only its remaining digits, so "12"
  // in a 4-digit field gives 18, not 0x1200.
  if (first - 1 >= payload.size()) return 0;
  return HexToInt(payload.mid(first - 1, count));
}

// The cast takes all 8 digits as two's complement: FFFFFF9C becomes -100, which Amps shows as
// -1.0. A negative field cut short loses its sign.
std::int32_t SignedField32(QStringView payload, qsizetype first) {
  return static_cast<std::int32_t>(Field(payload, first, 8));
}

}  // namespace

int DeviceInfoTextLength(int item) {
  switch (item) {
    case 1:
      return 4;
    case 2:
      return 6;
    case 3:
      return 4;
    case 4:
      return 8;
    default:
      return 0;
  }
}

TDeviceInfoItem DecodeDeviceInfo(const QString& payload) {
  TDeviceInfoItem out;
  out.Item = static_cast<int>(HexToInt(QStringView(payload).left(2)));
  const int length = DeviceInfoTextLength(out.Item);
  // "02ABCDEFGH" gives item 2 with the text "ABCDEF"; an unknown item keeps an empty text.
  if (length > 0 && payload.size() > 2) out.Text = payload.mid(2, length);
  return out;
}

TDataReadings DecodeStreamPayload(const QString& payload) {
  const QStringView p(payload);
  TDataReadings r;
  r.Volts = Field(p, 1, 4) / 1000.0;
  r.Amps = SignedField32(p, 5) / 100.0;
  r.Aux = Field(p, 13, 4);
  r.Temp1 = Field(p, 17, 4) / 10.0;
  r.Temp2 = Field(p, 21, 4) / 10.0;
  r.Thrust = SignedField32(p, 25) / 10.0;
  const std::uint32_t watts = Field(p, 33, 4);
  // Only 16 bits wide, so the sign is worked out by hand: FFF6 is 65526, less 65536 gives -10.
  r.Watts = (watts & 0x8000u) ? static_cast<double>(watts) - 65536.0 : static_cast<double>(watts);
  r.RPM = static_cast<std::int32_t>(Field(p, 37, 4));
  r.AmpHours = SignedField32(p, 41) / 1000.0;
  r.WattHours = SignedField32(p, 49) / 10.0;
  r.AuxWord = static_cast<std::uint16_t>(Field(p, 57, 2));
  r.RawText = payload;
  return r;
}

// ---------------------------------------------------------------- interface

TQMIIInterface::TQMIIInterface(IMessageService* messages)
    : FCommThread(std::make_unique<TQMIICommThread>(messages)) {
  // Stream frames answer no request and so carry no target of their own; they go to the queue
  // named here.
  FCommThread->SetStreamTarget(FThreadMessages.Id());
  FThread = std::thread([this] { Execute(); });
}

TQMIIInterface::~TQMIIInterface() {
  // The protocol thread ends first, while the queue it posts to still exists.
  FCommThread->Terminate();
  FCommThread->WaitFor();
  FCommThread.reset();
  // Set before the event, because the loop tests this flag as soon as it wakes.
  FTerminated.store(true);
  FWakeEvent.Set();
  if (FThread.joinable()) FThread.join();
}

bool TQMIIInterface::PostRequest(std::int32_t command, const QString& data) {
  auto block = std::make_unique<TRequestBlock>();
  block->Target = FThreadMessages.Id();
  block->Command = command;
  block->Data = OwnText(data.left(kBlockTextMax));
  return TThreadMessageQueue::Post(FCommThread->ThreadId(), WM_QM_REQUEST, std::move(block));
}

// Each item is a request of its own; the protocol thread sends the next once the current one is
// answered or timed out.
bool TQMIIInterface::RequestDeviceInfo() {
  PostRequest(kCmdDeviceInfo, QStringLiteral("01"));
  PostRequest(kCmdDeviceInfo, QStringLiteral("02"));
  PostRequest(kCmdDeviceInfo, QStringLiteral("03"));
  return PostRequest(kCmdDeviceInfo, QStringLiteral("04"));
}

bool TQMIIInterface::StartStream() { return PostRequest(kCmdStream, QStringLiteral("1")); }

bool TQMIIInterface::StopStream() { return PostRequest(kCmdStream, QStringLiteral("0")); }

bool TQMIIInterface::Tare() { return PostRequest(kCmdTare, QStringLiteral("03")); }

bool TQMIIInterface::SetBlades(int count) {
  return PostRequest(kCmdSettings, ByteToHex(count) + QLatin1String(kSettingsTail));
}

// ---------------------------------------------------------------- interface thread

void TQMIIInterface::Execute() {
  usb::MarkWorkerThread();
  usb::TEvent* const events[2] = {&FWakeEvent, &FThreadMessages.Doorbell()};
  while (!FTerminated.load()) {
    usb::WaitForAnyEvent(events, 2, -1);
    if (FTerminated.load()) break;
    TThreadMessage message;
    // Empties the queue on each wake, so messages that piled up meanwhile need no further signal.
    while (FThreadMessages.Take(message)) {
      if (message.Msg == WM_QM_REPLY && message.Block)
        HandleReply(std::move(message.Block));
      else if (message.Msg == WM_QM_STREAM && message.Block)
        HandleStream(std::move(message.Block));
      message.Block.reset();
    }
  }
}

// Only device-information and stream replies raise an event; answers to tare and settings requests
// end here.
void TQMIIInterface::HandleReply(std::unique_ptr<TRequestBlock> block) {
  // The block goes to the main thread whole: nothing this thread keeps shares its strings.
  TRequestBlock b = std::move(*block);
  block.reset();
  // The result is not looked at: a time-out or a closed port answers like a reply.
  if (b.Command == kCmdDeviceInfo) {
    // Decoded before the capture below moves b away.
    const TDeviceInfoItem info = DecodeDeviceInfo(b.ReplyText);
    FNotices.Post([this, b = std::move(b), info] {
      if (OnDeviceInfo) OnDeviceInfo(b, info.Item, info.Text);
    });
  } else if (b.Command == kCmdStream) {
    FNotices.Post([this, b = std::move(b)] {
      if (OnStreamReply) OnStreamReply(b);
    });
  }
}

void TQMIIInterface::HandleStream(std::unique_ptr<TRequestBlock> block) {
  // A frame with a wrong checksum repeats the last good frame's values (zeros before any).
  const bool good = block->Result == kResultOk;
  TDataReadings readings = DecodeStreamPayload(good ? block->ReplyText : FLastStream.ReplyText);
  if (good) {
    // A copy of its own: the text posted below is released on the main thread.
    FLastStream = OwnBlock(*block);
  }
  // After a bad frame this replaces the text shared with FLastStream, so RawText shows the frame
  // received while the numbers are the last good ones.
  readings.RawText = std::move(block->ReplyText);
  block.reset();
  FNotices.Post([this, r = std::move(readings)] {
    if (OnReadings) OnReadings(r);
  });
}

}  // namespace grendalux
