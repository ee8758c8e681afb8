#pragma once
// The points of one curve and the pixel-bounded reduction used to draw them.
//
// A curve holds every point written to it; only drawing is reduced. Drawing a long curve
// walks the plot's pixel columns instead of the points: each column that holds more than a
// few points is drawn as its first point, its minimum, its maximum and its last point, so
// every extreme stays visible while the cost follows the plot's width. Column minima and
// maxima come from a min/max pyramid over blocks of points, kept up to date lazily so that
// appending a point costs O(1) amortised.
//
// The keys (X) live in a column of their own, which curves can share: the channel curves of
// one data set all have its sample times, stored once. A column can also say where its
// curves' lines break (a point not joined to the one before): at gaps in time, or where its
// writer says.

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The keys of one or more curves. Every curve that uses it reads its points' keys from it;
// it is at least as long as the longest of them.
class TCurveKeys {
 public:
  [[nodiscard]] int Size() const { return static_cast<int>(FX.size()); }
  [[nodiscard]] const float* Data() const { return FX.data(); }
  // Counts every write, resize and change of the breaks.
  [[nodiscard]] std::uint64_t Changes() const { return FChanges; }

  // Writing beyond Size() fills the gap with zeros; O(1) amortised when appending.
  void Set(int point, float x) {
    ++FChanges;
    if (point >= Size()) FX.resize(static_cast<std::size_t>(point) + 1, 0.0f);
    FX[static_cast<std::size_t>(point)] = x;
    if (point < FSortedUpTo) FSortedUpTo = point;
    if (point < FGapsUpTo) ForgetGapsFrom(point);
  }
  void Reserve(int count);
  // Size() becomes `count`: added keys read 0, keys from `count` on are forgotten.
  void Resize(int count);
  void Clear() { Resize(0); }

  // True when keys [0, count) never decrease.
  [[nodiscard]] bool IsSortedUpTo(int count) const;

  // The lines break where the keys (times) step by more than kGapIntervals sample intervals
  // or go back (SampleGaps.h), the interval found from the keys themselves; found once per
  // key written.
  void BreakAtGaps();
  // The lines break before each of these points (ascending), whatever the keys are.
  void SetBreaks(std::vector<int> breaks);
  // The points, ascending, not joined to the point before them.
  [[nodiscard]] const std::vector<int>& Breaks() const;

 private:
  void ForgetGapsFrom(int point);

  std::vector<float> FX;
  std::uint64_t FChanges = 0;
  // FX[0..FSortedUpTo) is known to be non-decreasing.
  mutable int FSortedUpTo = 0;
  bool FGaps = false;
  mutable std::vector<int> FBreaks;
  // With gaps: the breaks before points [0, FGapsUpTo) are in FBreaks, found with the
  // interval FTypicalStep, which is final once FStepFinal.
  mutable int FGapsUpTo = 0;
  mutable double FTypicalStep = 0;
  mutable bool FStepFinal = false;
};

class TCurveData {
 public:
  static constexpr int kBlockShift = 4;
  static constexpr int kBlockSize = 1 << kBlockShift;  // points per lowest pyramid entry
  // A column with at most this many points is drawn point by point.
  static constexpr int kRawColumnLimit = 4;

  // With keys of its own.
  TCurveData();
  TCurveData(const TCurveData&) = delete;
  TCurveData& operator=(const TCurveData&) = delete;

  // Points written so far: one past the highest point index written since the last Clear.
  [[nodiscard]] int Used() const { return static_cast<int>(FY.size()); }

  // Writing beyond Used() fills the gap with zeros; O(1) amortised when appending. An X
  // written here is written to the keys, for every curve that shares them.
  void SetX(int point, float x) {
    Grow(point);
    FKeys->Set(point, x);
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
    return point >= 0 && point < Used() && point < FKeys->Size() ? FKeys->Data()[point] : 0.0f;
  }
  [[nodiscard]] float Y(int point) const {
    return point >= 0 && point < Used() ? FY[static_cast<std::size_t>(point)] : 0.0f;
  }
  [[nodiscard]] const float* XData() const { return FKeys->Data(); }
  [[nodiscard]] const float* YData() const { return FY.data(); }
  // Counts every write, clear and resize, of the keys too (through any curve sharing them):
  // a drawing made of the points stays good while this is unchanged.
  [[nodiscard]] std::uint64_t Changes() const { return FChanges + FKeys->Changes(); }

  // From now on the keys are `keys`, shared with the other curves that use them; they grow
  // with this curve but never shrink with it. Points already written keep their Y only.
  void ShareKeys(std::shared_ptr<TCurveKeys> keys);
  [[nodiscard]] TCurveKeys& Keys() { return *FKeys; }
  [[nodiscard]] const TCurveKeys& Keys() const { return *FKeys; }

  // Forgets every point (storage is kept for the next fill).
  void Clear();
  // Room for `count` points, so that filling a curve of known length allocates once.
  void Reserve(int count);
  // Used() becomes `count`: added points read 0, points from `count` on are forgotten.
  void Resize(int count);

  // True when the X values never decrease; only such curves can be reduced.
  [[nodiscard]] bool IsSortedByX() const { return FKeys->IsSortedUpTo(Used()); }

  // Smallest and largest finite Y of points [first, last); false when there is none.
  [[nodiscard]] bool RangeMinMax(int first, int last, float& minY, float& maxY) const;

  // Indices of the first point with X >= key and the first with X > key (sorted curves).
  [[nodiscard]] int LowerBound(double key) const;
  [[nodiscard]] int UpperBound(double key) const;

  // The points to draw for keys from keyLo to keyHi: one point on either side of that range
  // so lines leave the plot correctly, then column by column as described above. Without
  // reduction (or for curves that are not sorted by X) every point is returned. With
  // `breaks`, the positions in `out` of the points the line must not join to the point before
  // are appended to it, ascending (a break inside a column of many points lies within one
  // pixel and is not kept).
  void Reduce(double keyLo, double keyHi, const TKeyMapping& mapping, bool reduce,
              std::vector<TCurvePoint>& out, std::vector<int>* breaks = nullptr) const;

 private:
  void Grow(int point) {
    if (point >= Used()) {
      FY.resize(static_cast<std::size_t>(point) + 1, 0.0f);
      if (point >= FKeys->Size()) FKeys->Resize(point + 1);
    }
  }
  void UpdateSummary() const;

  std::shared_ptr<TCurveKeys> FKeys;
  bool FSharedKeys = false;
  std::vector<float> FY;
  std::uint64_t FChanges = 0;
  // Pyramid level l entry j covers blocks [j << l, (j + 1) << l); min and max interleaved.
  // Only the first FSummaryBlocks lowest entries (and what is built from them) are valid.
  mutable std::vector<std::vector<float>> FLevels;
  mutable int FSummaryBlocks = 0;
};

}  // namespace grendalux
