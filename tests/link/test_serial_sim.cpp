// The simulated first-generation meter: its frames, its run, and the link reading it.

#include "link/SerialMeterLink.h"
#include "sim/SerialMeterSim.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace grendalux {
namespace {

TEST(SerialMeterSim, FramesFollowTheFrameLayout) {
  sim::TFirstGenRaw raw;
  raw.Volts = 0x04D2;       // 12.34 V
  raw.Amps = 0x01F4;        // 5.00 A
  raw.AmpHours = 0x0186A0;  // 100.000 Ah, needs the 24-bit field
  raw.Watts = 0x003E;
  raw.WattHours = 0x00FFFF;
  const std::vector<std::uint8_t> b = sim::EncodeFirstGenFrame('B', raw);
  const std::vector<std::uint8_t> expectB = {0x02, 'B',  0xD2, 0x04, 0xF4, 0x01, 0xA0,
                                             0x86, 0x01, 0x3E, 0x00, 0xFF, 0xFF, 0x00,
                                             0,    0,    0,    0,    0,    0,    0x70};
  EXPECT_EQ(b, expectB);
  EXPECT_TRUE(FrameChecksumOk(b.data(), 21));

  raw.AmpHours = 0x1234;
  const std::vector<std::uint8_t> a = sim::EncodeFirstGenFrame('A', raw);
  ASSERT_EQ(a.size(), 19u);
  EXPECT_EQ(a[6], 0x34);
  EXPECT_EQ(a[8], 0x3E);  // power follows the 16-bit amp-hours
  EXPECT_TRUE(FrameChecksumOk(a.data(), 19));
  EXPECT_EQ(BurstVersion(a.data(), 19), 'A');
}

TEST(SerialMeterSim, ARunLooksLikeABatteryUnderLoad) {
  sim::TFirstGenMeterModel model('A');
  float minV = 100, maxV = 0, maxA = 0, lastAh = 0, lastWh = 0;
  double ah = 0, wh = 0;  // the integrals of the streamed amps and volts x amps
  TSample previous{};
  for (int i = 0; i < 600; ++i) {  // 192 s of frames
    const std::vector<std::uint8_t> f = model.NextFrame(320);
    ASSERT_TRUE(FrameChecksumOk(f.data(), 19));
    const TSample s = DecodeFrame(f.data(), 'A');
    // The first frame covers the 320 ms from the start, from nothing drawn.
    ah += (previous.Amps + s.Amps) / 2.0 * 0.32 / 3600;
    wh += (previous.Volts * previous.Amps + s.Volts * s.Amps) / 2.0 * 0.32 / 3600;
    previous = s;
    minV = std::min(minV, s.Volts);
    maxV = std::max(maxV, s.Volts);
    maxA = std::max(maxA, s.Amps);
    EXPECT_GE(s.AmpHours, lastAh);
    EXPECT_GE(s.WattHours, lastWh);
    lastAh = s.AmpHours;
    lastWh = s.WattHours;
  }
  EXPECT_GT(maxV, 12.0f);
  EXPECT_LT(maxV, 12.8f);
  EXPECT_GT(minV, 10.0f);
  EXPECT_LT(minV, maxV - 0.3f);  // the voltage sags under load
  EXPECT_GT(maxA, 19.0f);        // full throttle reaches the coarser current range
  EXPECT_GT(lastAh, 0.5f);
  EXPECT_GT(lastWh, 5.0f);
  // The counters are what was drawn: within their resolution and the displays' rounding.
  EXPECT_NEAR(lastAh, ah, 0.002);
  EXPECT_NEAR(lastWh, wh, 0.1);
}

class SerialMeterSimLink : public ::testing::TestWithParam<char> {};

TEST_P(SerialMeterSimLink, TheLinkNegotiatesAndReceivesFromTheSimulator) {
  const char v = GetParam();
  sim::TSerialMeterSim meter(v, 60);
  QString error;
  ASSERT_TRUE(meter.Start(&error)) << error.toStdString();
  ASSERT_TRUE(meter.DevicePath().startsWith(QLatin1String("/dev/")));

  TQM_RS232 link(nullptr, {/*BurstMs=*/25, /*WatchdogMs=*/400, /*TickMs=*/10});
  const QString path = meter.DevicePath();
  link.SetPortResolver([path](int) { return QString(path); });
  link.SetComNumber(4);
  std::vector<TSample> readings;
  link.OnData = [&](const std::uint8_t*, int size, const TSample& r) {
    EXPECT_EQ(size, FrameSizeOfVersion(v));
    readings.push_back(r);
  };
  link.Connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return readings.size() >= 5; }, 10000));
  EXPECT_EQ(link.GetVersion(), v);
  EXPECT_GT(readings.back().Volts, 10.0f);

  // The meter going away ends in a lost connection.
  meter.Stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return link.State() == lsConnectionLost; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Versions, SerialMeterSimLink, ::testing::Values('A', 'B'));

TEST(DemoMeterLink, OneNameAcrossStartsPointingAtTheCurrentTerminal) {
  testing::TScopedEnv env;
  QTemporaryDir runtime;
  for (const bool withXdg : {true, false}) {
    SCOPED_TRACE(withXdg ? "XDG_RUNTIME_DIR" : "fallback");
    if (withXdg) {
      env.Set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    } else {
      env.Unset("XDG_RUNTIME_DIR");
      env.Set("TMPDIR", QFile::encodeName(runtime.path()));
    }
    const QString link = sim::DemoMeterLinkPath();
    ASSERT_FALSE(link.isEmpty());
    EXPECT_TRUE(link.startsWith(runtime.path()));
    QStringList targets;
    for (int start = 0; start < 2; ++start) {  // two program starts, two terminals
      sim::TSerialMeterSim meter('B', 60);
      QString error;
      ASSERT_TRUE(meter.Start(&error)) << error.toStdString();
      ASSERT_TRUE(sim::LinkDemoMeter(meter.DevicePath(), &error)) << error.toStdString();
      EXPECT_EQ(sim::DemoMeterLinkPath(), link);
      EXPECT_EQ(QFileInfo(link).symLinkTarget(), meter.DevicePath());

      // The link is a working port: frames arrive through it.
      TQM_RS232 serial(nullptr, {25, 400, 10});
      serial.SetPortResolver([link](int) { return QString(link); });
      serial.SetComNumber(1);
      int frames = 0;
      serial.OnData = [&](const std::uint8_t*, int, const TSample&) { ++frames; };
      serial.Connect();
      EXPECT_TRUE(QTest::qWaitFor([&] { return frames >= 2; }, 10000));
      serial.Disconnect();
      targets << meter.DevicePath();
    }
  }
  // A fallback folder of that name that others may write to is not used.
  env.Unset("XDG_RUNTIME_DIR");
  QTemporaryDir other;
  env.Set("TMPDIR", QFile::encodeName(other.path()));
  const QString shared = other.path() + QStringLiteral("/grendalux-runtime-%1").arg(::getuid());
  ASSERT_TRUE(QDir().mkpath(shared));
  ::chmod(QFile::encodeName(shared).constData(), 0777);
  QString error;
  EXPECT_FALSE(sim::LinkDemoMeter(QStringLiteral("/dev/null"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(sim::DemoMeterLinkPath().isEmpty());
}

}  // namespace
}  // namespace grendalux
