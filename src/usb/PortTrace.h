#pragma once
// The trace (byte by byte, what was sent and received) and the dispatch log (time-stamped
// record of what the dispatcher did), held in fixed memory buffers and written to text files
// on request. Recording allocates nothing; the buffers are allocated when switched on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace grendalux::usb {

constexpr std::int32_t kMaxTraceSize = 4000000;
constexpr std::int32_t kMaxLogSize = 16000000;

// Log entry types and subtypes (their names come from the message table).
enum TLogType : std::uint8_t {
  ltDispatch = 1,
  ltTrigger = 2,
  ltTrigAllc = 5,
  ltTrigDisp = 6,
  ltTrgHdAlc = 7,
  ltTrgHdDsp = 8,
  ltTrDatChg = 9,
  ltPacket = 18,
  ltDispBufr = 21,
};
enum TLogSubtype : std::uint16_t {
  lsReadCom = 1,
  lsWriteCom = 2,
  lsAvail = 5,
  lsTimer = 6,
  lsTimerAlloc = 14,
  lsAvailChange = 16,
  lsWindow = 17,
  lsMethod = 19,
  lsEnable = 242,
  lsDisable = 243,
  lsStringPacket = 244,
  lsSizePacket = 245,
  lsPcktTimeout = 246,
  lsStartStr = 247,
  lsEndStr = 248,
  lsIdle = 249,
  lsWaiting = 250,
  lsCollecting = 251,
  lsBeginFree = 252,
  lsEndFree = 253,
  lsBufOverflow = 254,
  lsHead = 255,
  lsTail = 256,
};

// Writes one byte in the trace's forms, wrapping lines. Shared by trace and log.
struct TByteFormatter {
  bool Hex = true;
  bool AllHex = false;
  static std::string Form(std::uint8_t b, bool hex, bool allHex);
};

class TUsbTrace {
 public:
  [[nodiscard]] bool Allocated() const { return !FEntries.empty(); }
  [[nodiscard]] bool On() const { return FOn; }
  void Start(std::int32_t size);  // allocate, or empty when allocated
  void Pause() { FOn = false; }
  void Resume() { FOn = Allocated(); }
  void Clear() {
    FPos = 0;
    FWrapped = false;
  }
  void Free();
  void Add(char kind, const std::uint8_t* data, std::size_t size) {
    if (!FOn) return;
    for (std::size_t i = 0; i < size; ++i) {
      FEntries[FPos * 2] = static_cast<std::uint8_t>(kind);
      FEntries[FPos * 2 + 1] = data[i];
      if (++FPos == FSize) {
        FPos = 0;
        FWrapped = true;
      }
    }
  }
  // Writes the file and frees the buffer. 0, or the negated input/output error code.
  int Dump(const std::string& path, bool append, bool hex, bool allHex);

 private:
  std::vector<std::uint8_t> FEntries{};
  std::size_t FSize = 0;
  std::size_t FPos = 0;
  bool FWrapped = false;
  bool FOn = false;
};

class TUsbLog {
 public:
  static constexpr std::size_t kHeaderSize = 15;  // type 1, subtype 2, time 4, data 4, count 4

  [[nodiscard]] bool Allocated() const { return !FRing.empty(); }
  [[nodiscard]] bool On() const { return FOn; }
  void Start(std::int32_t size);
  void Pause() { FOn = false; }
  void Resume() { FOn = Allocated(); }
  void Clear() {
    FHead = FTail = 0;
    FUsed = 0;
  }
  void Free();
  void Add(std::uint8_t type, std::uint16_t subtype, std::uint32_t timeMs, std::uint32_t data,
           const void* extra = nullptr, std::size_t extraSize = 0);
  [[nodiscard]] bool Empty() const { return FUsed == 0; }
  int Dump(const std::string& path, bool append, bool hex, bool allHex);

 private:
  void Put(const void* data, std::size_t size);
  void Get(std::size_t at, void* out, std::size_t size) const;
  void DropOldest();

  std::vector<std::uint8_t> FRing{};
  std::size_t FHead = 0;  // next write
  std::size_t FTail = 0;  // oldest entry
  std::size_t FUsed = 0;
  bool FOn = false;
};

// Maps errno to the runtime's input/output error number.
int IoErrorCode(int err);

}  // namespace grendalux::usb
