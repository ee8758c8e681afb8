#include "core/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace grendalux {
namespace {

std::string Fmt(double v, int d, char sep = '.') {
  char buf[kFixedBufferSize];
  return std::string(buf, FormatFixedTo(buf, v, d, sep));
}

struct Case {
  double value;
  int decimals;
  const char* text;
};

TEST(NumberFormat, FixedNotationTable) {
  const Case cases[] = {
      {12.3456, 3, "12.346"},
      {12.3456, 2, "12.35"},
      {0.0, 0, "0"},
      {0.0, 2, "0.00"},
      {23.45f, 1, "23.5"},
      {23.25, 1, "23.3"},
      {-1.5, 2, "-1.50"},
      {0.229f, 3, "0.229"},
      {12.345f, 3, "12.345"},
      {18.518f, 3, "18.518"},
      {0.0005, 3, "0.001"},
      {-0.0004, 3, "0.000"},
      {-0.0, 3, "0.000"},
      {1.0625f, 3, "1.063"},  // halves away from zero
      {999.9995, 3, "1000.000"},
      {12345.678f, 3, "12345.680"},
      {1234567.0, 3, "1234567.000"},
      {9999999.0, 1, "9999999.0"},
      {12345678.0, 3, "1.234568E7"},
      {1.5e10, 2, "1.5E10"},
      {-2.5e8, 0, "-2.5E8"},
      {99999999.6, 0, "1E8"},
      {0.000001, 3, "0.000"},
      {123.0, 0, "123"},
      {2.5, 0, "3"},
      {1e300, 2, "1E300"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.value, c.decimals), c.text) << c.value;
}

TEST(NumberFormat, NotFiniteAndSeparator) {
  EXPECT_EQ(Fmt(std::nan(""), 2), "NAN");
  EXPECT_EQ(Fmt(INFINITY, 2), "INF");
  EXPECT_EQ(Fmt(-INFINITY, 2), "-INF");
  EXPECT_EQ(Fmt(12.5, 2, ','), "12,50");
  EXPECT_EQ(FormatFixed(1.5e10, 1, QLatin1Char(',')), QStringLiteral("1,5E10"));
  EXPECT_EQ(FormatFixed(-3.25, 1, QLatin1Char(',')), QStringLiteral("-3,3"));
}

// The exact path for single-precision values and the general decimal path must agree.
TEST(NumberFormat, FloatPathAgreesWithGeneralPath) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
  std::uniform_int_distribution<int> scale(-4, 7);
  for (int i = 0; i < 200000; ++i) {
    const float f = mant(rng) * std::pow(10.0f, static_cast<float>(scale(rng)));
    const int d = i % 4;
    // Nudging by a tiny fraction of an ulp leaves the float's decimal digits in place but
    // takes the value off the single-precision grid, onto the general path.
    const double general = static_cast<double>(f) * (1.0 + 1e-15);
    const std::string a = Fmt(f, d);
    const std::string b = Fmt(general, d);
    // Only an exact half (or one a hair above it) may legitimately differ in the last digit.
    if (a != b) {
      const double scaled = std::fabs(static_cast<double>(f)) * std::pow(10.0, d);
      ASSERT_NEAR(scaled - std::floor(scaled), 0.5, 1e-6) << f << " " << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace grendalux
