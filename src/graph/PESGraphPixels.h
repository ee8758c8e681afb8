#pragma once
// What the curves' drawing pieces share: the mapping of points to pixels, and the plot's
// pixels as cells that blocks of points are mapped to without a branch.

#include "plot/CurveData.h"

#include <qcustomplot.h>

#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace grendalux {

// Pixels beyond the plot at which far-away points are pinned; keeps the painter's numbers
// small without visibly bending the lines that leave the plot.
inline constexpr double kPixelMargin = 20000;

// Linear axes map keys and values to pixels with one multiply-add each.
struct TPixelMapping {
  TPixelMapping(const QRect& area, const QCPRange& keys, const QCPRange& values)
      : Left(area.left() - kPixelMargin),
        Right(area.right() + kPixelMargin),
        Top(area.top() - kPixelMargin),
        Bottom(area.bottom() + kPixelMargin) {
    Keys.Scale = area.width() / keys.size();
    Keys.Offset = area.left() - keys.lower * Keys.Scale;
    ValueScale = -area.height() / values.size();
    ValueOffset = area.bottom() - values.lower * ValueScale;
  }
  [[nodiscard]] double KeyPixel(double key) const { return Keys.Offset + key * Keys.Scale; }
  // The pixel at x of a value, pinned near the plot; false for a gap (not a number).
  bool Pixel(double x, double value, QPointF& pixel) const {
    const double y = ValueOffset + value * ValueScale;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;  // a gap, not a spike
    pixel = QPointF(std::clamp(x, Left, Right), std::clamp(y, Top, Bottom));
    return true;
  }

  TKeyMapping Keys;
  double ValueScale = 1, ValueOffset = 0;
  double Left, Right, Top, Bottom;
};

// Runs of a fixed length, so that the compiler vectorises them (with AVX2 where the
// processor has it).
inline constexpr int kRun = 64;
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define GRENDALUX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define GRENDALUX_VECTOR_CLONES
#endif

struct TCellMapping {
  double Ox, Kx, Oy, Ky;  // pixel = offset + value * scale, from the plot's corner
  double Width, Height;   // the plot's cells
  std::int32_t Stride;    // cells per row
  std::int32_t Outside;   // the cell of points outside the plot (or not numbers)
};

// Points are mapped to cells in blocks of this many.
inline constexpr int kMapBlock = 256;

}  // namespace grendalux
