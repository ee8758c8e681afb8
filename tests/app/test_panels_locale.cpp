// The displays in a locale with a decimal comma (this binary runs with LC_ALL=de_DE.UTF-8).

#include "AppTestSupport.h"
#include "PanelCases.h"

#include "core/NumberFormat.h"

#include <gtest/gtest.h>

namespace grendalux::test {
namespace {

TEST(PanelLocale, DecimalCommaFromTheUsersLocale) {
  ASSERT_EQ(SystemDecimalSeparator(), QLatin1Char(','));
  TTestHome home;
  auto w = WindowWithComPort(home);
  ExpectRealTime(
      *w, SampleOf(12.3456f, -1.5f, 0, 1.2345f, 12.34f, 0, 23.45f, 0, 0), ckUsbCable,
      {"12.346V", "-1.50A", "0W", "1.235Ah", "12.3Wh", "0RPM", "23.5*C", "0.0*C", "0.0g"},
      QLatin1Char(','));
  EXPECT_EQ(Display(*w, "RT", chVoltage)->Text(), QStringLiteral("12,346V"));
  ExpectZeroMinMax(*w, ckComPort,
                   {"0.00V", "0.00A", "0W", "0.000Ah", "0.0Wh", "0RPM", "0.0*C", "0.0*C", "0.0g"},
                   QLatin1Char(','));
}

}  // namespace
}  // namespace grendalux::test
