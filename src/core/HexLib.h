#pragma once
// The hex text helpers of the second-generation meter protocol: two-digit codes and
// checksums out, fields of any width in.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>

namespace grendalux {

// The low byte of number as two upper-case hex digits: 194 and 0x1C2 both give "C2".
[[nodiscard]] QString ByteToHex(int number);

// The value of the hex digits at the front of text, either case. The first character that
// is not a hex digit ends the number; an empty text gives 0. Digits beyond eight wrap
// modulo 2^32, so an 8-digit field read into a signed 32-bit integer keeps its sign.
[[nodiscard]] std::uint32_t HexToInt(QStringView text);
[[nodiscard]] std::uint32_t HexToInt(std::string_view text);

}  // namespace grendalux
