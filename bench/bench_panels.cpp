// The live displays: formatting a reading onto the nine real-time displays and the
// eighteen minimum/maximum displays, and painting one display.

#include "app/LedMatrix.h"
#include "app/MainWindow.h"
#include "app/SerialDevices.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace grendalux;

// Times the display path in separate parts: a whole reading handed to the main window, the minimum
// and maximum values alone, and one TVrMatrix rendered into an image. The first two each build
// their own main window on services that answer at once with cancel, no file or no port. Their
// loops run no event loop, so queued repaints stay out of the figures.
class TNoMessages : public IMessageService {
 public:
  TMsgResult Show(const TMessage&) override { return TMsgResult::Cancel; }
};
class TNoFiles : public IFileDialogService {
 public:
  std::optional<QString> GetOpenFileName(const TFileDialogRequest&) override { return {}; }
  std::optional<QString> GetSaveFileName(const TFileDialogRequest&) override { return {}; }
};
class TNoPorts : public ISerialDeviceSource {
 public:
  QStringList Devices() override { return {}; }
  TPortProbe Probe(const QString&) override { return TPortProbe::ppAbsent; }
};

// W is declared last and so destroyed first, while the services its options point to still exist.
// The settings and data paths lie in Dir, which is removed at the end.
struct TWindow {
  QTemporaryDir Dir;
  TNoMessages Messages;
  TNoFiles Files;
  TNoPorts Ports;
  std::unique_ptr<TfrmMain> W;
  TWindow() {
    TMainWindowOptions o;
    o.Messages = &Messages;
    o.FileDialogs = &Files;
    o.SerialDevices = &Ports;
    o.SettingsFile = Dir.filePath(QStringLiteral("g.conf"));
    o.DataFolder = Dir.filePath(QStringLiteral("data"));
    W = std::make_unique<TfrmMain>(o);
  }
};

void BM_UpdateRTPanel(benchmark::State& state) {
  TWindow win;
  TSample s{};
  // Rises by 0.001 per iteration so that successive readings differ: after 1,000 of them Volts has
  // gone from 12 to about 13 and Watts from 480 to about 520.
  float v = 12.0f;
  for (auto _ : state) {
    s.Volts = v;
    s.Amps = v * 3.1f;
    s.Watts = v * 40.0f;
    s.Temp1 = v * 2.0f;
    win.W->HandleReading(s);  // the live panel; no recording runs
    v += 0.001f;
  }
}
BENCHMARK(BM_UpdateRTPanel);

void BM_UpdateMinMax(benchmark::State& state) {
  TWindow win;
  float v = 1.0f;
  for (auto _ : state) {
    // The first nine arguments get v and the last nine v + 1, so the two groups stay one apart.
    win.W->UpdateMinMax(v, v, v, v, v, v, v, v, v, v + 1, v + 1, v + 1, v + 1, v + 1, v + 1, v + 1,
                        v + 1, v + 1);
    v += 0.001f;
  }
}
BENCHMARK(BM_UpdateMinMax);

void BM_PaintDisplay(benchmark::State& state) {
  const qreal dpr = static_cast<qreal>(state.range(0));
  TVrMatrix m;
  m.resize(138, 32);
  m.SetText(QStringLiteral("12.346V"));
  // Sized in device pixels: 138 x 32 at ratio 1, 276 x 64 at ratio 2. Setting the ratio on the
  // image makes the widget fill it; otherwise it would cover only a quarter at ratio 2.
  QImage img(QSize(static_cast<int>(138 * dpr), static_cast<int>(32 * dpr)),
             QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  for (auto _ : state) {
    m.render(&img);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_PaintDisplay)->Arg(1)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
