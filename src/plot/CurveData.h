#pragma once
// The points of one curve and the pixel-bounded reduction used to draw them.
//
// A curve holds every point written to it; only drawing is reduced. Drawing a long curve
// walks the plot's pixel columns instead of the points: each column that holds more than a
// few points is drawn as its first point, its minimum, its maximum and its last point, so
// every extreme stays visible while the cost follows the plot's width. Column minima and
// maxima come from a min/max pyramid over blocks of points, kept up to date lazily so that
// appending a point costs O(1) amortised.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grendalux {

// One point handed to the painter, in graph units.
struct TCurvePoint {
  double Key;
  double Value;
};

// Linear mapping of keys to pixel columns: pixel = Offset + key * Scale (Scale > 0).
struct TKeyMapping {
  double Offset = 0;
  double Scale = 1;
};

class TCurveData {
 public:
  static constexpr int kBlockShift = 4;
  static constexpr int kBlockSize = 1 << kBlockShift;  // points per lowest pyramid entry
  // A column with at most this many points is drawn point by point.
  static constexpr int kRawColumnLimit = 4;

  // Points written so far: one past the highest point index written since the last Clear.
  [[nodiscard]] int Used() const { return static_cast<int>(FX.size()); }

  // Writing beyond Used() fills the gap with zeros; O(1) amortised when appending.
  void SetX(int point, float x) {
    ++FChanges;
    Grow(point);
    FX[static_cast<std::size_t>(point)] = x;
    if (point < FSortedUpTo) FSortedUpTo = point;
  }
  void SetY(int point, float y) {
    ++FChanges;
    Grow(point);
    FY[static_cast<std::size_t>(point)] = y;
    const int block = point >> kBlockShift;
    if (block < FSummaryBlocks) FSummaryBlocks = block;
  }
  void Set(int point, float x, float y) {
    SetX(point, x);
    SetY(point, y);
  }
  [[nodiscard]] float X(int point) const {
    return point >= 0 && point < Used() ? FX[static_cast<std::size_t>(point)] : 0.0f;
  }
  [[nodiscard]] float Y(int point) const {
    return point >= 0 && point < Used() ? FY[static_cast<std::size_t>(point)] : 0.0f;
  }
  [[nodiscard]] const float* XData() const { return FX.data(); }
  [[nodiscard]] const float* YData() const { return FY.data(); }
  // Counts every write, clear and resize: a drawing made of the points stays good while
  // this is unchanged.
  [[nodiscard]] std::uint64_t Changes() const { return FChanges; }

  // Forgets every point (storage is kept for the next fill).
  void Clear();
  // Room for `count` points, so that filling a curve of known length allocates once.
  void Reserve(int count);
  // Used() becomes `count`: added points read 0, points from `count` on are forgotten.
  void Resize(int count);

  // True when the X values never decrease; only such curves can be reduced.
  [[nodiscard]] bool IsSortedByX() const;

  // Smallest and largest finite Y of points [first, last); false when there is none.
  [[nodiscard]] bool RangeMinMax(int first, int last, float& minY, float& maxY) const;

  // Indices of the first point with X >= key and the first with X > key (sorted curves).
  [[nodiscard]] int LowerBound(double key) const;
  [[nodiscard]] int UpperBound(double key) const;

  // The points to draw for keys from keyLo to keyHi: one point on either side of that range
  // so lines leave the plot correctly, then column by column as described above. Without
  // reduction (or for curves that are not sorted by X) every point is returned.
  void Reduce(double keyLo, double keyHi, const TKeyMapping& mapping, bool reduce,
              std::vector<TCurvePoint>& out) const;

 private:
  void Grow(int point) {
    if (point >= Used()) {
      FX.resize(static_cast<std::size_t>(point) + 1, 0.0f);
      FY.resize(static_cast<std::size_t>(point) + 1, 0.0f);
    }
  }
  void UpdateSummary() const;
  void UpdateSorted() const;

  std::vector<float> FX, FY;
  std::uint64_t FChanges = 0;
  // X[0..FSortedUpTo) is known to be non-decreasing.
  mutable int FSortedUpTo = 0;
  // Pyramid level l entry j covers blocks [j << l, (j + 1) << l); min and max interleaved.
  // Only the first FSummaryBlocks lowest entries (and what is built from them) are valid.
  mutable std::vector<std::vector<float>> FLevels;
  mutable int FSummaryBlocks = 0;
};

}  // namespace grendalux
