// The second-generation meter's live path: a stream frame written to the adapter's
// pseudo-terminal, through the port's dispatcher, the frame matcher on the main thread, the
// protocol thread's stream block, the interface thread's decode and back to the main thread as
// the readings event.
//   p50_us, p99_us, max_us   latency of one frame, from the write to the event's handler
//   cpu_%                    process CPU (all threads, simulated meter included) while a Pro
//                            meter streams its 4.4 frames per second into the link
#include "link/UsbInterfaceThread.h"
#include "sim/SimMeterII.h"
#include "sim/SimMeterIIPty.h"
#include "usb/FtLayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace grendalux {
namespace {

using TClock = std::chrono::steady_clock;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench_usb_link";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

void BM_StreamFrameToReadings(benchmark::State& state) {
  EnsureApp();
  usb::FT_SetSysfsRoot("/nonexistent-sysfs");
  int master = -1, slave = -1;
  termios raw{};
  cfmakeraw(&raw);
  char name[128] = {};
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ::setenv("GRENDALUX_USB_DEVICES", (std::string("QPRO0001|Tolvandrimeter Pro|") + name).c_str(),
           1);
  std::vector<double> latencies;
  {
    TQMIIInterface link;
    QEventLoop loop;
    TClock::time_point arrived;
    int readings = 0;
    link.OnReadings = [&](const TDataReadings&) {
      arrived = TClock::now();
      ++readings;
      loop.quit();
    };
    if (!link.OpenPort(QStringLiteral("QPRO0001"))) {
      state.SkipWithError("the port did not open");
      return;
    }
    QTimer guard;  // a lost frame must not hang the run
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    sim::TSimMeterIIModel meter;  // a different frame each time, as a meter streams them
    for (auto _ : state) {
      const std::string frame =
          sim::TSimMeterII::Frame(':', kStreamCode, sim::TSimMeterII::StreamPayload(meter.Next()));
      const int before = readings;
      const auto written = TClock::now();
      if (::write(master, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        state.SkipWithError("write failed");
        break;
      }
      guard.start(2000);
      loop.exec();
      if (readings == before) {
        state.SkipWithError("a frame got lost");
        break;
      }
      const double seconds = std::chrono::duration<double>(arrived - written).count();
      latencies.push_back(seconds * 1e6);
      state.SetIterationTime(seconds);
      // Frames of a real meter are 229 ms apart; a short gap keeps them from queueing.
      QEventLoop idle;
      QTimer::singleShot(3, &idle, &QEventLoop::quit);
      idle.exec();
    }
    link.ClosePort();
  }
  ::unsetenv("GRENDALUX_USB_DEVICES");
  ::close(slave);
  ::close(master);
  state.counters["p50_us"] = Percentile(latencies, 0.50);
  state.counters["p99_us"] = Percentile(latencies, 0.99);
  state.counters["max_us"] = Percentile(latencies, 1.0);
}
BENCHMARK(BM_StreamFrameToReadings)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ProMeterStreamingCpu(benchmark::State& state) {
  EnsureApp();
  usb::FT_SetSysfsRoot("/nonexistent-sysfs");
  for (auto _ : state) {
    sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro);
    if (!meter.Start()) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    ::setenv("GRENDALUX_USB_DEVICES", meter.DeviceEntry().toLocal8Bit().constData(), 1);
    TQMIIInterface link;
    int readings = 0;
    link.OnReadings = [&](const TDataReadings&) { ++readings; };
    if (!link.OpenPort(QStringLiteral("QPRO0001"))) {
      state.SkipWithError("the port did not open");
      return;
    }
    link.StartStream();
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);  // settle
    loop.exec();
    const int r0 = readings;
    const double cpu0 = CpuSeconds();
    const auto t0 = TClock::now();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = std::chrono::duration<double>(TClock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    link.StopStream();
    link.ClosePort();
    ::unsetenv("GRENDALUX_USB_DEVICES");
    state.counters["frames/s"] = (readings - r0) / wall;
    state.counters["cpu_%"] = 100.0 * cpu / wall;
  }
}
BENCHMARK(BM_ProMeterStreamingCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace grendalux

BENCHMARK_MAIN();
