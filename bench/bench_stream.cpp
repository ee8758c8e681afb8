// `grendalux-cli record --stream`: what a sample costs on its way out as a line.
//   BM_StreamLine/F         one Pro sample formatted as format F and written to /dev/null
//   BM_ReadingToLine        p50_us, p99_us, max_us: from a reading handed to the recording
//                           session (as the link's readings event hands it, the journal
//                           on) to its line read at the far end of a pipe by another thread
// The link's own share, from the meter's frame to the readings event, is bench_usb_link's
// BM_StreamFrameToReadings; a line leaves within the sum of the two.
#include "publish/ReadingStream.h"
#include "record/RecordingSession.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace grendalux {
namespace {

using TClock = std::chrono::steady_clock;

TSample ProSample(int i) {
  TSample s{};
  s.Volts = 11.336f + 0.001f * static_cast<float>(i % 7);
  s.Amps = 6.79f + 0.01f * static_cast<float>(i % 5);
  s.AmpHours = 0.001f * static_cast<float>(i);
  s.Watts = 77.0f;
  s.WattHours = 0.01f * static_cast<float>(i);
  s.RPM = 5391.0f + static_cast<float>(i % 11);
  s.Temp1 = 25.1f;
  s.Temp2 = 25.3f;
  s.Thrust = 503.7f;
  s.Time = static_cast<std::uint32_t>(229 * i);
  return s;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

void BM_StreamLine(benchmark::State& state) {
  const auto format = static_cast<publish::TStreamFormat>(state.range(0));
  const publish::TReadingLines lines(format, {"pro", "QPRO0001", true});
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const std::int64_t utc = 1797446401123;
  int i = 0;
  for (auto _ : state) {
    const std::string line = lines.Line(ProSample(i), utc + std::int64_t{229} * i);
    if (!publish::WriteLine(fd, line)) state.SkipWithError("write failed");
    ++i;
  }
  ::close(fd);
  state.SetLabel(format == publish::TStreamFormat::Jsonl ? "jsonl"
                 : format == publish::TStreamFormat::Csv ? "csv"
                                                         : "influx");
}
BENCHMARK(BM_StreamLine)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_ReadingToLine(benchmark::State& state) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  std::atomic<int> received{0};
  std::atomic<std::int64_t> receivedAt{0};
  // The reader: a consumer blocked in read(2), as a script or a collector is.
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n <= 0) return;
      receivedAt.store(TClock::now().time_since_epoch().count());
      received.fetch_add(static_cast<int>(std::count(buf, buf + n, '\n')));
    }
  });
  std::vector<double> latencies;
  {
    QTemporaryDir journals;
    TRecordingSession session;
    session.SetJournalFolder(journals.path());
    const publish::TReadingLines lines(publish::TStreamFormat::Jsonl, {"pro", "QPRO0001", true});
    session.OnSampleRecorded = [&](const TSample& sample) {
      publish::WriteLine(pipeFds[1], lines.Line(sample, 1797446401123 + sample.Time));
    };
    const std::unique_ptr<TDataSet> recording = session.Start(ckProMeter);
    int i = 0;
    for (auto _ : state) {
      const int before = received.load();
      const auto handed = TClock::now();
      session.HandleReading(ProSample(i++));
      while (received.load() == before) std::this_thread::yield();
      const auto at = TClock::time_point(TClock::duration(receivedAt.load()));
      const double seconds = std::chrono::duration<double>(at - handed).count();
      latencies.push_back(seconds * 1e6);
      state.SetIterationTime(seconds);
    }
    session.Stop();
    session.FinishJournal(recording.get());
  }
  ::close(pipeFds[1]);
  reader.join();
  ::close(pipeFds[0]);
  state.counters["p50_us"] = Percentile(latencies, 0.50);
  state.counters["p99_us"] = Percentile(latencies, 0.99);
  state.counters["max_us"] = Percentile(latencies, 1.0);
}
BENCHMARK(BM_ReadingToLine)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grendalux

BENCHMARK_MAIN();
