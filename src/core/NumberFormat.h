#pragma once
// The one number format of the program's displays, read-outs and text export: fixed
// notation with a set number of decimals, at most 7 significant digits (digits past them
// read 0), exponent notation when the integer part needs more than 7 digits, no thousands
// separators, halves rounded away from zero.

#include <QChar>
#include <QString>

#include <cstddef>

namespace grendalux {

// Longest text FormatFixedTo writes, for decimals up to kMaxDecimals.
inline constexpr int kMaxDecimals = 15;
inline constexpr std::size_t kFixedBufferSize = 48;

// Writes the text into out (at least kFixedBufferSize bytes) and returns its length.
// decimalSep is one 8-bit character.
std::size_t FormatFixedTo(char* out, double value, int decimals, char decimalSep);

QString FormatFixed(double value, int decimals, QChar decimalSep);

// With the decimal separator of the user's locale.
QString FormatFixed(double value, int decimals);

// The decimal separator of QLocale::system() (follows LC_ALL, LC_NUMERIC, LANG).
QChar SystemDecimalSeparator();

}  // namespace grendalux
