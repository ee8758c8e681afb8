#include "platform/NumberFormat.h"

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

// Significant digits of |value| (no leading zeros) and the power of ten of the first one.
struct Decimal {
  char digits[24];
  int count = 0;     // number of digits
  int exponent = 0;  // value = 0.d1d2d3... * 10^(exponent)
};

Decimal ToDecimal(double magnitude) {
  Decimal d;
  char buf[40];
  // 17 significant digits identify a double; rounding is done from these.
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 16);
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
  std::memcpy(out, text, n);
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

  // Exact fast path for values that are single-precision floats (every stored sample
  // value): |v| * 10^p is then exact in a double, so rounding it is exact too.
  if (mag < 1e7 && decimals <= 6 && static_cast<double>(static_cast<float>(mag)) == mag) {
    int intDigits = 0;
    while (intDigits < 7 && mag >= kPow10[static_cast<std::size_t>(intDigits)]) ++intDigits;
    const int p = std::min(decimals, kPrecision - intDigits);
    const double scale = kPow10[static_cast<std::size_t>(p)];
    const auto r = static_cast<std::uint64_t>(std::floor(mag * scale + 0.5));
    const auto unit = static_cast<std::uint64_t>(scale);
    const std::uint64_t whole = r / unit;
    if (whole < 10000000ULL) {
      char* o = out;
      if (negative && r != 0) *o++ = '-';
      o = WriteUnsigned(o, whole);
      if (decimals > 0) {
        *o++ = decimalSep;
        std::uint64_t frac = r % unit;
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
