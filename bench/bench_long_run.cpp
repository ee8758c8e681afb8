// A day of samples through the window: the simulated Pro meter, played faster than life on a
// pseudo-terminal, streams into the main window (offscreen, shown, with its crash journal)
// until SAMPLES samples are recorded (GRENDALUX_LONG_RUN_SAMPLES, default 1,000,000). Then the
// recording is stopped, saved and exported as text through the window's own actions.
//
// Counters:
//   bytes_per_sample    resident memory grown from the empty window, per recorded sample
//   stall_ms, stall_at  the event loop's largest gap beyond its 10 ms heartbeat while recording,
//                       and the number of samples recorded when it happened
//   gui_us_first/last   GUI-thread processor time per sample over the first and the last 10 %
//   cpu_us_first/last   the whole process's (link threads and the simulator included)
//   save_s, export_s    saving the recording as a data file, and exporting it as text

#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/SaveAsTextDialog.h"
#include "app/SerialDevices.h"
#include "model/DataSet.h"
#include "sim/SimMeterIIPty.h"
#include "usb/FtLayer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>

namespace {

using namespace grendalux;

class TNoMessages : public IMessageService {
 public:
  TMsgResult Show(const TMessage& m) override {
    std::fprintf(stderr, "message: %s: %s\n", qPrintable(m.Caption), qPrintable(m.Text));
    return TMsgResult::Yes;
  }
};
class TAnsweredFiles : public IFileDialogService {
 public:
  std::optional<QString> GetOpenFileName(const TFileDialogRequest&) override { return {}; }
  std::optional<QString> GetSaveFileName(const TFileDialogRequest&) override {
    if (Answers.empty()) return {};
    QString a = Answers.front();
    Answers.pop_front();
    return a;
  }
  std::deque<QString> Answers;
};
class TNoPorts : public ISerialDeviceSource {
 public:
  QStringList Devices() override { return {}; }
  TPortProbe Probe(const QString&) override { return TPortProbe::ppAbsent; }
};

double ResidentBytes() {
  long pages = 0;
  long resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double ThreadCpuS() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ProcessCpuS() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs the event loop, as the program does, until done() or the time-out. The check is a timer
// of its own so that the loop sleeps between events: spinning it would add its own cost to
// every figure.
template <typename Pred>
bool RunUntil(Pred done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  check.start(20);
  loop.exec();
  return done();
}

void BM_DayOfSamplesThroughTheWindow(benchmark::State& state) {
  const char* env = std::getenv("GRENDALUX_LONG_RUN_SAMPLES");
  const int samples = env ? std::max(1000, std::atoi(env)) : 1000000;
  for (auto _ : state) {
    QTemporaryDir dir;
    usb::FT_SetSysfsRoot("/nonexistent-sysfs");
    sim::TSimMeterIIPty meter(sim::TSimMeterII::TFraming::Pro, 1);
    meter.SetFramesPerPeriod(4);  // 4,000 samples a second
    if (!meter.Start()) {
      state.SkipWithError("the simulated meter did not start");
      return;
    }
    qputenv("GRENDALUX_USB_DEVICES", meter.DeviceEntry().toLocal8Bit());

    TNoMessages messages;
    TAnsweredFiles files;
    TNoPorts ports;
    TMainWindowOptions o;
    o.Messages = &messages;
    o.FileDialogs = &files;
    o.SerialDevices = &ports;
    o.SettingsFile = dir.filePath(QStringLiteral("g.conf"));
    o.DataFolder = dir.filePath(QStringLiteral("data/"));
    o.JournalFolder = dir.filePath(QStringLiteral("state"));
    o.ExecDialog = [&](QDialog& d) {
      auto* text = qobject_cast<TfrmSaveAsText*>(&d);
      if (!text) return int(QDialog::Rejected);
      text->FormShow();
      files.Answers.push_back(dir.filePath(QStringLiteral("run")));
      text->btnSaveAsClick();
      text->accept();
      return text->result();
    };
    auto w = std::make_unique<TfrmMain>(o);
    w->resize(1280, 900);
    w->show();
    RunUntil([] { return false; }, 1000);  // settled
    const double emptyRss = ResidentBytes();

    w->findChild<QAction*>(QStringLiteral("TolvandrimeterPRO1"))->trigger();
    w->findChild<QAction*>(QStringLiteral("btnConnect"))->trigger();
    QAction* start = w->findChild<QAction*>(QStringLiteral("btnStartRecord"));
    if (!RunUntil([&] { return meter.Streaming() && start->isEnabled(); }, 20000)) {
      state.SkipWithError("the window did not start the meter's stream");
      return;
    }
    auto* list = w->findChild<TDataSetList*>(QStringLiteral("lbDataSets"));
    start->trigger();
    const TDataSet* ds = list->count() == 1 ? list->DataSet(0) : nullptr;
    if (!ds) {
      state.SkipWithError("no recording started");
      return;
    }

    // The heartbeat: the largest gap between its ticks is the longest the window froze.
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    qint64 worstGap = 0;
    int worstAt = 0;  // the recording's size when the window froze longest
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      if (now - lastBeat > worstGap) {
        worstGap = now - lastBeat;
        worstAt = ds->Rec.PointCount;
      }
      lastBeat = now;
    });
    lastBeat = clock.elapsed();
    beat.start(10);

    const int tenth = samples / 10;
    double gui[4] = {};
    double cpu[4] = {};
    const int marks[4] = {0, tenth, samples - tenth, samples};
    for (int m = 0; m < 4; ++m) {
      if (!RunUntil([&] { return ds->Rec.PointCount >= marks[m]; }, 3600000)) {
        state.SkipWithError("the recording stopped growing");
        return;
      }
      gui[m] = ThreadCpuS();
      cpu[m] = ProcessCpuS();
    }
    beat.stop();
    const double rss = ResidentBytes();
    const int recorded = ds->Rec.PointCount;

    w->findChild<QAction*>(QStringLiteral("btnStopRecord"))->trigger();
    w->findChild<QAction*>(QStringLiteral("btnConnect"))->trigger();  // disconnects
    RunUntil([] { return false; }, 500);
    meter.Stop();

    list->setCurrentRow(0);
    files.Answers.push_back(dir.filePath(QStringLiteral("run.qmd")));
    QElapsedTimer t;
    t.start();
    w->findChild<QAction*>(QStringLiteral("btnSave"))->trigger();
    const double saveS = static_cast<double>(t.nsecsElapsed()) * 1e-9;
    t.restart();
    w->findChild<QAction*>(QStringLiteral("SaveAsText1"))->trigger();
    const double exportS = static_cast<double>(t.nsecsElapsed()) * 1e-9;
    if (!QFile::exists(dir.filePath(QStringLiteral("run.qmd"))) ||
        QDir(dir.path()).entryList({QStringLiteral("run.*")}).size() < 2)
      state.SkipWithError("the recording was not saved and exported");

    const double n = tenth;
    state.counters["samples"] = recorded;
    state.counters["bytes_per_sample"] = (rss - emptyRss) / recorded;
    state.counters["stall_ms"] = static_cast<double>(worstGap - 10);
    state.counters["stall_at"] = worstAt;
    state.counters["gui_us_first"] = (gui[1] - gui[0]) / n * 1e6;
    state.counters["gui_us_last"] = (gui[3] - gui[2]) / n * 1e6;
    state.counters["cpu_us_first"] = (cpu[1] - cpu[0]) / n * 1e6;
    state.counters["cpu_us_last"] = (cpu[3] - cpu[2]) / n * 1e6;
    state.counters["save_s"] = saveS;
    state.counters["export_s"] = exportS;
    w.reset();
  }
}
BENCHMARK(BM_DayOfSamplesThroughTheWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
