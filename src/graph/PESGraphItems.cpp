#include "graph/PESGraphItems.h"

#include "core/NumberFormat.h"
#include "graph/PESGraphPixels.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace grendalux {
namespace {

// The time range's band and edges.
QColor RangeFill() { return {40, 120, 220, 48}; }
QColor RangeEdge() { return {30, 90, 180}; }

// Above this many dots or points of a line a scatter is painted as one picture instead of
// dot by dot (on bitmaps only: vector pictures keep every dot).
constexpr std::size_t kDenseDots = 4096;

// The polyline through pixels [0, count), broken before each position runs names (ascending).
void DrawLineRuns(QPainter* painter, const QPointF* pixels, int count,
                  const std::vector<int>& runs) {
  int start = 0;
  for (std::size_t r = 0; r <= runs.size(); ++r) {
    const int stop = r < runs.size() ? std::min(runs[r], count) : count;
    if (stop - start > 1) painter->drawPolyline(pixels + start, stop - start);
    start = std::max(start, stop);
  }
}

}  // namespace

QPen PenForLineType(int code, const QColor& color) {
  QPen pen(color);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  switch (code) {
    case kLineRecording:  // the data set being recorded: a heavier line
      pen.setWidthF(2.5);
      break;
    case kLineSelected:  // the selected data set: the heaviest line
      pen.setWidthF(4.0);
      break;
    case 1:
      pen.setStyle(Qt::DashLine);
      break;
    case 2:
      pen.setStyle(Qt::DotLine);
      break;
    case 3:
      pen.setStyle(Qt::DashDotLine);
      break;
    case 4:
      pen.setStyle(Qt::DashDotDotLine);
      break;
    case 6:
      pen.setWidthF(3.0);
      break;
    default:
      pen.setWidthF(1.0);
      break;
  }
  return pen;
}

// --- TPESCurve -----------------------------------------------------------------------

TPESCurve::TPESCurve(PESGraph* graph, int subset, QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis), FGraph(graph), FSubset(subset) {
  setSelectable(QCP::stNone);
}

double TPESCurve::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange TPESCurve::getKeyRange(bool& foundRange, QCP::SignDomain) const {
  foundRange = false;
  const TCurveData* d = FGraph->SubsetData(FSubset);
  if (!d || d->Used() == 0) return {};
  double lo = d->X(0), hi = d->X(0);
  if (d->IsSortedByX()) {
    hi = d->X(d->Used() - 1);
  } else {
    for (int i = 1; i < d->Used(); ++i) {
      lo = std::min<double>(lo, d->X(i));
      hi = std::max<double>(hi, d->X(i));
    }
  }
  foundRange = std::isfinite(lo) && std::isfinite(hi);
  return {lo, hi};
}

QCPRange TPESCurve::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
  foundRange = false;
  const TCurveData* d = FGraph->SubsetData(FSubset);
  float mn = 0, mx = 0;
  if (!d || !d->RangeMinMax(0, d->Used(), mn, mx)) return {};
  foundRange = std::isfinite(mn) && std::isfinite(mx);
  return {mn, mx};
}

void TPESCurve::draw(QCPPainter* painter) {
  FLastDrawn = 0;
  // Only a draw into the plot's own picture can be continued by AddTail (not an export).
  const bool onScreen = FGraph->FDrawingOnScreen;
  if (onScreen) {
    FGraph->FCurveDevice = painter->device();
    FTail = {};
  }
  const TCurveData* d = FGraph->SubsetData(FSubset);
  QCPAxis* kx = keyAxis();
  QCPAxis* vy = valueAxis();
  if (!d || !kx || !vy) return;
  const QRect area = kx->axisRect()->rect();
  const QCPRange kr = kx->range();
  const QCPRange vr = vy->range();
  if (onScreen) {
    FTail.Valid = !kx->rangeReversed();
    FTail.Used = d->Used();
    FTail.Area = area;
    FTail.Keys = kr;
    FTail.Values = vr;
    FTail.Antialiased = antialiased();  // what an empty curve's first points get
  }
  if (kr.size() <= 0 || vr.size() <= 0) {
    FTail.Valid = false;
    return;
  }
  if (d->Used() == 0) return;

  const TPixelMapping map(area, kr, vr);
  const bool reversedKeys = kx->rangeReversed();
  TKeyMapping km = map.Keys;
  if (reversedKeys) km.Scale = -km.Scale;  // falls back to every point
  if (FGraph->ReduceCurves() && !reversedKeys && !d->IsSortedByX()) {
    // An unsmoothed line's pixel columns as the painter will fill them: around whole
    // numbers of its own coordinates.
    painter->setAntialiasing(false);
    UpdateScatter(*d, map, area, kr, vr, 0.5 + painter->transform().dx());
    const bool line = FGraph->PlottingMethod() != sgPoint;
    bool smooth = false;
    const std::size_t n = ScatterDrawn(area, smooth);
    FLastDrawn = static_cast<int>(std::min<std::size_t>(line ? FLine.size() : n, INT_MAX));
    if (onScreen) {
      FTail.Antialiased = smooth;
      FTail.HasLast = n > 0;
      if (n > 0) {
        const auto w = static_cast<std::uint32_t>(area.width() + 1);
        FTail.Last = line ? FLineEnd.value_or(QPointF())
                          : QPointF(static_cast<int>(FCells.back() % w) + area.left() + 0.5,
                                    static_cast<int>(FCells.back() / w) + area.top() + 0.5);
      }
    }
    if (n == 0) return;
    // Many points on a bitmap: one picture of the plot area, painted again only when the
    // pixels or the look change (vector pictures keep every dot and stretch of line). The
    // line goes into it exactly as it would go onto the bitmap.
    painter->setAntialiasing(smooth);
    const QTransform placed = painter->transform();
    if (DenseScatter(n) && placed.type() <= QTransform::TxTranslate && painter->paintEngine() &&
        painter->paintEngine()->type() == QPaintEngine::Raster) {
      const QPoint origin = area.topLeft() + QPoint(qRound(placed.dx()), qRound(placed.dy()));
      PaintScatterPicture(area, smooth,
                          placed * QTransform::fromTranslate(-origin.x(), -origin.y()));
      painter->save();
      painter->resetTransform();
      painter->drawImage(origin, FPicture);
      painter->restore();
      return;
    }
    DrawScatter(painter, area, smooth);
    return;
  }
  FReduced.clear();
  FReducedBreaks.clear();
  d->Reduce(kr.lower, kr.upper, km, FGraph->ReduceCurves(), FReduced, &FReducedBreaks);
  const auto n = static_cast<std::size_t>(PixelsOfReduced(map, reversedKeys ? kx : nullptr));
  FLastDrawn = static_cast<int>(n);
  // A reduced curve is a run of one-pixel columns: smoothing its edges costs several times
  // the drawing and shows nothing, so only sparse curves are antialiased.
  const bool smooth = antialiased() && n < 2 * static_cast<std::size_t>(area.width());
  if (onScreen) {
    FTail.Antialiased = smooth;
    FTail.HasLast = n > 0;
    if (n > 0) FTail.Last = FPixels[n - 1];
  }
  if (n == 0) return;
  DrawPixels(painter, FPixels.data(), static_cast<int>(n), 0, smooth, pen());
}

namespace {

// The cells of a block of kMapBlock points. Written without a branch (the comparisons
// combined with &, the choices as selects) and over a fixed count, so that the compiler
// vectorises it; with AVX2 where the processor has it.
GRENDALUX_VECTOR_CLONES
void MapBlock(const float* __restrict xs, const float* __restrict ys, const TCellMapping& m,
              std::int32_t* __restrict cells) {
  // Locals, so the stores cannot be taken to change the mapping.
  const double ox = m.Ox, kx = m.Kx, oy = m.Oy, ky = m.Ky, fw = m.Width, fh = m.Height;
  const std::int32_t stride = m.Stride, outside = m.Outside;
  for (int j = 0; j < kMapBlock; ++j) {
    const double px = ox + static_cast<double>(xs[j]) * kx;
    const double py = oy + static_cast<double>(ys[j]) * ky;
    const bool inside = (px >= 0) & (px < fw) & (py >= 0) & (py < fh);
    const double cx = inside ? px : 0, cy = inside ? py : 0;
    const std::int32_t cell =
        static_cast<std::int32_t>(cy) * stride + static_cast<std::int32_t>(cx);
    cells[j] = inside ? cell : outside;
  }
}

// Colours the covered pixels of kRun pixels of a picture's row.
GRENDALUX_VECTOR_CLONES
void PaintDotRun(const std::uint8_t* __restrict seen, QRgb* __restrict row, QRgb rgb) {
  for (int x = 0; x < kRun; ++x) row[x] = seen[x] != 0 ? rgb : row[x];
}

GRENDALUX_VECTOR_CLONES
void OrRun(std::uint8_t* __restrict to, const std::uint8_t* __restrict from) {
  for (int i = 0; i < kRun; ++i) to[i] |= from[i];
}

// to[i] |= from[i] for n bytes (the two do not overlap).
void OrInto(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::size_t i = 0;
  for (; i + kRun <= n; i += kRun) OrRun(to + i, from + i);
  for (; i < n; ++i) to[i] |= from[i];
}

}  // namespace

std::size_t TPESCurve::ScatterDrawn(const QRect& area, bool& smooth) const {
  const std::size_t n = FGraph->PlottingMethod() != sgPoint ? FLineLook : FCells.size();
  smooth = antialiased() && n < 2 * static_cast<std::size_t>(area.width());
  return n;
}

bool TPESCurve::DenseScatter(std::size_t n) const {
  const std::size_t dots = FGraph->PlottingMethod() == sgLine ? 0 : FCells.size();
  return std::max(n, dots) > kDenseDots;
}

std::optional<TPESCurve::TScatterPlan> TPESCurve::PlanScatter() const {
  const TCurveData* d = FGraph->SubsetData(FSubset);
  QCPAxis* kx = keyAxis();
  QCPAxis* vy = valueAxis();
  if (!visible() || !d || !kx || !vy || d->Used() == 0 || !FGraph->ReduceCurves() ||
      kx->rangeReversed() || d->IsSortedByX()) {
    return std::nullopt;
  }
  // Breaks in time are found when first asked for: here, on the plot's thread, so that
  // curves made side by side only read them.
  (void)d->Keys().Breaks();
  TScatterPlan plan{d, kx->axisRect()->rect(), kx->range(), vy->range()};
  if (plan.Keys.size() <= 0 || plan.Values.size() <= 0) return std::nullopt;
  return plan;
}

void TPESCurve::MakeScatter(const TScatterPlan& plan) {
  // As draw finds them on the plot's own picture, which its painter does not move.
  const TPixelMapping map(plan.Area, plan.Keys, plan.Values);
  UpdateScatter(*plan.Data, map, plan.Area, plan.Keys, plan.Values, 0.5);
  bool smooth = false;
  const std::size_t n = ScatterDrawn(plan.Area, smooth);
  if (n == 0 || !DenseScatter(n)) return;
  PaintScatterPicture(plan.Area, smooth,
                      QTransform::fromTranslate(-plan.Area.left(), -plan.Area.top()));
}

int TPESCurve::PixelsOfReduced(const TPixelMapping& map, const QCPAxis* keyAxis) {
  FPixels.resize(FReduced.size());
  FRuns.clear();
  int n = 0;
  auto nextBreak = FReducedBreaks.cbegin();
  bool broken = false;
  for (std::size_t k = 0; k < FReduced.size(); ++k) {
    if (nextBreak != FReducedBreaks.cend() && static_cast<std::size_t>(*nextBreak) == k) {
      broken = true;
      ++nextBreak;
    }
    const TCurvePoint& p = FReduced[k];
    const double x = keyAxis ? keyAxis->coordToPixel(p.Key) : map.KeyPixel(p.Key);
    if (!map.Pixel(x, p.Value, FPixels[static_cast<std::size_t>(n)])) continue;
    // A break before a point that is not a number holds for the next one that is.
    if (broken && n > 0) FRuns.push_back(n);
    broken = false;
    ++n;
  }
  return n;
}

void TPESCurve::UpdateScatter(const TCurveData& d, const TPixelMapping& map, const QRect& area,
                              const QCPRange& keys, const QCPRange& values, double columnShift) {
  const bool line = FGraph->PlottingMethod() != sgPoint;
  const TScatterKey key{d.Changes(),
                        d.Used(),
                        area,
                        keys,
                        values,
                        line,
                        columnShift,
                        FGraph->CutScatterLines(),
                        line && LineCanHideUnderDots(),
                        antialiased()};
  if (FScatterValid && key == FScatterKey) return;
  FScatterKey = key;
  FScatterValid = true;
  ++FScatterMade;
  FCellLookup.clear();
  const int count = d.Used();
  const float* xs = d.XData();
  const float* ys = d.YData();
  // Each pixel of the plot once, whatever the order of the points. Every point in the plot
  // writes its cell and counts only when the cell was new, without a branch on whether it
  // was: the order of a scatter would make that one a guess.
  const int w = area.width() + 1, h = area.height() + 1;
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // One cell more than the plot has: where points outside it (or not numbers) go; it counts
  // as seen, so they never count.
  FSeen.assign(cells + 1, 0);
  FSeen[cells] = 1;
  const std::size_t most = std::min(cells, static_cast<std::size_t>(count)) + 1;
  FCells.resize(most);
  FCellPoints.resize(most);
  std::uint32_t* out = FCells.data();
  std::int32_t* outPoint = FCellPoints.data();
  std::size_t n = 0;
  // Offsets from the plot's corner; inside it they are not negative, so truncation is the
  // floor.
  const double kx = map.Keys.Scale, ky = map.ValueScale;
  const double ox = map.Keys.Offset - area.left(), oy = map.ValueOffset - area.top();
  const double fw = w, fh = h;
  const auto outside = static_cast<std::int32_t>(cells);
  // In blocks: the mapping of a block has no branch and is vectorised; then each point of it
  // writes its cell as above.
  constexpr int kBlock = kMapBlock;
  std::array<std::int32_t, kBlock> block{};
  std::array<float, kBlock> tailX{}, tailY{};
  const TCellMapping mapping{ox, kx, oy, ky, fw, fh, w, outside};
  for (int first = 0; first < count; first += kBlock) {
    const int size = std::min(kBlock, count - first);
    if (size == kBlock) {
      MapBlock(xs + first, ys + first, mapping, block.data());
    } else {  // the last, short block from a copy
      std::copy_n(xs + first, size, tailX.data());
      std::copy_n(ys + first, size, tailY.data());
      MapBlock(tailX.data(), tailY.data(), mapping, block.data());
    }
    for (int j = 0; j < size; ++j) {
      const auto cell = static_cast<std::uint32_t>(block[static_cast<std::size_t>(j)]);
      std::uint8_t& seen = FSeen[cell];
      out[n] = cell;
      outPoint[n] = first + j;
      n += seen ^ 1u;
      seen = 1;
    }
  }
  FCells.resize(n);
  FCellPoints.resize(n);
  FLine.clear();
  FLineRuns.clear();
  FLineEnd.reset();
  FLineLook = 0;
  if (key.Line) UpdateScatterLine(d, map, area, columnShift, key.Cut, key.UnderDots);
}

void TPESCurve::UpdateScatterLine(const TCurveData& d, const TPixelMapping& map, const QRect& area,
                                  double columnShift, bool cut, bool underDots) {
  // The line as cut per pixel column decides its look: smoothed below two points per column,
  // one picture above kDenseDots; counting on beyond both tells nothing more.
  const auto twoPerColumn = 2 * static_cast<std::size_t>(area.width());
  const std::size_t enough = std::max(twoPerColumn, kDenseDots + 1);
  const bool cutWhole =
      ReduceScatterLine(d, map, columnShift, underDots ? enough : FLine.max_size());
  FLineLook = cutWhole ? FLine.size() : enough;
  if (!cut) {
    WholeScatterLine(d, map);
  } else if (underDots && !(antialiased() && FLineLook < twoPerColumn)) {
    // Unsmoothed, a thin line shows only where the dots leave it visible.
    LineBesideDots(d, map, area);
    return;
  }
  if (!FLine.empty()) FLineEnd = FLine.back();
}

void TPESCurve::DrawScatter(QCPPainter* painter, const QRect& area, bool smooth) const {
  const TPlottingMethod method = FGraph->PlottingMethod();
  painter->setBrush(Qt::NoBrush);
  if (method != sgPoint && FLine.size() > 1) {
    painter->setAntialiasing(smooth);
    painter->setPen(pen());
    DrawLineRuns(painter, FLine.data(), static_cast<int>(FLine.size()), FLineRuns);
  }
  if (method == sgLine || FCells.empty()) return;
  const auto w = static_cast<std::uint32_t>(area.width() + 1);
  std::vector<QPointF> dots(FCells.size());
  for (std::size_t k = 0; k < FCells.size(); ++k) {
    dots[k] = QPointF(static_cast<int>(FCells[k] % w) + area.left() + 0.5,
                      static_cast<int>(FCells[k] / w) + area.top() + 0.5);
  }
  painter->setPen(DotPen());
  painter->drawPoints(dots.data(), static_cast<int>(dots.size()));
}

void TPESCurve::PaintScatterPicture(const QRect& area, bool smooth, const QTransform& placed) {
  const TPlottingMethod method = FGraph->PlottingMethod();
  const TPictureKey key{FScatterMade,
                        pen().color().rgba(),
                        pen().widthF(),
                        static_cast<int>(pen().style()),
                        static_cast<int>(method),
                        smooth,
                        placed.dx(),
                        placed.dy()};
  const int w = area.width() + 1, h = area.height() + 1;
  if (FPictureValid && key == FPictureKey && FPicture.size() == QSize(w, h)) return;
  FPictureKey = key;
  FPictureValid = true;
  if (FPicture.size() != QSize(w, h)) FPicture = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  FPicture.fill(Qt::transparent);
  if (method != sgPoint && FLine.size() > 1) {
    QPainter painter(&FPicture);
    painter.setTransform(placed);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(pen());
    DrawLineRuns(&painter, FLine.data(), static_cast<int>(FLine.size()), FLineRuns);
  }
  if (method == sgLine) return;
  // The dots straight into the picture's pixels: a square as wide as the pen, centred on its
  // pixel.
  const QPen dots = DotPen();
  const QRgb rgb = qPremultiply(dots.color().rgba());
  const int reach = std::max(0, static_cast<int>(dots.widthF()) / 2);
  auto* bits = reinterpret_cast<QRgb*>(FPicture.bits());
  const qsizetype stride = FPicture.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  // The covered pixels are in the picture's own layout: the dots are those pixels widened
  // by reach each way (rows, then columns), then coloured, all in order (written dot by dot,
  // a dense cloud spends its time waiting for the memory).
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::uint8_t* covered = FSeen.data();
  if (reach > 0) {
    FDotRows.assign(FSeen.begin(), FSeen.begin() + static_cast<std::ptrdiff_t>(cells));
    for (int d = 1; d <= reach && d < h; ++d) {
      const std::size_t shift = static_cast<std::size_t>(d) * static_cast<std::size_t>(w);
      OrInto(FDotRows.data() + shift, FSeen.data(), cells - shift);
      OrInto(FDotRows.data(), FSeen.data() + shift, cells - shift);
    }
    FDots = FDotRows;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = FDots.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      const std::uint8_t* from =
          FDotRows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int d = 1; d <= reach && d < w; ++d) {
        const auto n = static_cast<std::size_t>(w - d);
        OrInto(row + d, from, n);
        OrInto(row, from + d, n);
      }
    }
    covered = FDots.data();
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* seen = covered + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    QRgb* row = bits + y * stride;
    int x = 0;
    for (; x + kRun <= w; x += kRun) PaintDotRun(seen + x, row + x, rgb);
    for (; x < w; ++x) row[x] = seen[x] != 0 ? rgb : row[x];
  }
}

std::optional<bool> TPESCurve::NearestDrawnPoint(const QPoint& pos, int radius, double& bestSquared,
                                                 int& point) {
  const TCurveData* d = FGraph->SubsetData(FSubset);
  QCPAxis* kx = keyAxis();
  QCPAxis* vy = valueAxis();
  if (!d || !kx || !vy || !FScatterValid) return std::nullopt;
  const QRect area = kx->axisRect()->rect();
  if (FScatterKey.Changes != d->Changes() || FScatterKey.Used != d->Used() ||
      FScatterKey.Area != area || FScatterKey.Keys != kx->range() ||
      FScatterKey.Values != vy->range() || kx->rangeReversed()) {
    return std::nullopt;
  }
  // The covered pixels by their position, made at the first question after a finding.
  if (FCellLookup.size() != FCells.size()) {
    FCellLookup.resize(FCells.size());
    for (std::size_t k = 0; k < FCells.size(); ++k)
      FCellLookup[k] = (static_cast<std::uint64_t>(FCells[k]) << 32) | k;
    std::sort(FCellLookup.begin(), FCellLookup.end());
  }
  const int w = area.width() + 1, h = area.height() + 1;
  const int cx = pos.x() - area.left(), cy = pos.y() - area.top();
  bool found = false;
  // Row by row, the pixels within reach are one stretch of cell numbers.
  for (int y = std::max(0, cy - radius); y <= std::min(h - 1, cy + radius); ++y) {
    const auto lo = static_cast<std::uint64_t>(y * w + std::max(0, cx - radius)) << 32;
    const auto hi = static_cast<std::uint64_t>(y * w + std::min(w - 1, cx + radius)) << 32;
    for (auto it = std::lower_bound(FCellLookup.begin(), FCellLookup.end(), lo);
         it != FCellLookup.end() && (*it >> 32) <= (hi >> 32); ++it) {
      const int p = FCellPoints[static_cast<std::size_t>(*it & 0xFFFFFFFFu)];
      const double dx = kx->coordToPixel(d->X(p)) - pos.x();
      const double dy = vy->coordToPixel(d->Y(p)) - pos.y();
      const double dist = dx * dx + dy * dy;
      if (dist < bestSquared) {
        bestSquared = dist;
        point = p;
        found = true;
      }
    }
  }
  return found;
}

void TPESCurve::DrawPixels(QCPPainter* painter, const QPointF* pixels, int count, int firstDot,
                           bool smooth, const QPen& line) const {
  const TPlottingMethod method = FGraph->PlottingMethod();
  painter->setBrush(Qt::NoBrush);
  if ((method == sgLine || method == sgPointsPlusLine) && count > 1) {
    painter->setAntialiasing(smooth);
    painter->setPen(line);
    DrawLineRuns(painter, pixels, count, FRuns);
  }
  if ((method == sgPoint || method == sgPointsPlusLine) && count > firstDot) {
    painter->setPen(DotPen());
    painter->drawPoints(pixels + firstDot, count - firstDot);
  }
}

QPen TPESCurve::DotPen() const {
  QPen dots(pen().color());
  dots.setWidthF(std::max(3.0, pen().widthF() + 2));
  dots.setCapStyle(Qt::SquareCap);
  return dots;
}

bool TPESCurve::AddTail(QRectF& dirty) {
  const TCurveData* d = FGraph->SubsetData(FSubset);
  QCPAxis* kx = keyAxis();
  QCPAxis* vy = valueAxis();
  if (!FTail.Valid || !d || !kx || !vy || d->Used() < FTail.Used) return false;
  if (d->Used() == FTail.Used) return true;
  const QRect area = kx->axisRect()->rect();
  if (area != FTail.Area || kx->range() != FTail.Keys || vy->range() != FTail.Values) return false;

  // The same mapping as a whole draw; the new points are few, so none is reduced away.
  const TPixelMapping map(area, FTail.Keys, FTail.Values);
  FPixels.clear();
  if (FTail.HasLast) FPixels.push_back(FTail.Last);
  const int firstNew = static_cast<int>(FPixels.size());
  for (int i = FTail.Used; i < d->Used(); ++i) {
    QPointF pixel;
    if (map.Pixel(map.KeyPixel(d->X(i)), d->Y(i), pixel)) FPixels.push_back(pixel);
  }
  const int added = static_cast<int>(FPixels.size()) - firstNew;
  const bool smooth =
      antialiased() && static_cast<std::size_t>(FLastDrawn) + static_cast<std::size_t>(added) <
                           2 * static_cast<std::size_t>(area.width());
  // Crossing into the unsmoothed look changes the pixels already drawn.
  if (added > 0 && smooth != FTail.Antialiased) return false;
  FTail.Used = d->Used();
  if (added == 0) return true;
  FLastDrawn += added;
  FTail.HasLast = true;
  FTail.Last = FPixels.back();
  const QRectF bounds = QPolygonF(QList<QPointF>(FPixels.begin(), FPixels.end())).boundingRect();
  const double reach = Reach();
  dirty |= bounds.adjusted(-reach, -reach, reach, reach);
  return true;
}

double TPESCurve::Reach() const {
  // A mitred join reaches up to twice the pen's width from its point; a dot half its own.
  return std::max(2 * pen().widthF(), DotPen().widthF() / 2) + 2;
}

void TPESCurve::DrawColumns(QCPPainter* painter, int left, int right) {
  const TCurveData* d = FGraph->SubsetData(FSubset);
  QCPAxis* kx = keyAxis();
  QCPAxis* vy = valueAxis();
  if (!d || !kx || !vy || d->Used() == 0) return;
  const QRect area = kx->axisRect()->rect();
  const QCPRange kr = kx->range();
  const QCPRange vr = vy->range();
  if (kr.size() <= 0 || vr.size() <= 0 || kx->rangeReversed()) return;
  // A curve whose X goes back and forth is drawn pixel by pixel from all its points: it is
  // drawn whole, within the painter's clip.
  if (FGraph->ReduceCurves() && !d->IsSortedByX()) {
    painter->save();
    applyDefaultAntialiasingHint(painter);
    draw(painter);
    painter->restore();
    return;
  }
  const TPixelMapping map(area, kr, vr);

  // The points of the columns a little beyond the stripe: within it, the line and its joins
  // are those of a whole draw (a partly covered column at either end lies outside). A dash
  // pattern depends on all the line before the stripe, so a dashed curve is drawn whole.
  const bool whole = pen().style() != Qt::SolidLine;
  const double margin = 2 * Reach() + 2;
  double lo = whole ? kr.lower : (left - margin - map.Keys.Offset) / map.Keys.Scale;
  double hi = whole ? kr.upper : (right + margin - map.Keys.Offset) / map.Keys.Scale;
  int n = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    FReduced.clear();
    FReducedBreaks.clear();
    d->Reduce(std::max(lo, kr.lower), std::min(hi, kr.upper), map.Keys, FGraph->ReduceCurves(),
              FReduced, &FReducedBreaks);
    n = PixelsOfReduced(map, nullptr);
    // A line bridges a gap (points that are not numbers) from the last point before it: with
    // a gap at an end of the stripe, that point lies further out.
    const bool gapAtEnd = !FReduced.empty() && (!std::isfinite(FReduced.front().Value) ||
                                                !std::isfinite(FReduced.back().Value));
    if (!gapAtEnd || whole) break;
    lo = kr.lower;
    hi = kr.upper;
  }
  if (n == 0) return;
  painter->save();
  applyDefaultAntialiasingHint(painter);
  DrawPixels(painter, FPixels.data(), n, 0, FTail.Antialiased, pen());
  painter->restore();
}

void TPESCurve::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
  applyDefaultAntialiasingHint(painter);
  painter->setPen(pen());
  painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

// --- TPESOverlay ---------------------------------------------------------------------

TPESOverlay::TPESOverlay(PESGraph* graph, bool front)
    : QCPLayerable(graph, QString(), nullptr), FGraph(graph), FFront(front) {
  setLayer(front ? QStringLiteral("overlay") : QStringLiteral("grid"));
  setAntialiased(true);
}

void TPESOverlay::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

QRect TPESOverlay::clipRect() const { return FGraph->axisRect()->rect(); }

void TPESOverlay::draw(QCPPainter* painter) {
  if (FGraph->ShowAnnotations() && FGraph->AnnotationsInFront() == FFront) {
    DrawAnnotations(painter);
  }
  if (FFront) {
    DrawTimeRange(painter);
    DrawVertLines(painter);
    DrawCursor(painter);
  }
}

void TPESOverlay::DrawAnnotations(QCPPainter* painter) const {
  if (FGraph->FAnnotations.empty() || FGraph->FAxes.empty()) return;
  QCPAxis* kx = FGraph->xAxis;
  QCPAxis* vy = FGraph->FAxes[0].Axis;
  QFont font = FGraph->font();
  font.setPointSizeF(10.0 * FGraph->GraphAnnotationTextSize() / 75.0);
  painter->setFont(font);
  const QFontMetricsF fm(font);
  applyDefaultAntialiasingHint(painter);
  for (const PESGraph::TAnnotation& a : FGraph->FAnnotations) {
    if (a.Text.isEmpty() && a.Mark == kAnnotationNoMark) continue;
    const QPointF at(kx->coordToPixel(a.X), vy->coordToPixel(a.Y));
    if (!std::isfinite(at.x()) || !std::isfinite(at.y())) continue;
    const QColor color = ColorFromRef(a.Color);
    painter->setPen(QPen(color, 1));
    double textX = at.x();
    if (a.Mark == kAnnotationMarkCross) {
      constexpr double kArm = 4;
      painter->drawLine(QLineF(at.x() - kArm, at.y(), at.x() + kArm, at.y()));
      painter->drawLine(QLineF(at.x(), at.y() - kArm, at.x(), at.y() + kArm));
      textX += kArm + 3;
    }
    if (!a.Text.isEmpty()) {
      painter->drawText(QPointF(textX, at.y() + (fm.ascent() - fm.descent()) / 2), a.Text);
    }
  }
}

void TPESOverlay::DrawTimeRange(QCPPainter* painter) const {
  if (!FGraph->HasTimeRange()) return;
  const QRect area = FGraph->axisRect()->rect();
  QCPAxis* kx = FGraph->xAxis;
  const double from = kx->coordToPixel(FGraph->TimeRangeFrom());
  const double to = kx->coordToPixel(FGraph->TimeRangeTo());
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  const double left = std::clamp(std::min(from, to), area.left() - 2.0, area.right() + 2.0);
  const double right = std::clamp(std::max(from, to), area.left() - 2.0, area.right() + 2.0);
  // Translucent, so the curves read through it.
  painter->setPen(Qt::NoPen);
  painter->setBrush(RangeFill());
  painter->drawRect(QRectF(left, area.top(), right - left, area.height()));
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(RangeEdge(), 2));
  for (const double x : {from, to}) {
    if (x >= area.left() && x <= area.right() + 1)
      painter->drawLine(QLineF(x, area.top(), x, area.bottom()));
  }
}

void TPESOverlay::DrawVertLines(QCPPainter* painter) const {
  const QRect area = FGraph->axisRect()->rect();
  QCPAxis* kx = FGraph->xAxis;
  QFont font = FGraph->font();
  painter->setFont(font);
  const QFontMetricsF fm(font);
  for (const PESGraph::TVertLine& v : FGraph->FVertLines) {
    if (v.Kind == kVertLineNone) continue;
    const double x = kx->coordToPixel(v.X);
    if (!std::isfinite(x)) continue;
    const QColor color = ColorFromRef(v.Color);
    painter->setPen(QPen(color, 1.5));
    painter->drawLine(QLineF(x, area.top(), x, area.bottom()));
    // "|h" is a placement code in front of the text: shown beside the top of the line.
    QString text = v.Text;
    if (text.startsWith(QLatin1String("|h"))) text = text.mid(2);
    text = text.trimmed();
    if (!text.isEmpty()) painter->drawText(QPointF(x + 3, area.top() + fm.ascent() + 2), text);
  }
}

void TPESOverlay::DrawCursor(QCPPainter* painter) const {
  const QRect area = FGraph->axisRect()->rect();
  QPointF at;
  if (FGraph->CursorMode() == sgCrossHair) {
    const int s = FGraph->CursorSubset(), p = FGraph->CursorPoint();
    const TCurveData* d = FGraph->SubsetData(s);
    if (!d || p < 0 || p >= d->Used()) return;
    QCPAxis* vy = FGraph->FAxes[static_cast<std::size_t>(FGraph->AxisOfSubset(s))].Axis;
    at = QPointF(FGraph->xAxis->coordToPixel(d->X(p)), vy->coordToPixel(d->Y(p)));
  } else if (FGraph->CursorMode() == sgFloatingXY) {
    at = FGraph->FPointerPos;
  } else {
    return;
  }
  if (!area.contains(at.toPoint())) return;
  QPen pen(ColorFromRef(FGraph->GraphForeColor()), 1, Qt::DashLine);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawLine(QLineF(at.x(), area.top(), at.x(), area.bottom()));
  painter->drawLine(QLineF(area.left(), at.y(), area.right(), at.y()));
  if (FGraph->CursorMode() == sgCrossHair) {
    painter->setPen(QPen(pen.color(), 1.5));
    painter->drawEllipse(at, 4, 4);
  }
}

// --- TTrimmedTicker ------------------------------------------------------------------

QString TTrimmedTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
  // Steps are multiples of a power of ten, so trimming loses nothing that matters.
  if (std::abs(tick) < 1e-12) tick = 0;
  QString text = FormatFixed(tick, std::clamp(Decimals, 0, kMaxDecimals));
  const QChar sep = SystemDecimalSeparator();
  if (text.contains(sep) && !text.contains(QLatin1Char('E')) && !text.contains(QLatin1Char('e'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(sep)) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

}  // namespace grendalux
