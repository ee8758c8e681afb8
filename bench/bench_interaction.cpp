// What the user waits for while working a graph of 10 data sets x 1,000,000 points:
// one tracking-cursor move (pointer event, cursor found, overlay redrawn and painted) and
// one wheel-zoom step (ranges changed, whole plot redrawn and painted).
//
//   build/bench/bench_interaction

#include "NoisyGraph.h"
#include "graph/PESGraph.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using grendalux::PESGraph;

constexpr int kDataSets = 10;
constexpr int kPoints = 1000000;

std::unique_ptr<PESGraph> MakeGraph() {
  auto g = grendalux::bench::NoisyGraph(kDataSets, kPoints, 0.3f);
  g->SetAllowZooming(grendalux::sgHorzPlusVertZooming);
  g->Options().ScrollingHorzZoom = g->Options().ScrollingVertZoom = true;
  g->show();
  g->Redraw();
  g->replot(QCustomPlot::rpImmediateRefresh);  // first draw builds the min/max pyramids
  return g;
}

void BM_TrackingCursorMove(benchmark::State& state) {
  auto g = MakeGraph();
  g->SetCursorMode(grendalux::sgCrossHair);
  g->SetMouseCursorControl(true);
  const QRect r = g->PlotRect();
  int i = 0;
  for (auto _ : state) {
    // Across the plot in 97-pixel strides, at several heights.
    const QPointF at(r.left() + 1 + (i * 97) % (r.width() - 2),
                     r.top() + 1 + (i * 31) % (r.height() - 2));
    QMouseEvent move(QEvent::MouseMove, at, g->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(g.get(), &move);
    g->repaint();
    ++i;
  }
  state.counters["cursor_point"] = g->CursorPoint();
}
BENCHMARK(BM_TrackingCursorMove)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_WheelZoomStep(benchmark::State& state) {
  auto g = MakeGraph();
  const QRect r = g->PlotRect();
  const QPointF at(r.left() + r.width() * 0.4, r.top() + r.height() * 0.3);
  int i = 0;
  for (auto _ : state) {
    // In, in, out, out: every step redraws a different range.
    const int delta = (i % 4) < 2 ? 120 : -120;
    QWheelEvent wheel(at, g->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.get(), &wheel);
    g->replot(QCustomPlot::rpImmediateRefresh);
    ++i;
  }
}
BENCHMARK(BM_WheelZoomStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
