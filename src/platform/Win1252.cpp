/*
 * Converts between Windows-1252 bytes and UTF-16 one character at a time. Only 0x80 to 0x9F differ
 * from Latin-1, so one small table serves both ways: decoding indexes it and encoding searches it.
 * A byte that is decoded and encoded again comes back unchanged.
 */
#include "platform/Win1252.h"

#include <array>
#include <cstring>

namespace grendalux {
namespace {

// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined (mapped to C1 controls).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Decode(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  // Byte 0x80 finds U+20AC; byte 0x81 finds 0 and stays U+0081.
  const char16_t u = kHigh[b - 0x80];
  return u != 0 ? u : b;
}

}  // namespace

QString FromAnsi(const char* bytes, std::size_t maxLen) {
  // A field filled to its end has no zero byte, so the search is bounded and all maxLen bytes are
  // text.
  const void* end = std::memchr(bytes, 0, maxLen);
  const std::size_t len =
      end ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes) : maxLen;
  QString out;
  out.resize(static_cast<qsizetype>(len));
  QChar* data = out.data();
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (std::size_t i = 0; i < len; ++i)
    data[i] = QChar(Decode(static_cast<unsigned char>(bytes[i])));
  return out;
}

char ToAnsiChar(QChar ch) {
  const char16_t u = ch.unicode();
  // U+0080 to U+009F must not pass here: as byte 0x80, U+0080 would read back as the euro sign.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == u) return static_cast<char>(0x80 + i);
  // The undefined bytes round-trip as their C1 control characters.
  if (u >= 0x80 && u < 0xA0 && kHigh[u - 0x80] == 0) return static_cast<char>(u);
  return '?';
}

QByteArray ToAnsi(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    // A surrogate pair is one character outside the code page: one '?'.
    if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    // For a skipped pair, ch is still the high half, which no table entry matches, so it gives the
    // '?'.
    out.append(ToAnsiChar(ch));
  }
  return out;
}

void ToAnsiField(const QString& text, char* field, std::size_t fieldLen) {
  const QByteArray bytes = ToAnsi(text);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), fieldLen);
  // Zeroing first supplies the padding: "ab" in a field of 4 becomes 'a', 'b', 0, 0.
  std::memset(field, 0, fieldLen);
  std::memcpy(field, bytes.constData(), n);
}

}  // namespace grendalux
