// Soak run: the first-generation link (recording, with its journal) and the second-generation
// link over the USB layer, each against its simulated meter on a pseudo-terminal, for a long
// time, with a reconnect, an unplug or a replug every few seconds. bench/soak.sh runs it under
// ThreadSanitizer and AddressSanitizer. Prints one summary line per figure:
//   cycles, readings and samples recorded vs frames sent, silent cycles (a connection that
//   gave no reading before the next cycle), hangs (the event loop stuck for 5 s), the event
//   loop's largest stall (without and with the time this harness spends starting and
//   stopping its simulators) and what the GUI thread did during it (ran, waited for a CPU, or
//   was blocked), each step's longest time, and the resident set size after warm-up and at
//   the end.
//
//   soak [--seconds N] [--cycle-ms M] [--serial-period-ms P]

#include "link/SerialMeterLink.h"
#include "link/UsbInterfaceThread.h"
#include "record/RecordingSession.h"
#include "sim/SerialMeterSim.h"
#include "sim/SimMeterIIPty.h"
#include "usb/FtLayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace grendalux {
namespace {

long RssKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The calling thread's CPU time and its time spent runnable but waiting for a CPU, in ms
// (the kernel's schedstat), so a stall can be told apart from a loaded machine.
struct TThreadTimes {
  double RunMs = 0;
  double WaitMs = 0;
};

TThreadTimes ThreadTimes() {
  TThreadTimes t;
  std::ifstream schedstat("/proc/thread-self/schedstat");
  long long run = 0, wait = 0;
  if (schedstat >> run >> wait) {
    t.RunMs = static_cast<double>(run) / 1e6;
    t.WaitMs = static_cast<double>(wait) / 1e6;
  }
  return t;
}

struct TSideFigures {
  long Cycles = 0;
  long Readings = 0;
  long Recorded = 0;
  long Silent = 0;
  long ReadingsAtCycle = 0;
  bool ExpectReadings = false;
};

int Run(int seconds, int cycleMs, int serialPeriodMs) {
  QTemporaryDir state;
  usb::FT_SetSysfsRoot("/nonexistent-sysfs");

  // ---- first generation: link, recording session with journal, simulated meter
  sim::TSerialMeterSim serialMeter('B', serialPeriodMs);
  QString error;
  if (!serialMeter.Start(&error)) {
    std::fprintf(stderr, "soak: no serial meter: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  TQM_RS232 serial;
  serial.SetPortResolver(
      [&serialMeter](int n) { return n == 1 ? serialMeter.DevicePath() : QString(); });
  serial.SetComNumber(1);
  TRecordingSession session;
  session.SetJournalFolder(state.path());
  session.Attach(&serial);
  TSideFigures first;
  std::unique_ptr<TDataSet> recording;
  session.OnLiveReading = [&](const TSample&) { ++first.Readings; };
  session.OnSampleRecorded = [&](const TSample&) { ++first.Recorded; };
  session.OnLinkState = [&](const TLinkStatus& s) {
    if (s.Activity == TLinkActivity::laStreaming && !session.Recording()) {
      if (recording) session.FinishJournal(recording.get());
      recording = session.Start(ckComPort);
    }
  };
  serial.OpenPort();
  (void)serial.ConnectLink();
  first.ExpectReadings = true;

  // ---- second generation: interface and protocol threads, USB port, simulated Pro meter
  auto usbMeter = std::make_unique<sim::TSimMeterIIPty>(sim::TSimMeterII::TFraming::Pro);
  if (!usbMeter->Start(&error)) {
    std::fprintf(stderr, "soak: no USB meter: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  std::uint64_t usbSentBefore = 0;
  ::setenv("GRENDALUX_USB_DEVICES", usbMeter->DeviceEntry().toLocal8Bit().constData(), 1);
  TQMIIInterface usb;
  TSideFigures second;
  usb.OnReadings = [&](const TDataReadings&) { ++second.Readings; };
  const QString serialNumber = QString::fromLatin1(usbMeter->Serial());
  auto usbConnect = [&] {
    if (usb.OpenPort(serialNumber)) usb.StartStream();
  };
  usbConnect();
  second.ExpectReadings = true;

  // ---- the event loop's health: stalls, and a watchdog for hangs
  std::atomic<std::int64_t> lastTickMs{0};
  std::atomic<bool> done{false};
  std::atomic<long> hangs{0};
  QElapsedTimer clock;
  clock.start();
  std::int64_t worstStallMs = 0;     // the links' own
  std::int64_t worstRawStallMs = 0;  // including this harness's simulator steps
  std::int64_t harnessMs = 0;        // simulator steps since the last tick
  std::int64_t previousTick = 0;
  TThreadTimes previousTimes;
  TThreadTimes worstStallTimes;  // during the largest stall of the links' own
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const std::int64_t now = clock.elapsed();
    const TThreadTimes times = ThreadTimes();
    if (previousTick > 0) {
      const std::int64_t gap = now - previousTick - 10;
      worstRawStallMs = std::max(worstRawStallMs, gap);
      if (gap - harnessMs > worstStallMs) {
        worstStallMs = gap - harnessMs;
        worstStallTimes = {times.RunMs - previousTimes.RunMs, times.WaitMs - previousTimes.WaitMs};
      }
    }
    harnessMs = 0;
    previousTick = now;
    previousTimes = times;
    lastTickMs.store(now);
  });
  ticker.start(10);
  std::thread watchdog([&] {
    bool inHang = false;
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const bool stuck = clock.elapsed() - lastTickMs.load() > 5000;
      if (stuck && !inHang) {
        hangs.fetch_add(1);
        std::fprintf(stderr, "soak: HANG: the event loop has not run for 5 s\n");
      }
      inHang = stuck;
    }
  });

  // ---- the cycles: reconnect, unplug, replug, in turn
  auto judge = [](TSideFigures& side) {
    if (side.ExpectReadings && side.Readings == side.ReadingsAtCycle) ++side.Silent;
    side.ReadingsAtCycle = side.Readings;
    ++side.Cycles;
  };
  // Each step's longest time on the event loop: the link's own calls are what a window pays
  // on its GUI thread; the simulators' starts and stops belong to this harness.
  std::map<std::string, std::int64_t> stepMaxMs;
  auto step = [&](const char* name, auto&& body) {
    QElapsedTimer t;
    t.start();
    body();
    auto& worst = stepMaxMs[name];
    worst = std::max<std::int64_t>(worst, t.elapsed());
    if (std::strncmp(name, "sim_", 4) == 0) harnessMs += t.elapsed();
  };
  long cycle = 0;
  QTimer cycler;
  QObject::connect(&cycler, &QTimer::timeout, [&] {
    judge(first);
    judge(second);
    switch (cycle++ % 3) {
      case 0:  // reconnect
        step("link_serial_disconnect", [&] { serial.DisconnectLink(); });
        step("link_serial_connect", [&] { (void)serial.ConnectLink(); });
        step("link_usb_stop_close", [&] {
          usb.StopStream();
          usb.ClosePort();
        });
        step("link_usb_open_start", usbConnect);
        first.ExpectReadings = second.ExpectReadings = true;
        break;
      case 1:  // unplug: the links find out by themselves
        step("sim_serial_stop", [&] { serialMeter.Stop(); });
        usbSentBefore += usbMeter->FramesSent();
        step("sim_usb_stop", [&] { usbMeter->Stop(); });
        first.ExpectReadings = second.ExpectReadings = false;
        break;
      default:  // replug: new terminals, as a replugged adapter gets a new device
        step("sim_serial_start", [&] {
          if (!serialMeter.Start(&error))
            std::fprintf(stderr, "soak: replug: %s\n", qPrintable(error));
        });
        step("link_serial_replug", [&] {
          serial.DisconnectLink();
          serial.SetComNumber(1);  // closes the old terminal, opens the new one
          serial.OpenPort();
          (void)serial.ConnectLink();
        });
        step("link_usb_close", [&] { usb.ClosePort(); });
        step("sim_usb_replace", [&] {
          usbMeter = std::make_unique<sim::TSimMeterIIPty>(sim::TSimMeterII::TFraming::Pro);
          if (!usbMeter->Start(&error))
            std::fprintf(stderr, "soak: replug: %s\n", qPrintable(error));
        });
        ::setenv("GRENDALUX_USB_DEVICES", usbMeter->DeviceEntry().toLocal8Bit().constData(), 1);
        step("link_usb_open_start", usbConnect);
        first.ExpectReadings = second.ExpectReadings = true;
        break;
    }
  });
  cycler.start(cycleMs);

  long rssWarm = 0;
  QTimer::singleShot(10000, [&] { rssWarm = RssKb(); });
  QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();

  cycler.stop();
  session.Stop();
  if (recording) session.FinishJournal(recording.get());
  serial.DisconnectLink();
  usb.StopStream();
  usb.ClosePort();
  done.store(true);
  watchdog.join();
  const long rssEnd = RssKb();

  std::printf("seconds: %d\ncycle_ms: %d\n", seconds, cycleMs);
  std::printf("cycles: %ld\n", cycle);
  std::printf("serial_frames_sent: %ld\nserial_readings: %ld\nserial_samples_recorded: %ld\n",
              serialMeter.FramesSent(), first.Readings, first.Recorded);
  std::printf("serial_silent_cycles: %ld\n", first.Silent);
  std::printf("usb_frames_sent: %llu\nusb_readings: %ld\nusb_silent_cycles: %ld\n",
              static_cast<unsigned long long>(usbSentBefore) + usbMeter->FramesSent(),
              second.Readings, second.Silent);
  std::printf("hangs: %ld\nlargest_stall_ms: %lld\nlargest_stall_with_simulators_ms: %lld\n",
              hangs.load(), static_cast<long long>(worstStallMs),
              static_cast<long long>(worstRawStallMs));
  std::printf("largest_stall_running_ms: %.1f\nlargest_stall_waiting_for_cpu_ms: %.1f\n",
              worstStallTimes.RunMs, worstStallTimes.WaitMs);
  for (const auto& [name, ms] : stepMaxMs)
    std::printf("step_max_ms.%s: %lld\n", name.c_str(), static_cast<long long>(ms));
  std::printf("rss_kb_warm: %ld\nrss_kb_end: %ld\n", rssWarm, rssEnd);
  return hangs.load() == 0 ? 0 : 3;
}

}  // namespace
}  // namespace grendalux

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int seconds = 600, cycleMs = 3000, serialPeriodMs = 320;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = v;
    else if (std::strcmp(argv[i], "--cycle-ms") == 0)
      cycleMs = v;
    else if (std::strcmp(argv[i], "--serial-period-ms") == 0)
      serialPeriodMs = v;
  }
  if (seconds <= 0 || cycleMs <= 0 || serialPeriodMs <= 0) {
    std::fprintf(stderr, "usage: soak [--seconds N] [--cycle-ms M] [--serial-period-ms P]\n");
    return 2;
  }
  return grendalux::Run(seconds, cycleMs, serialPeriodMs);
}
