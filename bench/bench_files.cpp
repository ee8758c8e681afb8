// Data file read, write and text export of a 1,000,000-sample data set, each beside a
// raw sequential read or write of the same number of bytes.

#include "LongRun.h"
#include "files/DataFile.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <memory>

namespace {

using namespace grendalux;

// Each benchmark works on one shared TWorld, which fills a data set in memory, writes it once as a
// data file and once as text, and keeps both file sizes. The pairs then time either the
// TFileRoutines call or bare system calls moving that many bytes, so their byte rates can be set
// side by side. Outputs go to the world's temporary folder under names of their own, which leaves
// the file that the read benchmarks use untouched.
constexpr std::size_t kSamples = 1'000'000;

// Prints messages and answers Ok at once, so no dialog can hold up a timed loop.
class TQuiet : public IMessageService {
 public:
  TMsgResult Show(const TMessage& m) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(m.Caption), qPrintable(m.Text));
    return TMsgResult::Ok;
  }
};

// Members are built in the order declared: messages must precede files, which is constructed from
// it. dir comes first and so is destroyed last, taking the written files with it.
struct TWorld {
  QTemporaryDir dir;
  TQuiet messages;
  TFileRoutines files{messages};
  TDataSet data;
  QString dataFile;
  std::size_t dataBytes = 0;
  std::size_t textBytes = 0;

  TWorld() {
    data.SetName(QStringLiteral("Long run"));
    for (std::size_t i = 0; i < kSamples; ++i) {
      const TSample s = grendalux::bench::LongRunSample(i);
      (void)data.AppendSample(s);
    }
    dataFile = dir.filePath(QStringLiteral("long.qmd"));
    // Without this file the read benchmarks have no input and dataBytes no meaning, so the run
    // ends here.
    if (files.WriteDataFile(data, dataFile) != frDone) std::abort();
    dataBytes = static_cast<std::size_t>(QFile(dataFile).size());
    const QString text = dir.filePath(QStringLiteral("long.txt"));
    // This export serves to learn the text size, which both text benchmarks use for their rates.
    files.WriteTextFile(data, text, '\t');
    textBytes = static_cast<std::size_t>(QFile(text).size());
  }
};

TWorld& World() {
  // Built on the first call, by whichever benchmark runs first. Callers fetch it before their
  // loops, so this long set-up is not timed.
  static TWorld w;
  return w;
}

void BM_ReadDataFile(benchmark::State& state) {
  TWorld& w = World();
  for (auto _ : state) {
    // A new data set per iteration makes each read start empty; its allocation and release are
    // part of the time.
    TDataSet ds;
    if (w.files.ReadDataFile(w.dataFile, ds) != frDone) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ds.Samples.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.dataBytes));
}

// Reads the whole data file into buf with plain read calls.
void RawReadInto(const QByteArray& path, char* buf, std::size_t size) {
  const int fd = ::open(path.constData(), O_RDONLY);
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the loop goes on from where it stopped: of 100
  // bytes, a first read of 60 leaves 40 to fetch at buf + 60. End of file (0) or an error (-1)
  // ends it.
  while (got < size) {
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buf);
}

// The same bytes read sequentially into freshly allocated memory, as the reader must.
void BM_RawRead(benchmark::State& state) {
  TWorld& w = World();
  const QByteArray path = QFile::encodeName(w.dataFile);
  for (auto _ : state) {
    // No parentheses after the array, so the memory is not zeroed first; that pass would be timed
    // too.
    std::unique_ptr<char[]> buf(new char[w.dataBytes]);
    RawReadInto(path, buf.get(), w.dataBytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.dataBytes));
}

// The same bytes into one buffer allocated once: the cost of the read calls alone.
void BM_RawReadReusedBuffer(benchmark::State& state) {
  TWorld& w = World();
  const QByteArray path = QFile::encodeName(w.dataFile);
  // The trailing () zeroes the buffer, touching its memory before timing starts.
  std::unique_ptr<char[]> buf(new char[w.dataBytes]());
  for (auto _ : state) RawReadInto(path, buf.get(), w.dataBytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.dataBytes));
}

void BM_WriteDataFile(benchmark::State& state) {
  TWorld& w = World();
  const QString out = w.dir.filePath(QStringLiteral("out.qmd"));
  for (auto _ : state) {
    if (w.files.WriteDataFile(w.data, out) != frDone) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.dataBytes));
}

// The same number of bytes written sequentially and flushed to disk, as the writer does.
void BM_RawWrite(benchmark::State& state) {
  TWorld& w = World();
  const QByteArray path = QFile::encodeName(w.dir.filePath(QStringLiteral("raw.bin")));
  std::unique_ptr<char[]> buf(new char[w.dataBytes]());
  for (auto _ : state) {
    // O_TRUNC empties the file, so each iteration grows it from nothing again.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < w.dataBytes) {
      // Pieces of at most 1 MiB: 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848 if
      // each write is complete. A short write just moves done by less.
      const ssize_t n =
          ::write(fd, buf.get() + done, std::min<std::size_t>(w.dataBytes - done, 1 << 20));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.dataBytes));
}

void BM_TextExport(benchmark::State& state) {
  TWorld& w = World();
  const QString out = w.dir.filePath(QStringLiteral("out.txt"));
  for (auto _ : state) w.files.WriteTextFile(w.data, out, '\t');
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.textBytes));
}

// The same number of text bytes written sequentially, without formatting.
void BM_RawTextWrite(benchmark::State& state) {
  TWorld& w = World();
  const QByteArray path = QFile::encodeName(w.dir.filePath(QStringLiteral("raw.txt")));
  // One piece is enough, as each write below starts again at the buffer's beginning. The cap of 1
  // << 20 there must not exceed this size.
  std::unique_ptr<char[]> buf(new char[1 << 20]());
  for (auto _ : state) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < w.textBytes) {
      const ssize_t n = ::write(fd, buf.get(), std::min<std::size_t>(w.textBytes - done, 1 << 20));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.textBytes));
}

// Real time, because processor time would leave out the waits for the disk and overstate the byte
// rates.
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawReadReusedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawTextWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
