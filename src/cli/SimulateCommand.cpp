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
#include <limits>
#include <optional>

namespace grendalux::cli {
namespace {

// Runs the simulated meter until the event loop quits. The device path goes out on a line of its
// own through PrintOut and the notes through Err, so a script can read the path without parsing
// text.
int SimulateUsb(const QString& meter, int period, sim::TSimProfile profile) {
  // Every name but pro gets the cable framing, so the caller must have checked the name.
  const auto framing = meter == QLatin1String("pro") ? sim::TSimMeterII::TFraming::Pro
                                                     : sim::TSimMeterII::TFraming::Cable;
  sim::TSimMeterIIPty server(framing, static_cast<std::uint32_t>(period), profile);
  QString error;
  if (!server.Start(&error)) {
    Err(QStringLiteral("simulate: ") + error);
    return kExitFailure;
  }
  // Flushed now because exec blocks next: a reader on a pipe would otherwise wait for the path
  // while it sat in the buffer.
  if (!PrintOut(server.DevicePath().toStdString() + "\n") || std::fflush(stdout) != 0)
    return kExitFailure;
  // The first arg call fills %1 and %2 together; each later one takes the lowest marker left, so
  // the order is baud, period, device entry.
  Err(QStringLiteral("simulating a %1 (serial %2), %3 baud, a stream frame every %4 ms while "
                     "streaming; declare it with\n  GRENDALUX_USB_DEVICES=\"%5\"\nstop with Ctrl+C")
          .arg(QLatin1String(server.Description()), QLatin1String(server.Serial()))
          .arg(framing == sim::TSimMeterII::TFraming::Pro ? 250000 : 19200)
          .arg(period)
          .arg(server.DeviceEntry()));
  // A Ctrl+C that comes before exec waits as a byte in the socket pair and ends the loop as soon
  // as it runs.
  TSignalQuit quit([](int) { QCoreApplication::quit(); });
  QCoreApplication::exec();
  server.Stop();
  Err(QStringLiteral("simulate: stopped after %1 stream frames").arg(server.FramesSent()));
  return kExitOk;
}

int SimulateSerial(char version, int period) {
  // A note and no more: 150 prints it, 151 does not, and the simulation starts either way.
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

}  // namespace

int RunSimulate(const TArgs& args) {
  const QString meter = args.Operands().at(0);
  // Left empty when not given, because the default depends on the meter: kStreamPeriodMs for pro
  // and cable, 320 for the serial ones.
  const std::optional<int> period = args.Whole("period", 1, std::numeric_limits<int>::max());
  sim::TSimProfile profile = sim::TSimProfile::Steady;
  if (args.Has("profile")) {
    const auto parsed = sim::ParseSimProfile(args.Text("profile").toStdString());
    // The code counts on Fail not returning: parsed is dereferenced right after, and the last Fail
    // stands where a return value is due.
    if (!parsed) args.Fail("the profile is steady, sweep or discharge");
    profile = *parsed;
  }
  if (meter == QLatin1String("pro") || meter == QLatin1String("cable"))
    return SimulateUsb(meter, period.value_or(sim::kStreamPeriodMs), profile);
  // Just the serial meters and unknown names get this far. An unknown profile name has already
  // failed above, whatever the meter.
  if (args.Has("profile")) args.Fail("--profile is for the pro and cable meters");
  if (meter == QLatin1String("serial-a")) return SimulateSerial(kVersionA, period.value_or(320));
  if (meter == QLatin1String("serial-b")) return SimulateSerial(kVersionB, period.value_or(320));
  args.Fail("the meter is serial-a, serial-b, pro or cable");
}

}  // namespace grendalux::cli
