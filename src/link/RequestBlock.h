#pragma once
// TRequestBlock: one request to a second-generation meter and, once served, its reply. Blocks
// travel between the interface and protocol threads as thread messages; the receiver of a
// block owns it.

#include <QString>

#include <cstdint>

namespace grendalux {

// Texts of a block are short strings in the meter protocol: longer ones are cut.
inline constexpr int kBlockTextMax = 255;

// Result codes of a served request.
inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultNoReply = -1;
inline constexpr std::int32_t kResultChecksum = -2;
inline constexpr std::int32_t kResultPortClosed = -11;

struct TRequestBlock {
  std::uint32_t Target = 0;  // thread identifier that receives the reply
  std::int32_t Command = 0;  // the two hex digits at the front of a frame
  QString Data;              // the request's data text
  QString ReplyText;         // the reply's payload text
  std::int32_t ReplyLength = 0;
  std::int32_t Result = 0;  // kResultOk, kResultNoReply, kResultChecksum or kResultPortClosed
  bool Ack = false;         // ReplyText begins with 0x06
  bool Nak = false;         // ReplyText begins with 0x15

  // Empties the reply fields (text, length, result, acknowledgements).
  void ClearReply() {
    ReplyText.clear();
    ReplyLength = 0;
    Result = kResultOk;
    Ack = false;
    Nak = false;
  }
};

// A copy of a text that shares no buffer with the original. Texts handed to another thread are
// copied this way so that each thread frees only its own.
inline QString OwnText(const QString& text) { return QString(text.constData(), text.size()); }

// A copy of a block whose texts share no buffer with the original's.
inline TRequestBlock OwnBlock(const TRequestBlock& block) {
  TRequestBlock copy = block;
  copy.Data = OwnText(block.Data);
  copy.ReplyText = OwnText(block.ReplyText);
  return copy;
}

}  // namespace grendalux
