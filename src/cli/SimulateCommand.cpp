// simulate: a simulated meter on a pseudo-terminal. The first-generation meters (serial-a,
// serial-b) are opened as a COM port; the second-generation ones (pro, cable) are declared as
// a USB adapter in GRENDALUX_USB_DEVICES.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/SignalQuit.h"
#include "link/SerialMeterLink.h"
#include "sim/SerialMeterSim.h"
#include "sim/SimMeterIIPty.h"

#include <QCoreApplication>

#include <cstdio>

namespace grendalux::cli {
int RunSimulateUsb(const QStringList& args) {
  QString meter;
  int period = sim::kStreamPeriodMs;
  sim::TSimProfile profile = sim::TSimProfile::Steady;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--profile")) {
      if (i + 1 >= args.size()) throw TUsageError{"simulate: --profile needs a value"};
      const auto parsed = sim::ParseSimProfile(args[++i].toStdString());
      if (!parsed) throw TUsageError{"simulate: the profile is steady, sweep or discharge"};
      profile = *parsed;
    } else if (a == QLatin1String("--period")) {
      if (i + 1 >= args.size()) throw TUsageError{"simulate: --period needs a value"};
      bool ok = false;
      period = args[++i].toInt(&ok);
      if (!ok || period <= 0) throw TUsageError{"simulate: --period needs a positive whole number"};
    } else if (a.startsWith(QLatin1String("--")) || !meter.isEmpty()) {
      throw TUsageError{"simulate: unexpected argument " + a.toStdString()};
    } else {
      meter = a;
    }
  }
  if (meter != QLatin1String("pro") && meter != QLatin1String("cable"))
    throw TUsageError{"simulate: the meter is serial-a, serial-b, pro or cable"};

  const auto framing = meter == QLatin1String("pro") ? sim::TSimMeterII::TFraming::Pro
                                                     : sim::TSimMeterII::TFraming::Cable;
  sim::TSimMeterIIPty server(framing, static_cast<std::uint32_t>(period), profile);
  QString error;
  if (!server.Start(&error)) {
    Err(QStringLiteral("simulate: ") + error);
    return kExitFailure;
  }
  if (!PrintOut(server.DevicePath().toStdString() + "\n") || std::fflush(stdout) != 0)
    return kExitFailure;
  Err(QStringLiteral("simulating a %1 (serial %2), %3 baud, a stream frame every %4 ms while "
                     "streaming; declare it with\n  GRENDALUX_USB_DEVICES=\"%5\"\nstop with Ctrl+C")
          .arg(QLatin1String(server.Description()), QLatin1String(server.Serial()))
          .arg(framing == sim::TSimMeterII::TFraming::Pro ? 250000 : 19200)
          .arg(period)
          .arg(server.DeviceEntry()));
  TSignalQuit quit([](int) { QCoreApplication::quit(); });
  QCoreApplication::exec();
  server.Stop();
  Err(QStringLiteral("simulate: stopped after %1 stream frames").arg(server.FramesSent()));
  return kExitOk;
}

int RunSimulate(const QStringList& args) {
  for (const QString& a : args)
    if (a == QLatin1String("pro") || a == QLatin1String("cable")) return RunSimulateUsb(args);
  QString meter;
  int period = 320;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--period")) {
      period = ParseCount(args, i, "--period", "simulate");
    } else if (a.startsWith(QLatin1String("--")) || !meter.isEmpty()) {
      throw TUsageError{"simulate: unexpected argument " + a.toStdString()};
    } else {
      meter = a;
    }
  }
  char version = 0;
  if (meter == QLatin1String("serial-a")) version = kVersionA;
  if (meter == QLatin1String("serial-b")) version = kVersionB;
  if (version == 0) throw TUsageError{"simulate: the meter is serial-a, serial-b, pro or cable"};

  if (period <= 150)
    Err(
        QStringLiteral("simulate: note: a link needs more than 150 ms between frames to "
                       "recognise the meter"));
  sim::TSerialMeterSim sim(version, period);
  QString error;
  if (!sim.Start(&error)) {
    Err(QStringLiteral("simulate: ") + error);
    return kExitFailure;
  }
  if (!PrintOut(sim.DevicePath().toStdString() + "\n") || std::fflush(stdout) != 0)
    return kExitFailure;
  Err(QStringLiteral("simulating a version %1 meter, one frame every %2 ms; stop with Ctrl+C")
          .arg(QChar::fromLatin1(version))
          .arg(period));
  TSignalQuit quit([](int) { QCoreApplication::quit(); });
  QCoreApplication::exec();
  Err(QStringLiteral("simulate: stopped after %1 frames").arg(sim.FramesSent()));
  return kExitOk;
}

}  // namespace grendalux::cli
