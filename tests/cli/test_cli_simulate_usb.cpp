// grendalux-cli simulate pro|cable in its own process, found and spoken to as a user would:
// declared in GRENDALUX_USB_DEVICES, listed by `devices`, opened by the link by serial number.

#include "link/UsbInterfaceThread.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"
#include "usb/UsbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace grendalux {
namespace {

using usb::test::PumpUntil;

// `simulate` in the background: the first line of its output is the terminal's path; its
// error output names the entry that declares it.
class TSimulateProcess {
 public:
  explicit TSimulateProcess(const char* meter, const QStringList& options = {})
      : FProcess(QStringLiteral(GRENDALUX_CLI),
                 QStringList{QStringLiteral("simulate"), QString::fromLatin1(meter)} + options) {
    FPath = QString::fromLocal8Bit(FProcess.FirstLine().trimmed());
  }
  const QString& Path() const { return FPath; }
  testing::TChildProcess& Process() { return FProcess; }

 private:
  testing::TChildProcess FProcess;
  QString FPath;
};

struct TCase {
  const char* Meter;
  const char* Serial;
  const char* Description;
  const char* Item1;
  bool Cable;
};

class CliSimulateUsb : public ::testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    usb::test::EnsureApp();
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");
  }

  testing::TScopedEnv Env;
};

TEST_P(CliSimulateUsb, ServesTheMeterOnAPseudoTerminal) {
  const TCase& c = GetParam();
  TSimulateProcess sim(c.Meter);
  ASSERT_TRUE(sim.Path().startsWith(QLatin1String("/dev/"))) << sim.Path().toStdString();
  const QString entry = QStringLiteral("%1|%2|%3")
                            .arg(QLatin1String(c.Serial), QLatin1String(c.Description), sim.Path());
  // It says how to declare it.
  EXPECT_TRUE(PumpUntil([&] {
    sim.Process().Collect(5);
    return sim.Process().Err().contains(entry.toLocal8Bit());
  })) << sim.Process().Err().constData();
  Env.Set("GRENDALUX_USB_DEVICES", entry);

  // `devices` lists it like an adapter.
  testing::TChildProcess devices(QStringLiteral(GRENDALUX_CLI), {QStringLiteral("devices")});
  ASSERT_TRUE(devices.WaitForFinished(10000));
  EXPECT_TRUE(devices.Out().contains(
      (QLatin1String(c.Serial) + QLatin1Char('\t') + QLatin1String(c.Description)).toLatin1()));

  TQMIIInterface link;
  int items = 0;
  QString item1;
  int readings = 0;
  double volts = 0;
  link.OnDeviceInfo = [&](const TRequestBlock&, int item, const QString& text) {
    ++items;
    if (item == 1) item1 = text;
  };
  link.OnReadings = [&](const TDataReadings& r) {
    ++readings;
    volts = r.Volts;
  };
  if (c.Cable) link.UseCableFraming();
  ASSERT_TRUE(link.OpenPort(QLatin1String(c.Serial)));
  link.RequestDeviceInfo();
  ASSERT_TRUE(PumpUntil([&] { return items == 4; }));
  EXPECT_EQ(item1, QLatin1String(c.Item1));
  link.StartStream();
  ASSERT_TRUE(PumpUntil([&] { return readings >= 2; }));
  EXPECT_GT(volts, 10.0);
  link.StopStream();
  link.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(
    Meters, CliSimulateUsb,
    ::testing::Values(TCase{"pro", "QPRO0001", "Tolvandrimeter Pro", "TP20", false},
                      TCase{"cable", "QCBL0001", "Quandrelo USB Cable", "TQ11", true}),
    [](const ::testing::TestParamInfo<TCase>& p) { return std::string(p.param.Meter); });

// ---- The test profiles, streamed by `simulate pro --profile NAME` ----

constexpr double kFrameS = 0.229;  // each frame is one sample interval of the meter's time

// A link to `simulate pro --profile NAME`, its frames sent 10 ms apart so that minutes of
// the meter's time pass in seconds; the readings from the stream's first frame on.
class TProfileRun {
 public:
  explicit TProfileRun(const char* profile)
      : FSim("pro", {QStringLiteral("--profile"), QString::fromLatin1(profile),
                     QStringLiteral("--period"), QStringLiteral("10")}) {
    const QString entry = QStringLiteral("QPRO0001|Tolvandrimeter Pro|") + FSim.Path();
    ::setenv("GRENDALUX_USB_DEVICES", entry.toLocal8Bit().constData(), 1);
    FLink.OnReadings = [this](const TDataReadings& r) { Readings.push_back(r); };
    FOpen = FLink.OpenPort(QStringLiteral("QPRO0001"));
    if (FOpen) FLink.StartStream();
  }
  ~TProfileRun() {
    if (FOpen) {
      FLink.StopStream();
      FLink.ClosePort();
    }
    ::unsetenv("GRENDALUX_USB_DEVICES");
  }
  [[nodiscard]] bool Open() const { return FOpen; }
  TQMIIInterface& Link() { return FLink; }
  bool WaitFor(std::size_t count) {
    return PumpUntil([&] { return Readings.size() >= count; }, 30000);
  }

  std::vector<TDataReadings> Readings;

 private:
  TSimulateProcess FSim;
  TQMIIInterface FLink;
  bool FOpen = false;
};

// Each counter against the trapezoid integral of the streamed amps and volts x amps from the
// first frame, at every 25th frame; they differ by no more than the rounding of the counters
// (1 mAh, 0.1 Wh) at both ends.
void ExpectCountersAreIntegrals(const std::vector<TDataReadings>& r) {
  double ah = 0;
  double wh = 0;
  for (std::size_t i = 1; i < r.size(); ++i) {
    ah += (r[i - 1].Amps + r[i].Amps) / 2 * kFrameS / 3600;
    wh += (r[i - 1].Volts * r[i - 1].Amps + r[i].Volts * r[i].Amps) / 2 * kFrameS / 3600;
    if (i % 25 != 0 && i + 1 != r.size()) continue;
    ASSERT_NEAR(r[i].AmpHours - r[0].AmpHours, ah, 0.001 + 1e-9) << "frame " << i;
    ASSERT_NEAR(r[i].WattHours - r[0].WattHours, wh, 0.1 + 1e-9) << "frame " << i;
  }
  for (const TDataReadings& x : r) ASSERT_NEAR(x.Watts, x.Volts * x.Amps, 0.5 + 1e-9);
}

class CliSimulateProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    usb::test::EnsureApp();
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST_F(CliSimulateProfiles, SteadyHoldsOneOperatingPointAndTareZeroesTheThrust) {
  TProfileRun run("steady");
  ASSERT_TRUE(run.Open());
  ASSERT_TRUE(run.WaitFor(300));
  std::vector<double> amps;
  std::vector<double> rpm;
  for (const TDataReadings& r : run.Readings) {
    amps.push_back(r.Amps);
    rpm.push_back(r.RPM);
  }
  const double a = Median(amps);
  const double n = Median(rpm);
  EXPECT_GT(a, 3.0);
  EXPECT_GT(n, 3000);
  for (const TDataReadings& r : run.Readings) {
    EXPECT_NEAR(r.Amps, a, 0.03 * a);
    EXPECT_NEAR(r.RPM, n, 0.03 * n);
    EXPECT_GT(r.Thrust, 300.0);
    EXPECT_GT(r.Volts, 10.0);
    EXPECT_LT(r.Volts, 12.6);
  }
  EXPECT_GT(*std::max_element(amps.begin(), amps.end()),
            *std::min_element(amps.begin(), amps.end()))
      << "readings carry noise";
  ExpectCountersAreIntegrals(run.Readings);

  // Tare with the motor running: the load cell reads zero from then on, give or take noise.
  run.Link().Tare();
  ASSERT_TRUE(PumpUntil([&] { return std::abs(run.Readings.back().Thrust) < 10.0; }, 10000));
  const std::size_t tared = run.Readings.size();
  ASSERT_TRUE(run.WaitFor(tared + 20));
  for (std::size_t i = tared; i < run.Readings.size(); ++i)
    EXPECT_LT(std::abs(run.Readings[i].Thrust), 10.0) << "frame " << i;
}

TEST_F(CliSimulateProfiles, SweepStepsUpThroughSixPlateausAndBackDown) {
  TProfileRun run("sweep");
  ASSERT_TRUE(run.Open());
  ASSERT_TRUE(run.WaitFor(305));  // one sweep takes 68.5 s of the meter's time
  const auto& r = run.Readings;
  EXPECT_EQ(r.front().RPM, 0);  // it starts at idle
  ExpectCountersAreIntegrals(r);

  // Plateaus: runs of at least 3 s with the RPM within 3 % of the run's first reading.
  struct TPlateau {
    std::size_t First, Last;
    double Rpm, Amps, Thrust;
  };
  std::vector<TPlateau> plateaus;
  for (std::size_t i = 0; i < r.size();) {
    std::size_t j = i;
    while (j + 1 < r.size() && std::abs(r[j + 1].RPM - r[i].RPM) <= 0.03 * r[i].RPM) ++j;
    if (r[i].RPM > 1000 && (j - i) * kFrameS >= 3.0) {
      TPlateau p{i, j, 0, 0, 0};
      for (std::size_t k = i; k <= j; ++k) {
        p.Rpm += r[k].RPM;
        p.Amps += r[k].Amps;
        p.Thrust += r[k].Thrust;
      }
      const double count = static_cast<double>(j - i + 1);
      p.Rpm /= count;
      p.Amps /= count;
      p.Thrust /= count;
      plateaus.push_back(p);
    }
    i = j + 1;
  }
  ASSERT_EQ(plateaus.size(), 11u);
  for (std::size_t k = 1; k < plateaus.size(); ++k) {
    const bool up = k < 6;
    const TPlateau& a = plateaus[k - 1];
    const TPlateau& b = plateaus[k];
    EXPECT_EQ(b.Rpm > a.Rpm, up) << "plateau " << k;
    EXPECT_EQ(b.Amps > a.Amps, up) << "plateau " << k;
    EXPECT_EQ(b.Thrust > a.Thrust, up) << "plateau " << k;
    // A transition of several frames, not a jump: a reading halfway between the two.
    bool between = false;
    for (std::size_t i = a.Last + 1; i < b.First; ++i) {
      const double lo = std::min(a.Rpm, b.Rpm);
      const double hi = std::max(a.Rpm, b.Rpm);
      between = between || (r[i].RPM > lo + 0.25 * (hi - lo) && r[i].RPM < hi - 0.25 * (hi - lo));
    }
    EXPECT_TRUE(between) << "plateau " << k;
  }
  // Six levels: the way down meets the way up's plateaus again.
  for (std::size_t k = 0; k < 5; ++k)
    EXPECT_NEAR(plateaus[10 - k].Rpm, plateaus[k].Rpm, 0.01 * plateaus[k].Rpm) << "level " << k;
}

TEST_F(CliSimulateProfiles, DischargeDrawsAPackFromFullToBelowTenVoltsWithLoadSteps) {
  TProfileRun run("discharge");
  ASSERT_TRUE(run.Open());
  const auto& r = run.Readings;
  // Until the load stops at the end of the pack.
  ASSERT_TRUE(PumpUntil(
      [&] { return r.size() > 20 && r[r.size() - 2].Amps > 1.0 && r.back().Amps < 0.05; }, 60000));
  EXPECT_NEAR(r.front().Volts, 12.6, 0.01);  // a full pack at rest
  EXPECT_EQ(r.front().Amps, 0.0);
  ExpectCountersAreIntegrals(r);

  double lowest = 99;
  int stepsUp = 0;
  double base = 0;
  int baseCount = 0;
  for (std::size_t i = 1; i + 1 < r.size(); ++i) {
    EXPECT_EQ(r[i].RPM, 0);
    lowest = std::min(lowest, r[i].Volts);
    if (r[i].Amps > 1.0 && r[i].Amps - r[i - 1].Amps > 2.0 && r[i - 1].Amps > 1.0) ++stepsUp;
    if (r[i].Amps > 1.0 && r[i].Amps < 10.0) {
      base += r[i].Amps;
      ++baseCount;
    }
  }
  ASSERT_GT(baseCount, 0);
  EXPECT_NEAR(base / baseCount, 8.0, 0.02);  // the constant current
  EXPECT_LT(lowest, 10.0);
  EXPECT_GE(stepsUp, 3);
  EXPECT_LE(stepsUp, 6);
  // Minutes of the meter's time, the voltage falling under the constant load.
  EXPECT_GT(static_cast<double>(r.size()) * kFrameS, 120.0);
  EXPECT_GT(r[20].Volts, r[r.size() - 2].Volts + 1.5);
  EXPECT_NEAR(r.back().AmpHours, 0.5, 0.05);  // the pack's capacity
}

TEST(CliSimulateUsbArgs, RejectsUnknownMetersAndOptions) {
  testing::TChildProcess p(
      QStringLiteral(GRENDALUX_CLI),
      {QStringLiteral("simulate"), QStringLiteral("pro"), QStringLiteral("--speed")});
  ASSERT_TRUE(p.WaitForFinished(10000));
  EXPECT_EQ(p.ExitCode(), 2);
  EXPECT_TRUE(p.Err().contains("unexpected argument --speed"));

  testing::TChildProcess q(QStringLiteral(GRENDALUX_CLI),
                           {QStringLiteral("simulate"), QStringLiteral("pro"),
                            QStringLiteral("--profile"), QStringLiteral("hover")});
  ASSERT_TRUE(q.WaitForFinished(10000));
  EXPECT_EQ(q.ExitCode(), 2);
  EXPECT_TRUE(q.Err().contains("the profile is steady, sweep or discharge"));
}

}  // namespace
}  // namespace grendalux
