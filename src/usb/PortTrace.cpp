/*
 * Records serial traffic and dispatcher activity in fixed circular buffers and renders them as
 * text files. The trace stores a kind and a byte per slot, while the log packs variable-length
 * entries whose header carries the length needed to find the next one. Start allocates and enables
 * recording, Add overwrites the oldest content when space runs out, and Dump walks from oldest to
 * newest through the shared byte formatter. No lock is taken here; the dispatcher lists both
 * objects among its state-lock fields, so callers must serialise access.
 */
#include "usb/PortTrace.h"

#include "usb/UsbMessages.h"

#include <sys/utsname.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace grendalux::usb {

namespace {

constexpr const char* kBreak = "\r\n";

// Clang also defines __GNUC__, so it has to be tested first.
const char* CompilerName() {
#if defined(__clang__)
  return "Clang " __clang_version__;
#elif defined(__GNUC__)
  return "GNU C++ " __VERSION__;
#else
  return "C++";
#endif
}

std::string OperatingSystem() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  int major = 0, minor = 0;
  // Only the leading two numbers of the release are kept: "6.8.0-45-generic" gives 6 and 8. Text
  // that doesn't parse leaves zeros.
  std::sscanf(u.release, "%d.%d", &major, &minor);
  return std::string(u.sysname) + " " + std::to_string(major) + "." + std::to_string(minor);
}

// Opens for writing: appended when asked and the file exists, else created anew.
std::FILE* OpenOut(const std::string& path, bool append, int& error) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  std::FILE* f = std::fopen(path.c_str(), append && exists ? "ab" : "wb");
  error = f ? 0 : -IoErrorCode(errno);
  // The buffer must be set before any other operation on the stream; the null pointer lets the
  // library allocate it.
  if (f) std::setvbuf(f, nullptr, _IOFBF, 512);
  return f;
}

int CloseOut(std::FILE* f) {
  const bool bad = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int err = errno;
  if (std::fclose(f) != 0 || bad) return -IoErrorCode(err == 0 ? EIO : err);
  return 0;
}

}  // namespace

// Callers negate the result, so every branch, the default included, returns a positive number; 0
// stays reserved for success.
int IoErrorCode(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOSPC:
      return 101;
    case EROFS:
      return 150;
    case EIO:
      return 160;
    default:
      return 5;
  }
}

// With allHex every byte is bracketed and hex is ignored. Otherwise printable characters stand for
// themselves, except that hex mode also brackets the space: 32 gives "[20]", but a plain space in
// decimal mode. Byte 10 gives "[0A]" or "[10]".
std::string TByteFormatter::Form(std::uint8_t b, bool hex, bool allHex) {
  char text[8];
  if (!allHex) {
    const int low = hex ? 33 : 32;
    if (b >= low && b <= 126) return std::string(1, static_cast<char>(b));
    if (!hex) {
      std::snprintf(text, sizeof text, "[%u]", static_cast<unsigned>(b));
      return text;
    }
  }
  std::snprintf(text, sizeof text, "[%02X]", static_cast<unsigned>(b));
  return text;
}

// ---- trace ----

void TUsbTrace::Start(std::int32_t size) {
  if (size < 1) size = 1;
  if (size > kMaxTraceSize) size = kMaxTraceSize;
  // A buffer of the right size is reused; each slot takes two bytes, kind then data.
  if (!Allocated() || FSize != static_cast<std::size_t>(size)) {
    FSize = static_cast<std::size_t>(size);
    FEntries.assign(FSize * 2, 0);
  }
  Clear();
  FOn = true;
}

void TUsbTrace::Free() {
  // Swapping with an empty vector releases the memory, which clear() need not do. FOn must go off
  // too, because Add checks only that flag before writing to the buffer.
  std::vector<std::uint8_t>().swap(FEntries);
  FSize = 0;
  Clear();
  FOn = false;
}

int TUsbTrace::Dump(const std::string& path, bool append, bool hex, bool allHex) {
  FOn = false;
  if (!Allocated() || (!FWrapped && FPos == 0)) {
    Free();
    return 0;
  }
  int error = 0;
  std::FILE* f = OpenOut(path, append, error);
  if (!f) {
    Free();
    return error;
  }
  const std::size_t count = FWrapped ? FSize : FPos;
  // After a wrap, FPos is the next slot to overwrite and so the oldest. With 4 slots and 6 bytes
  // recorded, FPos is 2 and the order is 2, 3, 0, 1.
  std::size_t at = FWrapped ? FPos : 0;
  int column = 0;
  // No stored kind can equal -1, so the first entry always opens a heading.
  int lastKind = -1;
  for (std::size_t n = 0; n < count; ++n, at = (at + 1) % FSize) {
    const int kind = FEntries[at * 2];
    if (kind != lastKind) {
      if (lastKind != -1) std::fprintf(f, "%s%s", kBreak, kBreak);
      if (kind == 'R')
        std::fprintf(f, "Receive: %s", kBreak);
      else if (kind == 'T')
        std::fprintf(f, "Transmit: %s", kBreak);
      else
        std::fprintf(f, "Special-%c: %s", static_cast<char>(kind), kBreak);
      column = 0;
      lastKind = kind;
    }
    const std::string form = TByteFormatter::Form(FEntries[at * 2 + 1], hex, allHex);
    column += static_cast<int>(form.size());
    // A form is never split across lines: at column 76, a four-character "[0A]" would reach 80, so
    // it starts the next line and column becomes 4.
    if (column > 78) {
      std::fputs(kBreak, f);
      column = static_cast<int>(form.size());
    }
    std::fputs(form.c_str(), f);
  }
  const int result = CloseOut(f);
  Free();
  return result;
}

// ---- log ----

void TUsbLog::Start(std::int32_t size) {
  if (size < 1) size = 1;
  if (size > kMaxLogSize) size = kMaxLogSize;
  if (FRing.size() != static_cast<std::size_t>(size))
    FRing.assign(static_cast<std::size_t>(size), 0);
  Clear();
  FOn = true;
}

void TUsbLog::Free() {
  std::vector<std::uint8_t>().swap(FRing);
  Clear();
  FOn = false;
}

// Doesn't check for room: Add must free enough space first, or unread entries would be
// overwritten.
void TUsbLog::Put(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    FRing[FHead] = p[i];
    FHead = (FHead + 1) % FRing.size();
  }
  FUsed += size;
}

void TUsbLog::Get(std::size_t at, void* out, std::size_t size) const {
  auto* p = static_cast<std::uint8_t*>(out);
  for (std::size_t i = 0; i < size; ++i) p[i] = FRing[(at + i) % FRing.size()];
}

// Needs at least one stored entry. The extra length sits at offset 11, after type, subtype, time
// and data; with 10 extra bytes the tail moves on by 25, exactly to the next header.
void TUsbLog::DropOldest() {
  std::uint32_t extra = 0;
  Get((FTail + 11) % FRing.size(), &extra, 4);
  const std::size_t entry = kHeaderSize + extra;
  FTail = (FTail + entry) % FRing.size();
  FUsed -= entry;
}

void TUsbLog::Add(std::uint8_t type, std::uint16_t subtype, std::uint32_t timeMs,
                  std::uint32_t data, const void* extra, std::size_t extraSize) {
  if (!FOn) return;
  // An entry as large as the whole ring is refused too. Anything smaller fits once the ring is
  // empty, so the dropping loop ends before it could read a missing entry.
  const std::size_t entry = kHeaderSize + extraSize;
  if (entry >= FRing.size()) return;  // would not fit even alone
  while (FRing.size() - FUsed < entry) DropOldest();
  const auto count = static_cast<std::uint32_t>(extraSize);
  // The field order fixes the offsets 0, 1, 3, 7 and 11 that DropOldest and Dump read back.
  Put(&type, 1);
  Put(&subtype, 2);
  Put(&timeMs, 4);
  Put(&data, 4);
  Put(&count, 4);
  if (extraSize) Put(extra, extraSize);
}

int TUsbLog::Dump(const std::string& path, bool append, bool hex, bool allHex) {
  if (!Allocated() || Empty()) {
    Free();
    return 0;
  }
  FOn = false;
  int error = 0;
  std::FILE* f = OpenOut(path, append, error);
  // Unlike the trace, a failed open keeps the entries; recording stays off until resumed or
  // restarted.
  if (!f) return error;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%d/%m/%y, %H:%M:%S", &local);
  std::fprintf(f, "Kavrin v1.00%s", kBreak);
  std::fprintf(f, "Compiler : %s%s", CompilerName(), kBreak);
  std::fprintf(f, "Operating System : %s%s", OperatingSystem().c_str(), kBreak);
  std::fprintf(f, "Device: %s", kBreak);
  std::fprintf(f, "Date/time: %s%s", stamp, kBreak);
  std::fprintf(f, "Time      Type      SubType       Data      OtherData%s", kBreak);
  std::fprintf(f, "--------  --------  ------------  --------  ---------%s", kBreak);
  std::size_t at = FTail;
  // FUsed, not a head and tail comparison, sets the amount to read, since the two are equal both
  // when the ring is empty and when it is full.
  std::size_t left = FUsed;
  while (left >= kHeaderSize) {
    std::uint8_t type = 0;
    std::uint16_t subtype = 0;
    std::uint32_t timeMs = 0, data = 0, count = 0;
    Get(at, &type, 1);
    Get((at + 1) % FRing.size(), &subtype, 2);
    Get((at + 3) % FRing.size(), &timeMs, 4);
    Get((at + 7) % FRing.size(), &data, 4);
    Get((at + 11) % FRing.size(), &count, 4);
    char digits[16];
    // Padding to seven digits guarantees room for the point before the last three: 1234 becomes
    // "0001.234".
    std::snprintf(digits, sizeof digits, "%.7u", timeMs);
    std::string time(digits);
    time.insert(time.size() - 3, ".");
    std::fprintf(f, "%8s  %-8s  %-12s  %.8x  ", time.c_str(), LogTypeName(type).c_str(),
                 LogSubtypeName(subtype).c_str(), data);
    // The fixed columns take 8+2+8+2+12+2+8+2 = 44 characters, so extra data begins at column 45,
    // and continuation lines are indented by 44 blanks to match.
    int column = 45;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t b = FRing[(at + kHeaderSize + i) % FRing.size()];
      const std::string form = TByteFormatter::Form(b, hex, allHex);
      const int width = static_cast<int>(form.size());
      if (column + width >= 79) {
        std::fprintf(f, "%s%44s", kBreak, "");
        column = 45 + width;
      } else {
        column += width;
      }
      std::fputs(form.c_str(), f);
    }
    std::fputs(kBreak, f);
    const std::size_t entry = kHeaderSize + count;
    at = (at + entry) % FRing.size();
    left -= entry;
  }
  const int result = CloseOut(f);
  Free();
  return result;
}

}  // namespace grendalux::usb
