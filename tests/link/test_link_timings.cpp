// The links' intervals: the production values, and the list a test run shortens them with.

#include "link/LinkTimings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace grendalux {
namespace {

void ExpectProduction(const TLinkTimings& serial, const TUsbLinkTimings& usb) {
  EXPECT_EQ(serial.BurstMs, 150);
  EXPECT_EQ(serial.WatchdogMs, 6000);
  EXPECT_EQ(serial.TickMs, 55);
  EXPECT_EQ(usb.PollMs, 500);
  EXPECT_EQ(usb.StopSettleMs, 250);
  EXPECT_EQ(usb.TareMs, 14000);
  EXPECT_EQ(usb.BladesMs, 6000);
  EXPECT_EQ(usb.LostMs, 6000);
  EXPECT_EQ(serial.RetryMs, 2000);
  EXPECT_EQ(usb.RetryMs, 2000);
}

TEST(LinkTimings, TheProductionValuesAreTheDefaults) {
  ExpectProduction(TLinkTimings{}, TUsbLinkTimings{});
  // The unit tests run without the test timings: what the links take is the same.
  ASSERT_EQ(std::getenv(kTestTimingsVariable), nullptr);
  ExpectProduction(SerialLinkTimings(), UsbLinkTimings());
}

TEST(LinkTimings, EveryNamedIntervalCanBeSet) {
  TLinkTimings serial;
  TUsbLinkTimings usb;
  QString error;
  ASSERT_TRUE(ApplyTestTimings(QStringLiteral("burst=11,watchdog=12, tick=13,poll=14,settle=15,"
                                              "tare=16,blades=17,lost=18,retry=19,"),
                               serial, usb, &error))
      << error.toStdString();
  EXPECT_EQ(serial.BurstMs, 11);
  EXPECT_EQ(serial.WatchdogMs, 12);
  EXPECT_EQ(serial.TickMs, 13);
  EXPECT_EQ(usb.PollMs, 14);
  EXPECT_EQ(usb.StopSettleMs, 15);
  EXPECT_EQ(usb.TareMs, 16);
  EXPECT_EQ(usb.BladesMs, 17);
  EXPECT_EQ(usb.LostMs, 18);
  // One interval for both links: a lost meter is looked for as often whatever its kind.
  EXPECT_EQ(serial.RetryMs, 19);
  EXPECT_EQ(usb.RetryMs, 19);
}

TEST(LinkTimings, AFaultStopsTheListAndIsNamed) {
  const struct {
    const char* List;
    const char* Error;
  } cases[] = {
      {"tare=500,snooze=3,lost=700", "unknown timing \"snooze\""},
      {"tare=500,lost,blades=7", "\"lost\" is not name=milliseconds"},
      {"tare=500,lost=0", "\"lost=0\" is not name=milliseconds"},
      {"tare=500,lost=2s", "\"lost=2s\" is not name=milliseconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List);
    TLinkTimings serial;
    TUsbLinkTimings usb;
    QString error;
    EXPECT_FALSE(ApplyTestTimings(QString::fromLatin1(c.List), serial, usb, &error));
    EXPECT_EQ(error, QString::fromLatin1(c.Error));
    EXPECT_EQ(usb.TareMs, 500);  // the entry before the fault holds
    EXPECT_EQ(usb.LostMs, 6000);
    EXPECT_EQ(usb.BladesMs, 6000);
  }
}

}  // namespace
}  // namespace grendalux
