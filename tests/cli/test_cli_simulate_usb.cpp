// grendalux-cli simulate pro|cable in its own process, found and spoken to as a user would:
// declared in GRENDALUX_USB_DEVICES, listed by `devices`, opened by the link by serial number.

#include "link/UsbInterfaceThread.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "usb/FtLayer.h"
#include "usb/UsbTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace grendalux {
namespace {

using usb::test::PumpUntil;

// `simulate` in the background: the first line of its output is the terminal's path; its
// error output names the entry that declares it.
class TSimulateProcess {
 public:
  explicit TSimulateProcess(const char* meter)
      : FProcess(QStringLiteral(GRENDALUX_CLI),
                 {QStringLiteral("simulate"), QString::fromLatin1(meter)}) {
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

TEST(CliSimulateUsbArgs, RejectsUnknownMetersAndOptions) {
  testing::TChildProcess p(
      QStringLiteral(GRENDALUX_CLI),
      {QStringLiteral("simulate"), QStringLiteral("pro"), QStringLiteral("--speed")});
  ASSERT_TRUE(p.WaitForFinished(10000));
  EXPECT_EQ(p.ExitCode(), 2);
  EXPECT_TRUE(p.Err().contains("unexpected argument --speed"));
}

}  // namespace
}  // namespace grendalux
