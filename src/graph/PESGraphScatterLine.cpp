// PESGraph's curves: the line through a scatter's points in time order (the XY view
// joined), cut to what the painter would draw of it. Per pixel column, its first, lowest,
// highest and last point; or, for a thin line under the dots, only its stretches that colour
// a pixel no dot covers, each with the line that leads into it.

#include "graph/PESGraphItems.h"
#include "graph/PESGraphPixels.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace grendalux {
namespace {

// The cells of a block of kMapBlock points as columns and rows, exactly as MapBlock finds
// them; the column is -1 for points outside the plot (or not numbers).
GRENDALUX_VECTOR_CLONES
void MapColumnsAndRows(const float* __restrict xs, const float* __restrict ys,
                       const TCellMapping& m, std::int32_t* __restrict columns,
                       std::int32_t* __restrict rows) {
  const double ox = m.Ox, kx = m.Kx, oy = m.Oy, ky = m.Ky, fw = m.Width, fh = m.Height;
  for (int j = 0; j < kMapBlock; ++j) {
    const double px = ox + static_cast<double>(xs[j]) * kx;
    const double py = oy + static_cast<double>(ys[j]) * ky;
    const bool inside = (px >= 0) & (px < fw) & (py >= 0) & (py < fh);
    columns[j] = static_cast<std::int32_t>(inside ? px : -1.0);
    rows[j] = static_cast<std::int32_t>(inside ? py : 0.0);
  }
}

GRENDALUX_VECTOR_CLONES
void AndRun(std::uint8_t* __restrict to, const std::uint8_t* a, const std::uint8_t* b,
            const std::uint8_t* c) {
  for (int i = 0; i < kRun; ++i) to[i] = a[i] & b[i] & c[i];
}

// to[i] = a[i] & b[i] & c[i] for n bytes (to overlaps none of them).
void AndOf(std::uint8_t* to, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
           std::size_t n) {
  std::size_t i = 0;
  for (; i + kRun <= n; i += kRun) AndRun(to + i, a + i, b + i, c + i);
  for (; i < n; ++i) to[i] = a[i] & b[i] & c[i];
}

GRENDALUX_VECTOR_CLONES
void AddRun(std::uint8_t* __restrict to, const std::uint8_t* __restrict from) {
  for (int i = 0; i < kRun; ++i) to[i] = static_cast<std::uint8_t>(to[i] + from[i]);
}

// How deep each pixel of a w x h plot lies among seen pixels: k when the square of
// (2k + 1) x (2k + 1) pixels around it lies in the plot and is all seen, up to kDeepest; 0
// for a pixel seen at the edge of the others, or not at all. rows and level are scratch.
constexpr int kDeepest = 3;
void FindDepths(const std::vector<std::uint8_t>& seen, int w, int h,
                std::vector<std::uint8_t>& depths, std::vector<std::uint8_t>& rows,
                std::vector<std::uint8_t>& level) {
  const auto width = static_cast<std::size_t>(w);
  const std::size_t cells = width * static_cast<std::size_t>(h);
  depths.assign(cells, 0);
  rows.assign(cells, 0);
  level.resize(cells);
  // Each level is the one before less its edge: a pixel stays when its 3 x 3 square does,
  // rows first, then columns; depths keeps the sum of the levels.
  const std::uint8_t* below = seen.data();
  for (int k = 1; k <= kDeepest && w >= 2 * k + 1 && h >= 2 * k + 1; ++k) {
    for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
      const std::uint8_t* from = below + y * width;
      AndOf(rows.data() + y * width + 1, from, from + 1, from + 2, width - 2);
    }
    std::fill_n(level.begin(), width, 0);
    std::fill_n(level.end() - static_cast<std::ptrdiff_t>(width), width, 0);
    for (std::size_t y = 1; y + 1 < static_cast<std::size_t>(h); ++y) {
      const std::uint8_t* middle = rows.data() + y * width;
      AndOf(level.data() + y * width, middle - width, middle, middle + width, width);
    }
    std::size_t i = 0;
    for (; i + kRun <= cells; i += kRun) AddRun(depths.data() + i, level.data() + i);
    for (; i < cells; ++i) depths[i] = static_cast<std::uint8_t>(depths[i] + level[i]);
    // The next level is found from this one: rows takes it, its own values being spent.
    std::swap(rows, level);
    below = rows.data();
  }
}

// Per point of a block (cells as MapColumnsAndRows gives them, the point before the block in
// lastColumn, lastRow): the pixel in the middle of the stretch from the point before, and
// the depth there (FindDepths) that puts the cells of both, and so every pixel the stretch
// crosses, among seen pixels; more than kDeepest when the stretch is too long or leaves the
// plot. Without a branch, as MapBlock.
GRENDALUX_VECTOR_CLONES
void StretchMiddles(const std::int32_t* __restrict columns, const std::int32_t* __restrict rows,
                    std::int32_t lastColumn, std::int32_t lastRow, std::int32_t stride,
                    std::int32_t* __restrict middles, std::int32_t* __restrict needs) {
  for (int j = 0; j < kMapBlock; ++j) {
    const std::int32_t c = columns[j], r = rows[j];
    const std::int32_t pc = j > 0 ? columns[j - 1] : lastColumn;
    const std::int32_t pr = j > 0 ? rows[j - 1] : lastRow;
    const std::int32_t span = std::max(std::abs(c - pc), std::abs(r - pr));
    const bool near = ((c | pc) >= 0) & (span <= 2 * kDeepest);
    middles[j] = near ? ((r + pr) >> 1) * stride + ((c + pc) >> 1) : 0;
    needs[j] = near ? (span + 1) >> 1 : kDeepest + 1;
  }
}

// Sums of seen over the pixels above and left of each pixel corner of a w x h plot:
// sums[y * (w + 1) + x] counts the seen pixels in columns [0, x) of rows [0, y), modulo 2^16,
// which keeps the count in any box of fewer pixels exact.
void SumSeen(const std::vector<std::uint8_t>& seen, int w, int h,
             std::vector<std::uint16_t>& sums) {
  const auto stride = static_cast<std::size_t>(w) + 1;
  sums.assign(stride * (static_cast<std::size_t>(h) + 1), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
    const std::uint8_t* row = seen.data() + y * static_cast<std::size_t>(w);
    const std::uint16_t* above = sums.data() + y * stride;
    std::uint16_t* here = sums.data() + (y + 1) * stride;
    std::uint16_t run = 0;
    for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
      run = static_cast<std::uint16_t>(run + row[x]);
      here[x + 1] = static_cast<std::uint16_t>(above[x + 1] + run);
    }
  }
}

// The pixels of a w x h plot that hold points, asked about boxes of them.
class TSeenPixels {
 public:
  // The widest box asked about, in pixels each way; longer stretches are few and show beside
  // the dots anyway.
  static constexpr int kLongest = 16;
  // How often each half of a stretch is halved again, and the longest stretch asked about
  // that way, in pixels each way: drawing a longer one costs less than asking.
  static constexpr int kHalvings = 2;
  static constexpr int kLongestHalved = 2 * kLongest;

  TSeenPixels(const std::vector<std::uint16_t>& sums, int w) : FSums(sums.data()), FStride(w + 1) {}

  // Whether every pixel of the box between the pixels (c0, r0) and (c1, r1), both in the
  // plot, holds a point; false for a box more than kLongest pixels across. Without a branch.
  [[nodiscard]] bool BoxSeen(int c0, int r0, int c1, int r1) const {
    const int left = std::min(c0, c1), right = std::max(c0, c1);
    const int top = std::min(r0, r1), bottom = std::max(r0, r1);
    const std::uint16_t* above = FSums + static_cast<std::size_t>(top) * FStride;
    const std::uint16_t* below = FSums + static_cast<std::size_t>(bottom + 1) * FStride;
    const auto seen =
        static_cast<std::uint16_t>(below[right + 1] - below[left] - above[right + 1] + above[left]);
    return (right - left <= kLongest) & (bottom - top <= kLongest) &
           (seen == (right - left + 1) * (bottom - top + 1));
  }

  // Whether every pixel that the stretch from point a to point b (both in the plot, mapped by
  // m) crosses holds a point: its halves, halved again up to kHalvings times, each have only
  // such pixels in their ends' box.
  [[nodiscard]] bool HalvesSeen(const TCellMapping& m, const float* xs, const float* ys, int a,
                                int b) const {
    const double ax = m.Ox + static_cast<double>(xs[a]) * m.Kx;
    const double ay = m.Oy + static_cast<double>(ys[a]) * m.Ky;
    const double bx = m.Ox + static_cast<double>(xs[b]) * m.Kx;
    const double by = m.Oy + static_cast<double>(ys[b]) * m.Ky;
    const double mx = (ax + bx) / 2, my = (ay + by) / 2;
    return StretchSeen(ax, ay, mx, my, kHalvings) && StretchSeen(mx, my, bx, by, kHalvings);
  }

 private:
  // The same for the stretch from a to b, in plot pixels from its corner, halved up to
  // `halvings` times.
  [[nodiscard]] bool StretchSeen(double ax, double ay, double bx, double by, int halvings) const {
    // In the plot nothing is negative: truncation is the floor.
    if (BoxSeen(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx),
                static_cast<int>(by))) {
      return true;
    }
    if (halvings == 0) return false;
    const double mx = (ax + bx) / 2, my = (ay + by) / 2;
    return StretchSeen(ax, ay, mx, my, halvings - 1) && StretchSeen(mx, my, bx, by, halvings - 1);
  }

  const std::uint16_t* FSums;
  std::size_t FStride;
};

// A block of points as MapColumnsAndRows finds their pixels, with the pixel of the point
// before it.
struct TPixelBlock {
  std::array<std::int32_t, kMapBlock> Columns{}, Rows{};
  std::int32_t LastColumn = -1, LastRow = 0;

  // The pixels of points [first, first + size) of xs, ys, size at most kMapBlock.
  void Map(const float* xs, const float* ys, int first, int size, const TCellMapping& m) {
    if (size == kMapBlock) {
      MapColumnsAndRows(xs + first, ys + first, m, Columns.data(), Rows.data());
      return;
    }
    // The last, short block from a copy.
    std::array<float, kMapBlock> x{}, y{};
    std::copy_n(xs + first, size, x.data());
    std::copy_n(ys + first, size, y.data());
    MapColumnsAndRows(x.data(), y.data(), m, Columns.data(), Rows.data());
  }

  [[nodiscard]] std::int32_t ColumnBefore(std::size_t j) const {
    return j > 0 ? Columns[j - 1] : LastColumn;
  }
  [[nodiscard]] std::int32_t RowBefore(std::size_t j) const {
    return j > 0 ? Rows[j - 1] : LastRow;
  }
};

// The first `size` points of a block, ascending, whose stretch from the point before may show
// beside the dots, into shown; their count. Most span a few pixels among pixels that all hold
// points: the depth of the pixel in the middle (FindDepths) tells, or else the box of their
// ends' pixels.
int MayShow(const TPixelBlock& block, int size, const std::vector<std::uint8_t>& depths,
            const TSeenPixels& seen, std::int32_t stride,
            std::array<std::int32_t, kMapBlock>& shown) {
  std::array<std::int32_t, kMapBlock> middles{}, needs{};
  StretchMiddles(block.Columns.data(), block.Rows.data(), block.LastColumn, block.LastRow, stride,
                 middles.data(), needs.data());
  int maybe = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(size); ++j) {
    shown[static_cast<std::size_t>(maybe)] = static_cast<std::int32_t>(j);
    maybe += depths[static_cast<std::size_t>(middles[j])] < needs[j];
  }
  int left = 0;
  for (int k = 0; k < maybe; ++k) {
    const auto j = static_cast<std::size_t>(shown[static_cast<std::size_t>(k)]);
    const int c = block.Columns[j], r = block.Rows[j];
    const int pc = block.ColumnBefore(j), pr = block.RowBefore(j);
    shown[static_cast<std::size_t>(left)] = static_cast<std::int32_t>(j);
    // (Points that jump across the plot skip the question.)
    const bool asked =
        (c | pc) >= 0 && std::max(std::abs(c - pc), std::abs(r - pr)) <= TSeenPixels::kLongest;
    left += !(asked && seen.BoxSeen(c, r, pc, pr));
  }
  return left;
}

// shown[0, count) with the points of a block starting at point `first` that follow a gap in
// time (breaks from gap on, ascending), ascending and each once; the new count.
int WithGaps(std::array<std::int32_t, kMapBlock>& shown, int count, int first, int size,
             std::vector<int>::const_iterator gap, std::vector<int>::const_iterator end) {
  if (gap == end || *gap >= first + size) return count;
  std::vector<std::int32_t> all(shown.begin(), shown.begin() + count);
  for (; gap != end && *gap < first + size; ++gap)
    if (*gap >= first) all.push_back(*gap - first);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::copy(all.begin(), all.end(), shown.begin());
  return static_cast<int>(all.size());
}

}  // namespace

void TPESCurve::WholeScatterLine(const TCurveData& d, const TPixelMapping& map) {
  FLine.clear();
  FLineRuns.clear();
  const std::vector<int>& breaks = d.Keys().Breaks();
  auto nextBreak = breaks.cbegin();
  bool broken = false;  // the line breaks before the next point drawn
  QPointF pixel;
  for (int i = 0; i < d.Used(); ++i) {
    for (; nextBreak != breaks.cend() && *nextBreak <= i; ++nextBreak) broken |= *nextBreak == i;
    if (!map.Pixel(map.KeyPixel(d.XData()[i]), d.YData()[i], pixel)) continue;
    if (broken && !FLine.empty()) FLineRuns.push_back(static_cast<int>(FLine.size()));
    broken = false;
    FLine.push_back(pixel);
  }
}

bool TPESCurve::LineCanHideUnderDots() const {
  // An unsmoothed line one pixel wide colours pixels within half a pixel of it, which the
  // 3 x 3 dot of the pixel it passes through covers (a join between short stretches, rarely,
  // one a little further out); drawn in the dots' colour before them, it is hidden wherever
  // every pixel it crosses holds a point. A wider, dashed or see-through line shows beside
  // the dots and is drawn as before.
  const QPen line = pen();
  return FGraph->PlottingMethod() == sgPointsPlusLine && line.style() == Qt::SolidLine &&
         line.widthF() <= 1 && line.color().alpha() == 255 && DotPen().widthF() >= 3;
}

bool TPESCurve::ReduceScatterLine(const TCurveData& d, const TPixelMapping& map, double columnShift,
                                  std::size_t limit) {
  // Points in time order; a run of them within one pixel column draws that column from its
  // lowest to its highest point whatever lies between, so the run's first, lowest, highest
  // and last point (in their order) draw the same picture.
  struct TRunPoint {
    QPointF At;
    int Index = 0;
  };
  TRunPoint first, low, high, last;
  bool open = false;
  double column = 0;
  const auto flush = [&] {
    if (!open) return;
    const bool lowFirst = low.Index <= high.Index;
    int previous = first.Index;
    FLine.push_back(first.At);
    for (const TRunPoint* p : {lowFirst ? &low : &high, lowFirst ? &high : &low, &last}) {
      if (p->Index == previous || (p != &last && p->Index == last.Index)) continue;
      FLine.push_back(p->At);
      previous = p->Index;
    }
  };
  const int count = d.Used();
  const float* xs = d.XData();
  const float* ys = d.YData();
  const std::vector<int>& breaks = d.Keys().Breaks();
  auto nextBreak = breaks.cbegin();
  bool broken = false;  // the line breaks before the next point drawn
  QPointF pixel;
  for (int i = 0; i < count; ++i) {
    for (; nextBreak != breaks.cend() && *nextBreak <= i; ++nextBreak) broken |= *nextBreak == i;
    if (!map.Pixel(map.KeyPixel(xs[i]), ys[i], pixel)) continue;
    const double c = std::floor(pixel.x() + columnShift);
    if (open && c == column && !broken) {
      if (pixel.y() < low.At.y()) low = {pixel, i};
      if (pixel.y() > high.At.y()) high = {pixel, i};
      last = {pixel, i};
      continue;
    }
    flush();
    if (FLine.size() >= limit) return false;
    if (broken && !FLine.empty()) FLineRuns.push_back(static_cast<int>(FLine.size()));
    broken = false;
    open = true;
    column = c;
    first = low = high = last = {pixel, i};
  }
  flush();
  return FLine.size() < limit;
}

void TPESCurve::LineBesideDots(const TCurveData& d, const TPixelMapping& map, const QRect& area) {
  FLine.clear();
  FLineRuns.clear();
  const int w = area.width() + 1, h = area.height() + 1;
  // The dots' scratch is free until they are painted.
  FindDepths(FSeen, w, h, FDepths, FDotRows, FDots);
  SumSeen(FSeen, w, h, FSeenSums);
  const TSeenPixels seen(FSeenSums, w);
  const int count = d.Used();
  const float* xs = d.XData();
  const float* ys = d.YData();
  const TCellMapping mapping{map.Keys.Offset - area.left(),
                             map.Keys.Scale,
                             map.ValueOffset - area.top(),
                             map.ValueScale,
                             static_cast<double>(w),
                             static_cast<double>(h),
                             w,
                             0};
  const std::vector<int>& breaks = d.Keys().Breaks();
  auto nextBreak = breaks.cbegin();
  int prev = -1;        // the latest point that is a number
  int prevColumn = -1;  // its pixel's column in the plot (-1: outside)
  int tail = -1;        // the point FLine ends with
  bool broken = false;  // the line breaks before the next point that is a number
  int runStart = 0;     // the point the stretch of line between gaps in time starts with
  TPixelBlock block;
  std::array<std::int32_t, kMapBlock> shown{};
  for (int first = 0; first < count; first += kMapBlock) {
    const int size = std::min(kMapBlock, count - first);
    block.Map(xs, ys, first, size, mapping);
    // A stretch across a gap in time, which is not drawn at all, is looked at too.
    const int left = WithGaps(shown, MayShow(block, size, FDepths, seen, w, shown), first, size,
                              nextBreak, breaks.cend());
    for (int k = 0; k < left; ++k) {
      const int j = shown[static_cast<std::size_t>(k)];
      const int i = first + j;
      const int column = block.Columns[static_cast<std::size_t>(j)];
      const int before = block.ColumnBefore(static_cast<std::size_t>(j));
      // A point in the plot is a number, and those hidden since the last one looked at were.
      if (before >= 0) {
        prev = i - 1;
        prevColumn = before;
      }
      for (; nextBreak != breaks.cend() && *nextBreak <= i; ++nextBreak) broken |= *nextBreak == i;
      const int row = block.Rows[static_cast<std::size_t>(j)];
      const int prevRow = block.RowBefore(static_cast<std::size_t>(j));
      // Else it is hidden when the boxes of its halves (or of their halves) hold only pixels
      // that hold points.
      if (prev == i - 1 && !broken && (column | prevColumn) >= 0 &&
          std::max(std::abs(column - prevColumn), std::abs(row - prevRow)) <=
              TSeenPixels::kLongestHalved &&
          seen.HalvesSeen(mapping, xs, ys, prev, i)) {
        prev = i;
        prevColumn = column;
        continue;
      }
      QPointF at;
      if (!map.Pixel(map.KeyPixel(xs[i]), ys[i], at)) continue;
      if (prev >= 0 && !broken) {
        if (tail != prev) LeadInto(xs, ys, map, prev, tail, runStart);
        FLine.push_back(at);
        tail = i;
      }
      if (broken) runStart = i;
      broken = false;
      prev = i;
      prevColumn = column;
    }
    block.LastColumn = block.Columns[static_cast<std::size_t>(size) - 1];
    block.LastRow = block.Rows[static_cast<std::size_t>(size) - 1];
    if (block.LastColumn >= 0) prev = first + size - 1;
  }
  QPointF end;
  if (prev >= 0 && map.Pixel(map.KeyPixel(xs[prev]), ys[prev], end)) FLineEnd = end;
}

void TPESCurve::LeadInto(const float* xs, const float* ys, const TPixelMapping& map, int to,
                         int tail, int runStart) {
  // How a stretch of line starts hangs on the stretches drawn just before it (its first pixel
  // joins their last; one that goes on in their direction is moved by half a pixel), so the
  // piece that leads to a visible stretch starts a few stretches that colour pixels back,
  // under the dots, or joins the piece before when that is near. A stretch colours pixels
  // when it crosses from one pixel row to the next (column, when it is wide rather than
  // tall), counted around whole numbers as the painter's pixels are.
  constexpr int kLeadStretches = 3;
  constexpr int kLeadPoints = 64;
  const auto pixelOf = [&](int k, QPointF& pixel) {
    return map.Pixel(map.KeyPixel(xs[k]), ys[k], pixel);
  };
  const auto colours = [](const QPointF& a, const QPointF& b) {
    const bool tall = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    return std::floor((tall ? a.y() : a.x()) + 0.5) != std::floor((tall ? b.y() : b.x()) + 0.5);
  };
  QPointF later;
  pixelOf(to, later);
  int from = to, stretches = 0;
  for (int k = to - 1; k >= runStart && k >= to - kLeadPoints && stretches < kLeadStretches; --k) {
    if (k == tail) {
      from = tail;
      break;
    }
    QPointF earlier;
    if (!pixelOf(k, earlier)) continue;
    stretches += colours(earlier, later) ? 1 : 0;
    from = k;
    later = earlier;
  }
  if (from != tail) {
    if (!FLine.empty()) FLineRuns.push_back(static_cast<int>(FLine.size()));
  }
  for (int k = from == tail ? from + 1 : from; k <= to; ++k) {
    QPointF pixel;
    if (pixelOf(k, pixel)) FLine.push_back(pixel);
  }
}

}  // namespace grendalux
