// PESGraph: its picture, whole or in part. Live points draw only the new stretch of each
// curve onto the curves' own layer, at most once per display frame, while the axes stay
// put; a hidden control defers its drawing until it is shown.

#include "graph/PESGraph.h"

#include "graph/PESGraphItems.h"

#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace grendalux {

// --- set-up --------------------------------------------------------------------------

void PESGraph::SetUpIncrementalDrawing() {
  // The curves get a picture of their own, so new live points redraw them without the axes,
  // grid, legend and titles.
  if (QCPLayer* l = layer(QStringLiteral("main"))) l->setMode(QCPLayer::lmBuffered);
  FCurveRedraw = new QTimer(this);
  FCurveRedraw->setSingleShot(true);
  connect(this, &QCustomPlot::beforeReplot, this, [this] {
    FDrawnX = xAxis->range();
    FDrawnY.clear();
    for (const TAxisScale& a : FAxes) FDrawnY.push_back(a.Axis->range());
    // The paint buffers may be made anew: the curves name theirs when they draw into it.
    ForgetCurveTails();
    FDrawingOnScreen = true;
    MakeScattersSideBySide();
  });
  connect(this, &QCustomPlot::afterReplot, this, [this] { FDrawingOnScreen = false; });
  connect(FCurveRedraw, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;  // a page shown later is drawn whole
    if (!DrawCurveTails()) RedrawCurveLayer();
    FLastCurveDraw.start();
  });
}

// --- the picture ---------------------------------------------------------------------

void PESGraph::ResetImage() { replot(rpQueuedRefresh); }

void PESGraph::PartialResetImage(int, int) {
  ApplyRanges();
  // Curves drawn alone must match the axes' picture; otherwise everything is drawn.
  bool moved = xAxis->range() != FDrawnX || FAxes.size() != FDrawnY.size();
  for (std::size_t i = 0; !moved && i < FAxes.size(); ++i) {
    moved = FAxes[i].Axis->range() != FDrawnY[i];
  }
  if (moved) {
    replot(rpQueuedReplot);
    return;
  }
  if (FCurveRedraw->isActive()) return;
  const QScreen* s = screen();
  const double hz = s && s->refreshRate() > 1 ? s->refreshRate() : 60.0;
  const auto frameMs = static_cast<qint64>(std::ceil(1000.0 / hz));
  // The first point after a quiet frame is drawn at once, so its repaint joins that of the
  // displays and panels that show the same reading; the points of a burst wait for the
  // next frame.
  const qint64 sinceLast = FLastCurveDraw.isValid() ? FLastCurveDraw.elapsed() : frameMs;
  if (sinceLast >= frameMs && isVisible() && DrawCurveTails()) {
    FLastCurveDraw.start();
    return;
  }
  FCurveRedraw->start(static_cast<int>(std::max<qint64>(1, frameMs - sinceLast)));
}

void PESGraph::RedrawCurveLayer() {
  QCPLayer* l = layer(QStringLiteral("main"));
  if (!l) return;
  ForgetCurveTails();
  FDrawingOnScreen = true;
  l->replot();
  FDrawingOnScreen = false;
}

void PESGraph::MakeScattersSideBySide() {
  if (!FScattersSideBySide) return;
  std::vector<std::pair<TPESCurve*, TPESCurve::TScatterPlan>> jobs;
  std::size_t points = 0;
  for (const auto& s : FSubsets) {
    if (!s->Curve) continue;
    if (const auto plan = s->Curve->PlanScatter()) {
      jobs.emplace_back(s->Curve, *plan);
      points += static_cast<std::size_t>(plan->Data->Used());
    }
  }
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Below this the threads cost more than they save; draw makes each one as it comes.
  constexpr std::size_t kSideBySidePoints = 200'000;
  if (jobs.size() < 2 || cores < 2 || points < kSideBySidePoints) return;
  std::atomic<std::size_t> next{0};
  const auto work = [&jobs, &next] {
    for (std::size_t k = next++; k < jobs.size(); k = next++)
      jobs[k].first->MakeScatter(jobs[k].second);
  };
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < std::min(cores, jobs.size()); ++i) helpers.emplace_back(work);
  work();
}

void PESGraph::ForgetCurveTails() {
  FCurveDevice = nullptr;
  for (const auto& s : FSubsets) {
    if (s->Curve) s->Curve->ForgetTail();
  }
}

bool PESGraph::DrawCurveTails() {
  if (!FCurveDevice || hasInvalidatedPaintBuffers() || viewport() != rect()) return false;
  QCPLayer* l = layer(QStringLiteral("main"));
  if (!l) return false;
  std::vector<TPESCurve*> curves;
  QRectF dirty;
  for (QCPLayerable* child : l->children()) {
    auto* curve = dynamic_cast<TPESCurve*>(child);
    // Only curves are redrawn below; anything else on their layer that draws needs the whole
    // draw (a plain layout grid, such as the one holding the legend, draws nothing).
    if (!curve) {
      if (child->realVisibility() && child->metaObject() != &QCPLayoutGrid::staticMetaObject)
        return false;
      continue;
    }
    if (!curve->realVisibility()) continue;
    if (!curve->AddTail(dirty)) return false;
    curves.push_back(curve);
  }
  // The stripe the new points touch is drawn anew, every curve in it as a whole draw would
  // draw it, so the joins between stretches look like the rest of the line. (The layer clips
  // its curves to the plot, one pixel up, when it draws them whole.)
  const QRect stripe = axisRect()->rect().translated(0, -1) & dirty.toAlignedRect();
  if (stripe.isEmpty()) return true;
  {
    QCPPainter painter(FCurveDevice);
    if (!painter.isActive()) return false;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(stripe, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(stripe);
    for (TPESCurve* curve : curves) curve->DrawColumns(&painter, stripe.left(), stripe.right());
  }
  update(stripe);
  return true;
}

// --- events --------------------------------------------------------------------------

void PESGraph::paintEvent(QPaintEvent* event) {
  FPainting = true;
  QCustomPlot::paintEvent(event);
  FPainting = false;
}

void PESGraph::resizeEvent(QResizeEvent* event) {
  // The graphs of the hidden pages are resized with the window too; drawing each of them
  // at every resize would cost start-up and resizing time for nothing.
  if (!isVisible()) {
    FResizePending = true;
    return;
  }
  ArrangeLegend();
  QCustomPlot::resizeEvent(event);
  UpdateScrollBars();
}

void PESGraph::showEvent(QShowEvent* event) {
  QCustomPlot::showEvent(event);
  if (!FResizePending) return;
  FResizePending = false;
  ArrangeLegend();
  setViewport(rect());
  replot(rpQueuedRefresh);
  UpdateScrollBars();
}

}  // namespace grendalux
