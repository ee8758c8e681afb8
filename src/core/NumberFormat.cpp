#include "core/NumberFormat.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace grendalux {
namespace {

constexpr int kPrecision = 7;

constexpr std::array<double, 16> kPow10 = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

char* WriteUnsigned(char* p, std::uint64_t v) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

constexpr std::uint64_t kPow10Int[] = {1,         10,         100,         1000,
                                       10000,     100000,     1000000,     10000000,
                                       100000000, 1000000000, 10000000000, 100000000000};

// Division by a small power of ten, with constant divisors the compiler turns into multiplies.
std::uint64_t DivPow10(std::uint64_t v, int p) {
  switch (p) {
    case 0:
      return v;
    case 1:
      return v / 10;
    case 2:
      return v / 100;
    case 3:
      return v / 1000;
    case 4:
      return v / 10000;
    case 5:
      return v / 100000;
    default:
      return v / 1000000;
  }
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v ending just before `end`; returns where they start.
char* WriteDigitsBackward(char* end, std::uint64_t v) {
  while (v >= 100) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (v >= 10) {
    const auto pair = static_cast<std::size_t>(v) * 2;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Significant digits of |value| (no leading zeros) and the power of ten of the first one.
struct Decimal {
  char digits[24]{};
  int count = 0;     // number of digits
  int exponent = 0;  // value = 0.d1d2d3... * 10^(exponent)
};

Decimal ToDecimal(double magnitude) {
  Decimal d;
  char buf[40];
  // 17 significant digits identify a double; rounding is done from these.
  const auto res =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 16);
  const char* p = buf;
  const char* e = std::find(buf, res.ptr, 'e');
  for (; p < e; ++p)
    if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
  int exp10 = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exp10);
  d.exponent = exp10 + 1;
  return d;
}

// Keeps n significant digits, rounding half away from zero. n may be 0 or negative.
void RoundTo(Decimal& d, int n) {
  if (n >= d.count) return;
  if (n < 0) {
    d.count = 0;
    return;
  }
  const bool up = d.digits[n] >= '5';
  d.count = n;
  if (!up) return;
  int i = n - 1;
  while (i >= 0 && d.digits[i] == '9') --i;
  if (i < 0) {
    // All nines (or nothing kept): becomes a single 1 one place higher.
    d.digits[0] = '1';
    d.count = 1;
    d.exponent += 1;
    return;
  }
  ++d.digits[i];
  d.count = i + 1;
}

std::size_t WriteSpecial(char* out, double value) {
  const char* text = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);  // NOLINT(bugprone-not-null-terminated-result): a piece of a line
  return n;
}

// General format with 7 digits, trailing zeros dropped: 1.5E10, -2E-9.
std::size_t WriteExponent(char* out, bool negative, Decimal d, char sep) {
  RoundTo(d, kPrecision);
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  char* p = out;
  if (negative) *p++ = '-';
  *p++ = d.digits[0];
  if (d.count > 1) {
    *p++ = sep;
    std::memcpy(p, d.digits + 1, static_cast<std::size_t>(d.count - 1));
    p += d.count - 1;
  }
  *p++ = 'E';
  int e = d.exponent - 1;
  if (e < 0) {
    *p++ = '-';
    e = -e;
  }
  p = WriteUnsigned(p, static_cast<std::uint64_t>(e));
  return static_cast<std::size_t>(p - out);
}

std::size_t WriteFixedFromDecimal(char* out, bool negative, Decimal d, int decimals, char sep) {
  // Keep at most 7 significant digits and at most `decimals` after the point.
  RoundTo(d, std::min(kPrecision, d.exponent + decimals));
  if (d.count > 0 && d.exponent > kPrecision) return WriteExponent(out, negative, d, sep);
  char* p = out;
  if (negative && d.count > 0) *p++ = '-';
  if (d.count == 0 || d.exponent <= 0) {
    *p++ = '0';
  } else {
    for (int i = 0; i < d.exponent; ++i) *p++ = i < d.count ? d.digits[i] : '0';
  }
  if (decimals > 0) {
    *p++ = sep;
    for (int k = 0; k < decimals; ++k) {
      const int i = d.exponent + k;  // index of the digit at 10^-(k+1)
      *p++ = (d.count > 0 && i >= 0 && i < d.count) ? d.digits[i] : '0';
    }
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t FormatFixedTo(char* out, double value, int decimals, char decimalSep) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  if (!std::isfinite(value)) return WriteSpecial(out, value);
  const bool negative = std::signbit(value);
  const double mag = std::fabs(value);

  // The export's case, three decimals below 10^4, as straight-line code.
  if (decimals == 3 && mag < 1e4 && static_cast<double>(static_cast<float>(mag)) == mag) {
    // Positive, so truncating after adding a half rounds halves away from zero.
    const auto r =
        static_cast<std::uint32_t>(mag * 1000.0 + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    if (r < 10000000u) {
      const std::uint32_t whole = r / 1000;
      const std::uint32_t frac = r - whole * 1000;
      char* o = out;
      if (negative && r != 0) *o++ = '-';
      const int n = whole >= 1000 ? 4 : whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
      WriteDigitsBackward(o + n, whole);
      o += n;
      *o++ = decimalSep;
      o[0] = static_cast<char>('0' + frac / 100);
      const std::size_t pair = static_cast<std::size_t>(frac % 100) * 2;
      o[1] = kDigitPairs[pair];
      o[2] = kDigitPairs[pair + 1];
      return static_cast<std::size_t>(o + 3 - out);
    }
  }

  // Exact fast path for values that are single-precision floats (every stored sample
  // value): |v| * 10^p is then exact in a double, so rounding it is exact too.
  if (mag < 1e7 && decimals <= 6 && static_cast<double>(static_cast<float>(mag)) == mag) {
    int intDigits = 0;
    while (intDigits < 7 && mag >= kPow10[static_cast<std::size_t>(intDigits)]) ++intDigits;
    const int p = std::min(decimals, kPrecision - intDigits);
    // Positive, so truncating after adding a half rounds halves away from zero.
    const double scaled = mag * kPow10[static_cast<std::size_t>(p)];
    const auto r =
        static_cast<std::uint64_t>(scaled + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    if (r < static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(p) + 7])) {
      // Written in place from the end: p decimals of r, then its whole part.
      std::uint64_t whole = DivPow10(r, p);
      std::uint64_t frac = r - whole * kPow10Int[static_cast<std::size_t>(p)];
      int wholeDigits = 1;
      while (wholeDigits < 8 && whole >= kPow10Int[static_cast<std::size_t>(wholeDigits)])
        ++wholeDigits;
      char* o = out;
      if (negative && r != 0) *o++ = '-';
      WriteDigitsBackward(o + wholeDigits, whole);
      o += wholeDigits;
      if (decimals > 0) {
        *o++ = decimalSep;
        for (int k = p - 1; k >= 0; --k) {
          o[k] = static_cast<char>('0' + frac % 10);
          frac /= 10;
        }
        o += p;
        for (int k = p; k < decimals; ++k) *o++ = '0';
      }
      return static_cast<std::size_t>(o - out);
    }
  }
  if (mag == 0.0) {
    Decimal zero;
    return WriteFixedFromDecimal(out, false, zero, decimals, decimalSep);
  }
  return WriteFixedFromDecimal(out, negative, ToDecimal(mag), decimals, decimalSep);
}

QString FormatFixed(double value, int decimals, QChar decimalSep) {
  char buf[kFixedBufferSize];
  const std::size_t n = FormatFixedTo(buf, value, decimals, '.');
  QString s = QString::fromLatin1(buf, static_cast<qsizetype>(n));
  if (decimalSep != QLatin1Char('.')) s.replace(QLatin1Char('.'), decimalSep);
  return s;
}

QString FormatFixed(double value, int decimals) {
  return FormatFixed(value, decimals, SystemDecimalSeparator());
}

QChar SystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

}  // namespace grendalux
