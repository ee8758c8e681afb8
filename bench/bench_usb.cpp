// Bytes from a simulated device through the USB port layer: FT layer, dispatcher threads,
// avail notices and the packet manager, cut into 64-byte frames.
//   frames/s    throughput with the device always ready
//   cpu/frame   process CPU time per frame (all threads)
//   cpu_%       share of one core at the Pro meter's 4.4 frames per second
#include "usb/FtLayer.h"
#include "usb/UsbPacket.h"
#include "usb/UsbPort.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace grendalux::usb {
namespace {

constexpr std::size_t kFrameSize = 64;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sends 64-byte frames: as many as it was asked for (a decimal count written to it), or one
// every periodMs.
class TFrameSource : public IFtVirtualDevice {
 public:
  explicit TFrameSource(int periodMs) : FPeriodMs(periodMs) {
    FFrame = ":" + std::string(kFrameSize - 2, 'A') + "\r";
    for (std::size_t i = 1; i + 1 < kFrameSize; ++i) FFrame[i] = "0123456789ABCDEF"[i % 16];
  }
  void Receive(const std::uint8_t* data, std::size_t size) override {
    FBudget += std::stoull(std::string(reinterpret_cast<const char*>(data), size)) * kFrameSize;
  }
  std::size_t Transmit(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = std::min<std::uint64_t>(size, FBudget);
    for (std::size_t i = 0; i < n; ++i)
      buffer[i] = static_cast<std::uint8_t>(FFrame[(FSent + i) % kFrameSize]);
    FSent += n;
    FBudget -= n;
    return n;
  }
  std::size_t Pending() const override {
    return static_cast<std::size_t>(std::min<std::uint64_t>(FBudget, 1 << 20));
  }
  int Advance(std::uint64_t nowMs) override {
    if (FPeriodMs <= 0) return -1;
    if (FNext == 0) FNext = nowMs + static_cast<std::uint64_t>(FPeriodMs);
    while (nowMs >= FNext) {
      FBudget += kFrameSize;
      FNext += static_cast<std::uint64_t>(FPeriodMs);
    }
    return static_cast<int>(FNext - nowMs);
  }

 private:
  int FPeriodMs;
  std::string FFrame;
  std::uint64_t FBudget = 0;
  std::uint64_t FSent = 0;
  std::uint64_t FNext = 0;
};

// An open port on a frame source with one packet counting what it cuts out.
struct TRig {
  explicit TRig(int periodMs, bool toMainThread = false) {
    FT_SetVirtualDevices({{"BENCH", "Bench Source",
                           [periodMs] { return std::make_unique<TFrameSource>(periodMs); }}});
    Port.SetUSBReference(QStringLiteral("BENCH"));
    Port.SetBaud(250000);
    Packet.SetComPort(&Port);
    // Counted on the dispatch thread (the layer alone), or handed to this thread as the
    // program does.
    Packet.SynchroniseEvents = toMainThread;
    Packet.SetStartString(QStringLiteral(":"));
    Packet.SetEndString(QStringLiteral("\r"));
    Packet.SetEndCond(EndBit(ecString));
    Packet.SetIncludeStrings(false);
    Packet.SetTimeOut(4);
    Packet.OnPacket = [this](TUsbDataPacket*, const std::uint8_t*, int size) {
      if (size == static_cast<int>(kFrameSize) - 2) {
        std::lock_guard<std::mutex> g(Lock);
        ++Frames;
        Done.notify_all();
      }
    };
    Packet.SetEnabled(true);
    Port.SetOpen(true);
  }
  ~TRig() {
    Port.SetOpen(false);
    Packet.SetComPort(nullptr);
    FT_SetVirtualDevices({});
  }
  void WaitFor(std::uint64_t frames) {
    std::unique_lock<std::mutex> g(Lock);
    Done.wait(g, [&] { return Frames >= frames; });
  }
  TUsbComPort Port;
  TUsbDataPacket Packet;
  std::mutex Lock;
  std::condition_variable Done;
  std::uint64_t Frames = 0;
};

void BM_FramesThroughLayer(benchmark::State& state) {
  TRig rig(0);
  const auto batch = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t total = 0;
  const double cpu0 = CpuSeconds();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rig.Port.PutString(QString::number(batch));
    total += batch;
    rig.WaitFor(total);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double cpu = CpuSeconds() - cpu0;
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["cpu_us/frame"] = cpu * 1e6 / static_cast<double>(total);
}
BENCHMARK(BM_FramesThroughLayer)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same, with every packet event run on this (the main) thread while matching waits.
void BM_FramesToMainThread(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_usb";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  TRig rig(0, true);
  const auto batch = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t total = 0;
  const double cpu0 = CpuSeconds();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rig.Port.PutString(QString::number(batch));
    total += batch;
    for (;;) {
      {
        std::lock_guard<std::mutex> g(rig.Lock);
        if (rig.Frames >= total) break;
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double cpu = CpuSeconds() - cpu0;
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["cpu_us/frame"] = cpu * 1e6 / static_cast<double>(total);
}
BENCHMARK(BM_FramesToMainThread)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProMeterRate(benchmark::State& state) {
  for (auto _ : state) {
    TRig rig(227);  // 4.4 frames per second
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t f0 = [&] {
      std::lock_guard<std::mutex> g(rig.Lock);
      return rig.Frames;
    }();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    std::uint64_t frames;
    {
      std::lock_guard<std::mutex> g(rig.Lock);
      frames = rig.Frames - f0;
    }
    state.counters["frames/s"] = static_cast<double>(frames) / wall;
    state.counters["cpu_%"] = 100.0 * cpu / wall;
    state.counters["cpu_us/frame"] = frames ? cpu * 1e6 / static_cast<double>(frames) : 0.0;
  }
}
BENCHMARK(BM_ProMeterRate)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace grendalux::usb

BENCHMARK_MAIN();
