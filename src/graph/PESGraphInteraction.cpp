// PESGraph: what the pointer and the keys do: the cross-hair cursor, hot spots, zooming by
// rubber band, wheel and scroll bars, and the context menu.

#include "graph/PESGraph.h"

#include "graph/PESGraphItems.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace grendalux {
namespace {

// Pixels a pressed pointer may stray and still count as a click. The rubber band measures right
// plus down: 2 and 2 make 4 and stay a click, 3 and 2 start a band. Marking a time range measures
// sideways only.
constexpr int kDragThreshold = 4;
// Pixels either side of a range edge where a press takes the edge.
constexpr int kRangeEdgeReach = 4;
// Scroll bar positions per whole range.
constexpr int kScrollSteps = 10000;

// The range moved inside `home` where it fits; `home` itself when it is as large.
QCPRange ClampInto(QCPRange r, const QCPRange& home) {
  // This comes first so that below r is smaller than home, and pushing it off one edge cannot push
  // it over the other. With home 0..100, -10..30 becomes 0..40 and 80..120 becomes 60..100.
  if (r.size() >= home.size()) return home;
  if (r.lower < home.lower) r = QCPRange(home.lower, home.lower + r.size());
  if (r.upper > home.upper) r = QCPRange(home.upper - r.size(), home.upper);
  return r;
}

}  // namespace

// --- cursor --------------------------------------------------------------------------

void PESGraph::SetCursorMode(TCursorMode mode) {
  FCursorMode = mode;
  // The first switch to the cross-hair puts the cursor on the first point of the first subset. The
  // fields are set directly, so neither a redraw nor CursorMoved follows from here.
  if (mode == sgCrossHair && FCursorSubset < 0 && Subsets() > 0) {
    FCursorSubset = 0;
    FCursorPoint = 0;
  }
}

// Pointer and arrow keys both move the cursor through here. A point outside the data is ignored,
// and so is the point already held, so CursorMoved means a real change. The fields are set before
// the redraw and the signal, so both see the new place.
void PESGraph::MoveCursorTo(int subset, int point) {
  const TCurveData* d = SubsetData(subset);
  if (!d || point < 0 || point >= d->Used()) return;
  if (subset == FCursorSubset && point == FCursorPoint) return;
  FCursorSubset = subset;
  FCursorPoint = point;
  if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  emit CursorMoved();
}

// Takes the point nearest in X from each curve sorted by X, then the curve whose point is nearest
// on screen. Unsorted curves are skipped because the binary search needs order.
void PESGraph::TrackCursorTo(const QPoint& pos) {
  if (!PlotRect().contains(pos)) return;
  // The curve nearest to the pointer at the pointer's time.
  double key = xAxis->pixelToCoord(pos.x());
  int bestSubset = -1, bestPoint = -1;
  double bestDist = std::numeric_limits<double>::infinity();
  for (int s = 0; s < Subsets(); ++s) {
    const TCurveData& d = FSubsets[static_cast<std::size_t>(s)]->Data;
    if (d.Used() == 0 || !d.IsSortedByX()) continue;
    int p = d.LowerBound(key);
    // The search gives the first point at or after the key, so the one before it may be nearer.
    // With points at 10 and 20, key 14 steps back to 10 (4 against 6), while 15 stays at 20. A key
    // past the last point steps back onto it.
    if (p >= d.Used() || (p > 0 && key - d.X(p - 1) < d.X(p) - key)) --p;
    p = std::clamp(p, 0, d.Used() - 1);
    QCPAxis* vy = FAxes[static_cast<std::size_t>(AxisOfSubset(s))].Axis;
    // Measured in pixels, since the curves may hang on Y axes of different units. A NaN value
    // gives a NaN distance, which fails the test below, so that curve is passed over.
    const double dist = std::abs(vy->coordToPixel(d.Y(p)) - pos.y()) +
                        std::abs(xAxis->coordToPixel(d.X(p)) - pos.x());
    if (dist < bestDist) {
      bestDist = dist;
      bestSubset = s;
      bestPoint = p;
    }
  }
  if (bestSubset >= 0) MoveCursorTo(bestSubset, bestPoint);
}

// --- time range ----------------------------------------------------------------------

void PESGraph::SetTimeRange(double from, double to) {
  // Stores the range with its ends in order, whichever way round they came. No signal is sent from
  // here: MoveRangeDrag sends TimeRangeChanged itself, so a range set by a direct call stays
  // silent.
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  FRange = {true, std::min(from, to), std::max(from, to)};
  if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  update();
}

void PESGraph::ClearTimeRange() {
  if (!FRange.On) return;
  FRange.On = false;
  // Ends a drag under way too; otherwise the next mouse move would go to MoveRangeDrag and switch
  // the range on again.
  FRangeDrag = TRangeDrag::None;
  if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  update();
}

PESGraph::TRangeDrag PESGraph::RangeEdgeAt(int px) const {
  if (!FRange.On) return TRangeDrag::None;
  const double from = xAxis->coordToPixel(FRange.From);
  const double to = xAxis->coordToPixel(FRange.To);
  // The nearer edge wins when both are in reach (a narrow range).
  const double dFrom = std::abs(px - from), dTo = std::abs(px - to);
  if (std::min(dFrom, dTo) > kRangeEdgeReach) return TRangeDrag::None;
  // A tie goes to From. With edges at pixels 100 and 106, a press at 103 takes From and one at 104
  // takes To.
  return dTo < dFrom ? TRangeDrag::To : TRangeDrag::From;
}

// Decides what a left press does to the range and returns false when the press is free for other
// uses. An edge in reach comes first, even with Shift held; then a new marking; then moving the
// whole range from a press inside it.
bool PESGraph::StartRangeDrag(const QMouseEvent& event) {
  const QPoint pos = event.pos();
  if (!FAllowTimeRange || event.button() != Qt::LeftButton || !PlotRect().contains(pos))
    return false;
  const double at = xAxis->pixelToCoord(pos.x());
  FRangeDrag = RangeEdgeAt(pos.x());
  if (FRangeDrag == TRangeDrag::None) {
    if ((event.modifiers() & Qt::ShiftModifier) || FRangeMarking) {
      FRangeDrag = TRangeDrag::Mark;
      FRangeAnchor = at;
    } else if (FRange.On && at > FRange.From && at < FRange.To) {
      FRangeDrag = TRangeDrag::Move;
      // The anchor means something else here: for Mark it is the X value pressed, for Move the
      // distance from the range's start. Pressing at 13 in 10..20 keeps 3, so a pointer at 15
      // gives 12..22 and the range does not jump to the pointer.
      FRangeAnchor = at - FRange.From;
    }
  }
  return FRangeDrag != TRangeDrag::None;
}

// Works out both ends anew from the pointer on each move, then stores them through SetTimeRange
// before telling listeners.
void PESGraph::MoveRangeDrag(int px) {
  const double at = xAxis->pixelToCoord(px);
  double from = FRange.From, to = FRange.To;
  switch (FRangeDrag) {
    case TRangeDrag::Mark:
      // A marking begins once the pointer has left its starting pixels.
      if (std::abs(px - xAxis->coordToPixel(FRangeAnchor)) <= kDragThreshold && !FRange.On) return;
      from = FRangeAnchor;
      to = at;
      break;
    case TRangeDrag::From:
      from = at;
      break;
    case TRangeDrag::To:
      to = at;
      break;
    case TRangeDrag::Move:
      from = at - FRangeAnchor;
      to = from + (FRange.To - FRange.From);
      break;
    case TRangeDrag::None:
      return;
  }
  // An edge dragged past the other becomes the other.
  if (from > to) {
    std::swap(from, to);
    // The drag changes its edge along with the swap. Dragging From of 10..20 to 25 gives 20..25
    // with To now held, so a move to 26 gives 20..26. Still holding From, it would give 25..26 and
    // lose the fixed end at 20. Mark needs no change, as it starts from its anchor each time.
    if (FRangeDrag == TRangeDrag::From || FRangeDrag == TRangeDrag::To)
      FRangeDrag = FRangeDrag == TRangeDrag::From ? TRangeDrag::To : TRangeDrag::From;
  }
  SetTimeRange(from, to);
  emit TimeRangeChanged(FRange.From, FRange.To);
}

// --- geometry ------------------------------------------------------------------------

QRect PESGraph::PlotRect() const {
  // A plot whose left is 10 and width 100 has its last pixel at 109; the result reaches 110, so a
  // press right on the far edge still counts as inside.
  const QRect r = axisRect()->rect();
  // QRect's right and bottom are the last pixels inside; the plot's edges lie one further.
  return QRect(QPoint(r.left(), r.top()), QPoint(r.right() + 1, r.bottom() + 1));
}

// An axis index out of range returns false and leaves x and y as they were.
bool PESGraph::PixelToGraph(int axis, int px, int py, double& x, double& y) const {
  if (axis < 0 || axis >= AxisCount()) return false;
  x = xAxis->pixelToCoord(px);
  y = FAxes[static_cast<std::size_t>(axis)].Axis->pixelToCoord(py);
  return true;
}

int PESGraph::HotSpotRadius() const {
  switch (FHotSpotSize) {
    case sgSmallHotSpots:
      return 3;
    case sgMediumHotSpots:
      return 6;
    case sgLargeHotSpots:
      return 10;
  }
  return 6;
}

// Finds the nearest point within the hot spot radius, over all subsets. Sorted curves search only
// the X band in reach, reduced scatters ask the curve, and the rest are scanned whole.
bool PESGraph::DataPointAt(const QPoint& pos, int& subset, int& point) const {
  if (!axisRect()->rect().contains(pos)) return false;
  const double r = HotSpotRadius();
  const double keyLo = xAxis->pixelToCoord(pos.x() - r), keyHi = xAxis->pixelToCoord(pos.x() + r);
  // The small extra lets a point exactly on the radius pass the strict comparison: at radius 3 its
  // squared distance 9 is below 9.000000001. The same strict test leaves a tie between curves with
  // the upper one, which is tried first.
  double best = r * r + 1e-9;
  bool found = false;
  for (int s = Subsets() - 1; s >= 0; --s) {  // the curve drawn last is on top
    const TCurveData& d = FSubsets[static_cast<std::size_t>(s)]->Data;
    if (d.Used() == 0) continue;
    QCPAxis* vy = FAxes[static_cast<std::size_t>(AxisOfSubset(s))].Axis;
    int from = 0, to = d.Used();
    if (!d.IsSortedByX() && ReduceCurves()) {
      // A scatter: only the points in the pixels within reach, as its last draw found them.
      const std::optional<bool> near =
          FSubsets[static_cast<std::size_t>(s)]->Curve->NearestDrawnPoint(
              pos, static_cast<int>(std::ceil(r)), best, point);
      // No value means the curve could not answer, and the full scan below runs instead. False
      // means nothing nearer in this curve, so the scan is skipped.
      if (near) {
        if (*near) {
          subset = s;
          found = true;
        }
        continue;
      }
    } else if (d.IsSortedByX()) {
      // On a reversed axis the left pixel has the larger X, hence the min and max. The scan then
      // covers from up to, but not including, to.
      from = d.LowerBound(std::min(keyLo, keyHi));
      to = d.UpperBound(std::max(keyLo, keyHi));
    }
    for (int p = from; p < to; ++p) {
      const double dx = xAxis->coordToPixel(d.X(p)) - pos.x();
      const double dy = vy->coordToPixel(d.Y(p)) - pos.y();
      const double dist = dx * dx + dy * dy;
      if (dist < best) {
        best = dist;
        subset = s;
        point = p;
        found = true;
      }
    }
  }
  return found;
}

// --- zoom ----------------------------------------------------------------------------

void PESGraph::ZoomToPixels(const QRect& pixels) {
  // The drag may have gone up or left and may have ended outside the plot, so the rectangle is
  // turned upright and cropped first. Under 3 pixels either way it is dropped, which keeps the new
  // range from shrinking to almost nothing.
  const QRect rect = pixels.normalized().intersected(axisRect()->rect());
  if (rect.width() < 3 || rect.height() < 3 || FZoomMode == sgNoZooming) return;
  const bool horz = FZoomMode == sgHorzZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool vert = FZoomMode == sgVertZooming || FZoomMode == sgHorzPlusVertZooming;
  FZoomX = horz ? QCPRange(xAxis->pixelToCoord(rect.left()), xAxis->pixelToCoord(rect.right()))
                : xAxis->range();
  // One range per Y axis, in the order of FAxes; the scroll bar code relies on these matching
  // indexes. A direction that is not zoomed keeps the range it shows now.
  FZoomY.clear();
  for (const TAxisScale& a : FAxes) {
    FZoomY.push_back(
        vert ? QCPRange(a.Axis->pixelToCoord(rect.bottom()), a.Axis->pixelToCoord(rect.top()))
             : a.Axis->range());
  }
  // Set before UpdateScrollBars, which shows bars only while zoomed and sizes them from FZoomX and
  // FZoomY.
  FZoomed = true;
  ApplyRanges();
  UpdateScrollBars();
  replot(rpQueuedReplot);
  emit ZoomIn();
}

// Drops the whole zoom at once rather than one step of it. Without a zoom it does nothing, so
// ZoomOut is not sent needlessly.
void PESGraph::UndoZoom() {
  if (!FZoomed) return;
  FZoomed = false;
  ApplyRanges();
  UpdateScrollBars();
  replot(rpQueuedReplot);
  emit ZoomOut();
}

// A factor below 1 zooms in, above 1 out. The test is written as !(factor > 0) so that NaN is
// turned away as well.
void PESGraph::ZoomAbout(const QPoint& pixel, double factor) {
  if (FZoomMode == sgNoZooming || !(factor > 0) || factor == 1) return;
  if (!FZoomed && factor > 1) return;  // the whole range is already shown
  const bool horz = FZoomMode == sgHorzZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool vert = FZoomMode == sgVertZooming || FZoomMode == sgHorzPlusVertZooming;
  QCPRange x = xAxis->range();
  std::vector<QCPRange> ys;
  for (const TAxisScale& a : FAxes) ys.push_back(a.Axis->range());
  // Keeps the value under the pointer at the same place on screen. For 0..100 about 30 with factor
  // 0.5 the result is 15..65, and 30 still lies 30 percent along.
  auto scaled = [factor](const QCPRange& r, double about) {
    return QCPRange(about + (r.lower - about) * factor, about + (r.upper - about) * factor);
  };
  bool whole = true;  // zoomed out as far as the ranges go
  if (horz) {
    const QCPRange home = UnzoomedRangeX();
    x = ClampInto(scaled(x, xAxis->pixelToCoord(pixel.x())), home);
    whole = whole && x.size() >= home.size();
  }
  if (vert) {
    for (std::size_t i = 0; i < FAxes.size(); ++i) {
      const QCPRange home = UnzoomedRangeY(static_cast<int>(i));
      ys[i] = ClampInto(scaled(ys[i], FAxes[i].Axis->pixelToCoord(pixel.y())), home);
      whole = whole && ys[i].size() >= home.size();
    }
  }
  // Zooming out ends in UndoZoom once every zoomed direction has reached its full range, so the
  // zoomed state is cleared and ZoomOut is sent. A partial step outwards sends neither signal.
  if (factor > 1 && whole) {
    UndoZoom();
    return;
  }
  FZoomX = x;
  FZoomY = std::move(ys);
  FZoomed = true;
  ApplyRanges();
  UpdateScrollBars();
  replot(rpQueuedReplot);
  if (factor < 1) emit ZoomIn();
}

void PESGraph::UpdateScrollBars() {
  const bool horz = FZoomMode == sgHorzZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool vert = FZoomMode == sgVertZooming || FZoomMode == sgHorzPlusVertZooming;
  const bool showH = FZoomed && horz && FOptions.ScrollingHorzZoom;
  const bool showV = FZoomed && vert && FOptions.ScrollingVertZoom && !FAxes.empty();
  // A bar is made when first needed and kept afterwards, hidden when not in use. The graph is its
  // parent and deletes it.
  auto make = [this](QScrollBar*& bar, Qt::Orientation o) {
    if (bar) return;
    bar = new QScrollBar(o, this);
    bar->setObjectName(o == Qt::Horizontal ? QStringLiteral("HorzScrollBar")
                                           : QStringLiteral("VertScrollBar"));
    bar->setCursor(Qt::ArrowCursor);
    connect(bar, &QScrollBar::valueChanged, this, [this, o](int v) { ScrollBarMoved(o, v); });
  };
  if (showH) make(FHorzBar, Qt::Horizontal);
  if (showV) make(FVertBar, Qt::Vertical);
  const int h = showH ? FHorzBar->sizeHint().height() : 0;
  const int w = showV ? FVertBar->sizeHint().width() : 0;
  // The plot gives the bars their room at the right and bottom edges.
  const QMargins margins(0, 0, w, h);
  if (plotLayout()->margins() != margins) {
    plotLayout()->setMinimumMargins(margins);
    plotLayout()->setMargins(margins);
  }
  // Setting a bar's range or value fires valueChanged. Without this flag ScrollBarMoved would
  // write the rounded position back into the zoom and queue another replot.
  FSyncingBars = true;
  if (FHorzBar) {
    FHorzBar->setVisible(showH);
    if (showH) {
      FHorzBar->setGeometry(0, height() - h, width() - w, h);
      const QCPRange home = UnzoomedRangeX();
      // The slider's length is the share of the full range in view. Zooming 0..200 to 50..100
      // gives a page of 2500, a maximum of 7500 and a value of 2500; at 150..200 the value is
      // 7500, the far end.
      const int page = static_cast<int>(std::lround(FZoomX.size() / home.size() * kScrollSteps));
      FHorzBar->setRange(0, std::max(0, kScrollSteps - page));
      FHorzBar->setPageStep(std::max(1, page));
      FHorzBar->setSingleStep(std::max(1, page / 10));
      // Set after the range, because a scroll bar cuts its value to the range it has at that
      // moment.
      FHorzBar->setValue(
          static_cast<int>(std::lround((FZoomX.lower - home.lower) / home.size() * kScrollSteps)));
    }
  }
  if (FVertBar) {
    FVertBar->setVisible(showV);
    if (showV && !FZoomY.empty()) {
      FVertBar->setGeometry(width() - w, 0, w, height() - h);
      // The vertical bar follows the first Y axis alone, though moving it scrolls them all.
      const QCPRange home = UnzoomedRangeY(0);
      const QCPRange& zoom = FZoomY.front();
      const int page = static_cast<int>(std::lround(zoom.size() / home.size() * kScrollSteps));
      FVertBar->setRange(0, std::max(0, kScrollSteps - page));
      FVertBar->setPageStep(std::max(1, page));
      FVertBar->setSingleStep(std::max(1, page / 10));
      // Top of the bar is the top of the range.
      FVertBar->setValue(
          static_cast<int>(std::lround((home.upper - zoom.upper) / home.size() * kScrollSteps)));
    }
  }
  FSyncingBars = false;
}

// The reverse of UpdateScrollBars: the position gives the new start and the zoom keeps its size.
// For 0..200, position 2500 starts the view at 50. ClampInto takes up the rounding at the far end.
void PESGraph::ScrollBarMoved(Qt::Orientation orientation, int value) {
  if (FSyncingBars || !FZoomed) return;
  const double f = static_cast<double>(value) / kScrollSteps;
  if (orientation == Qt::Horizontal) {
    const QCPRange home = UnzoomedRangeX();
    const double lower = home.lower + f * home.size();
    FZoomX = ClampInto(QCPRange(lower, lower + FZoomX.size()), home);
  } else {
    // Every Y axis moves by the same share of its own range.
    for (std::size_t i = 0; i < FZoomY.size() && i < FAxes.size(); ++i) {
      const QCPRange home = UnzoomedRangeY(static_cast<int>(i));
      const double upper = home.upper - f * home.size();
      FZoomY[i] = ClampInto(QCPRange(upper - FZoomY[i].size(), upper), home);
    }
  }
  ApplyRanges();
  replot(rpQueuedReplot);
}

// --- events --------------------------------------------------------------------------

void PESGraph::mousePressEvent(QMouseEvent* event) {
  emit mousePress(event);
  FPointerPos = event->pos();
  if (event->button() != Qt::LeftButton) return;
  if (StartRangeDrag(*event)) {
    // A press used by the range must not also become a click or a rubber band, and both depend on
    // FPressed. A hot spot below clears it for the same reason.
    FPressed = false;
    return;
  }
  if (FAllowHotSpots) {
    int s = -1, p = -1;
    if (DataPointAt(event->pos(), s, p)) {
      FPressed = false;
      emit DataHotSpot(s, p);
      return;
    }
  }
  // What is left of the press moves the cross-hair and also arms FPressed, so the release can
  // still end as a click or a zoom.
  if (FCursorMode == sgCrossHair && FMouseCursorControl) TrackCursorTo(event->pos());
  FPressed = true;
  FDragging = false;
  FPressPos = event->pos();
}

void PESGraph::mouseMoveEvent(QMouseEvent* event) {
  FPointerPos = event->pos();
  if (FRangeDrag != TRangeDrag::None) {
    MoveRangeDrag(event->pos().x());
    emit mouseMove(event);
    return;
  }
  // An edge in reach shows that it can be dragged.
  if (FAllowTimeRange && !FPressed && PlotRect().contains(event->pos()) &&
      RangeEdgeAt(event->pos().x()) != TRangeDrag::None) {
    setCursor(Qt::SizeHorCursor);
  } else {
    unsetCursor();
  }
  if (FPressed && FZoomMode != sgNoZooming &&
      (event->pos() - FPressPos).manhattanLength() > kDragThreshold &&
      axisRect()->rect().contains(FPressPos)) {
    FDragging = true;
    if (!FRubberBand) FRubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    FRubberBand->setGeometry(QRect(FPressPos, event->pos()).normalized());
    FRubberBand->show();
  }
  // The cross-hair stands still while a rubber band is being drawn.
  if (FCursorMode == sgCrossHair && FMouseCursorControl && !FDragging) {
    TrackCursorTo(event->pos());
  } else if (FCursorMode == sgFloatingXY) {
    if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  }
  emit mouseMove(event);
}

void PESGraph::mouseReleaseEvent(QMouseEvent* event) {
  if (FRangeDrag != TRangeDrag::None) {
    FRangeDrag = TRangeDrag::None;
    emit mouseRelease(event);
    return;
  }
  const bool wasPressed = FPressed;
  FPressed = false;
  if (FDragging) {
    FDragging = false;
    if (FRubberBand) FRubberBand->hide();
    // The corners go in as dragged; ZoomToPixels sorts them and may still drop a band that is too
    // small.
    ZoomToPixels(QRect(FPressPos, event->pos()));
  } else if (wasPressed && event->button() == Qt::LeftButton) {
    // Only a band drag holds back the click. With zooming off no band starts, so even a long drag
    // ends in Clicked.
    emit Clicked();
  }
  emit mouseRelease(event);
}

void PESGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  FPressed = false;
  emit mouseDoubleClick(event);
  emit DoubleClicked();
}

void PESGraph::wheelEvent(QWheelEvent* event) {
  emit mouseWheel(event);
  const QPoint pos = event->position().toPoint();
  // A usual wheel notch is 120. A finer wheel sending 60 gets the square root of the step factor,
  // so two such events zoom as far as one notch.
  const int delta = event->angleDelta().y();
  if (FZoomMode == sgNoZooming || delta == 0 || !axisRect()->rect().contains(pos)) {
    // Past QCustomPlot on purpose: its own wheel handling would zoom the axes.
    QWidget::wheelEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    return;
  }
  // Away from the user zooms in, about the pointer; one notch is one step.
  ZoomAbout(pos, std::pow(kWheelZoomFactor, delta / 120.0));
  // Keeps the event from passing on to a parent widget, which might scroll as well.
  event->accept();
}

void PESGraph::leaveEvent(QEvent* event) {
  // The floating cursor stays with the pointer: gone when the pointer is.
  FPointerPos = QPoint(-1, -1);
  if (FCursorMode == sgFloatingXY) {
    if (QCPLayer* l = layer(QStringLiteral("overlay"))) l->replot();
  }
  QCustomPlot::leaveEvent(event);
}

void PESGraph::keyPressEvent(QKeyEvent* event) {
  // Escape takes the range away first; a second Escape does what it did before.
  if (event->key() == Qt::Key_Escape && FRange.On && FAllowTimeRange) {
    ClearTimeRange();
    // ClearTimeRange is silent, so the signal is sent here. Returning now also keeps this Escape
    // from reaching KeyDown listeners.
    emit TimeRangeCleared();
    return;
  }
  emit KeyDown(event->key(), event->modifiers());
  if (FCursorMode == sgCrossHair && FCursorSubset >= 0) {
    const TCurveData* d = SubsetData(FCursorSubset);
    switch (event->key()) {
      case Qt::Key_Left:
        MoveCursorTo(FCursorSubset, std::max(FCursorPoint - 1, 0));
        return;
      case Qt::Key_Right:
        // At the last point the index stays put and MoveCursorTo ignores the repeat, as it does
        // for Left at point 0.
        if (d) MoveCursorTo(FCursorSubset, std::min(FCursorPoint + 1, d->Used() - 1));
        return;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        // Up goes to the next higher subset, passing over empty ones. The point index is kept
        // where it fits: from point 40 to a curve of 25 points the cursor lands on 24.
        const int step = event->key() == Qt::Key_Up ? 1 : -1;
        for (int s = FCursorSubset + step; s >= 0 && s < Subsets(); s += step) {
          const TCurveData* other = SubsetData(s);
          if (other->Used() > 0) {
            MoveCursorTo(s, std::min(FCursorPoint, other->Used() - 1));
            break;
          }
        }
        return;
      }
      default:
        break;
    }
  }
  QCustomPlot::keyPressEvent(event);
}

void PESGraph::contextMenuEvent(QContextMenuEvent* event) {
  if (!FOptions.AllowPopup) return;
  QMenu menu(this);
  QAction* undo = menu.addAction(tr("Undo Zoom"));
  undo->setEnabled(FZoomed);
  connect(undo, &QAction::triggered, this, &PESGraph::UndoZoom);
  // Waits until the menu closes, so the local menu outlives its use and Undo Zoom has run by the
  // time this returns.
  menu.exec(event->globalPos());
}

}  // namespace grendalux
