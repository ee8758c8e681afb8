/*
 * Converts numbers to hex text through a digit table and back through one shared digit parser; the
 * two readers differ only in the character type they take.
 */
#include "core/HexLib.h"

namespace grendalux {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of one hex digit, or -1.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - (u'a' - u'A'));
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

QString ByteToHex(int number) {
  // Going through unsigned gives negative numbers a defined byte as well: -1 becomes 0xFF and
  // prints "FF".
  const auto b = static_cast<unsigned>(number) & 0xFFu;
  const char text[2] = {kHexDigits[b >> 4], kHexDigits[b & 0xFu]};
  return QString::fromLatin1(text, 2);
}

std::uint32_t HexToInt(QStringView text) {
  std::uint32_t value = 0;
  for (const QChar ch : text) {
    const int d = DigitValue(ch.unicode());
    if (d < 0) break;
    // "1Fz" gives 1, then 1 * 16 + 15 = 31, and the loop ends at 'z'.
    value = value * 16u + static_cast<std::uint32_t>(d);
  }
  return value;
}

std::uint32_t HexToInt(std::string_view text) {
  std::uint32_t value = 0;
  for (const char ch : text) {
    const int d = DigitValue(static_cast<unsigned char>(ch));
    if (d < 0) break;
    value = value * 16u + static_cast<std::uint32_t>(d);
  }
  return value;
}

}  // namespace grendalux
