#include "plot/CurveData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace grendalux {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// NaN never compares, so it never becomes a minimum or maximum.
inline void Fold(float v, float& mn, float& mx) {
  if (v < mn) mn = v;
  if (v > mx) mx = v;
}

}  // namespace

void TCurveData::Clear() {
  ++FChanges;
  FX.clear();
  FY.clear();
  FSortedUpTo = 0;
  FSummaryBlocks = 0;
  for (auto& level : FLevels) level.clear();
}

void TCurveData::Reserve(int count) {
  if (count <= 0) return;
  FX.reserve(static_cast<std::size_t>(count));
  FY.reserve(static_cast<std::size_t>(count));
}

void TCurveData::Resize(int count) {
  ++FChanges;
  count = std::max(count, 0);
  const int kept = std::min(count, Used());
  FX.resize(static_cast<std::size_t>(count), 0.0f);
  FY.resize(static_cast<std::size_t>(count), 0.0f);
  FSortedUpTo = std::min(FSortedUpTo, kept);
  // Only whole blocks of points that are still there keep their summary.
  FSummaryBlocks = std::min(FSummaryBlocks, kept >> kBlockShift);
}

void TCurveData::UpdateSorted() const {
  const int n = Used();
  int i = std::max(FSortedUpTo, 1);
  while (i < n && FX[static_cast<std::size_t>(i)] >= FX[static_cast<std::size_t>(i) - 1]) ++i;
  FSortedUpTo = std::min(i, n);
}

bool TCurveData::IsSortedByX() const {
  if (FSortedUpTo < Used()) UpdateSorted();
  return FSortedUpTo >= Used();
}

void TCurveData::UpdateSummary() const {
  const int blocks = Used() >> kBlockShift;
  if (FSummaryBlocks >= blocks && !FLevels.empty() &&
      static_cast<int>(FLevels[0].size()) == 2 * blocks) {
    return;
  }
  if (FLevels.empty()) FLevels.emplace_back();
  // Lowest level: straight from the points.
  std::vector<float>& l0 = FLevels[0];
  l0.resize(2 * static_cast<std::size_t>(blocks));
  for (int b = FSummaryBlocks; b < blocks; ++b) {
    float mn = kInf, mx = -kInf;
    const float* y = FY.data() + (static_cast<std::size_t>(b) << kBlockShift);
    for (int k = 0; k < kBlockSize; ++k) Fold(y[k], mn, mx);
    l0[2 * static_cast<std::size_t>(b)] = mn;
    l0[2 * static_cast<std::size_t>(b) + 1] = mx;
  }
  // Upper levels: pairs of the level below, rebuilt from the first entry that changed.
  int count = blocks;
  int firstChanged = FSummaryBlocks;
  for (std::size_t l = 1; count > 1; ++l) {
    const int upper = count / 2;
    firstChanged /= 2;
    if (FLevels.size() <= l) FLevels.emplace_back();
    const std::vector<float>& below = FLevels[l - 1];
    std::vector<float>& level = FLevels[l];
    level.resize(2 * static_cast<std::size_t>(upper));
    for (int j = firstChanged; j < upper; ++j) {
      const std::size_t a = 4 * static_cast<std::size_t>(j);
      level[2 * static_cast<std::size_t>(j)] = std::min(below[a], below[a + 2]);
      level[2 * static_cast<std::size_t>(j) + 1] = std::max(below[a + 1], below[a + 3]);
    }
    count = upper;
  }
  FSummaryBlocks = blocks;
}

bool TCurveData::RangeMinMax(int first, int last, float& minY, float& maxY) const {
  first = std::max(first, 0);
  last = std::min(last, Used());
  float mn = kInf, mx = -kInf;
  if (last - first < 2 * kBlockSize) {
    for (int i = first; i < last; ++i) Fold(FY[static_cast<std::size_t>(i)], mn, mx);
  } else {
    UpdateSummary();
    int a = first, b = last;
    while (a < b && (a & (kBlockSize - 1)) != 0) Fold(FY[static_cast<std::size_t>(a++)], mn, mx);
    while (b > a && (b & (kBlockSize - 1)) != 0) Fold(FY[static_cast<std::size_t>(--b)], mn, mx);
    int ba = a >> kBlockShift, bb = b >> kBlockShift;
    for (std::size_t l = 0; ba < bb; ++l) {
      const std::vector<float>& level = FLevels[l];
      if (ba & 1) {
        Fold(level[2 * static_cast<std::size_t>(ba)], mn, mx);
        Fold(level[2 * static_cast<std::size_t>(ba) + 1], mn, mx);
        ++ba;
      }
      if (bb & 1) {
        --bb;
        Fold(level[2 * static_cast<std::size_t>(bb)], mn, mx);
        Fold(level[2 * static_cast<std::size_t>(bb) + 1], mn, mx);
      }
      ba >>= 1;
      bb >>= 1;
    }
  }
  if (mn > mx) return false;
  minY = mn;
  maxY = mx;
  return true;
}

int TCurveData::LowerBound(double key) const {
  return static_cast<int>(
      std::lower_bound(FX.begin(), FX.end(), key, [](float x, double k) { return x < k; }) -
      FX.begin());
}

int TCurveData::UpperBound(double key) const {
  return static_cast<int>(
      std::upper_bound(FX.begin(), FX.end(), key, [](double k, float x) { return k < x; }) -
      FX.begin());
}

void TCurveData::Reduce(double keyLo, double keyHi, const TKeyMapping& m, bool reduce,
                        std::vector<TCurvePoint>& out) const {
  const int n = Used();
  if (n == 0) return;
  const auto point = [this](int i) {
    return TCurvePoint{FX[static_cast<std::size_t>(i)], FY[static_cast<std::size_t>(i)]};
  };
  const bool canReduce =
      reduce && std::isfinite(m.Scale) && m.Scale > 0 && std::isfinite(m.Offset) && IsSortedByX();
  if (!canReduce) {
    out.reserve(out.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(point(i));
    return;
  }
  // The visible points plus one neighbour on each side.
  int begin = LowerBound(keyLo);
  if (begin > 0) --begin;
  int end = UpperBound(keyHi);
  if (end < n) ++end;

  const float* xs = FX.data();
  // Recordings are nearly evenly spaced: guess where a column ends from the mean spacing and
  // search outwards from there, touching memory near the guess only.
  const double spacing =
      end - begin > 1 ? (double{xs[end - 1]} - xs[begin]) / (end - begin - 1) : 0;
  const double pointsPerPixel = spacing > 0 ? 1 / (spacing * m.Scale) : 0;
  int i = begin;
  while (i < end) {
    const double column = std::floor(m.Offset + xs[i] * m.Scale);
    // The same formula decides every point's column, so no point is counted twice.
    const auto inColumn = [&](int k) { return std::floor(m.Offset + xs[k] * m.Scale) <= column; };
    // j = the first point after i outside the column (or end).
    int lo = i + 1, hi = end;
    const double guess = i + 1 + (column + 1 - (m.Offset + xs[i] * m.Scale)) * pointsPerPixel;
    const int g = guess >= end ? end : std::max(lo, static_cast<int>(guess));
    if (g < end && inColumn(g)) {
      lo = g + 1;
      for (int step = 1;; step *= 2) {
        const int p = lo + step - 1;
        if (p >= end) break;
        if (!inColumn(p)) {
          hi = p;
          break;
        }
        lo = p + 1;
      }
    } else {
      hi = g;
      for (int step = 1;; step *= 2) {
        const int p = hi - step;
        if (p < lo) break;
        if (inColumn(p)) {
          lo = p + 1;
          break;
        }
        hi = p;
      }
    }
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (inColumn(mid)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    const int j = lo;
    if (j - i <= kRawColumnLimit) {
      for (int k = i; k < j; ++k) out.push_back(point(k));
    } else {
      float mn = 0, mx = 0;
      const TCurvePoint head = point(i), tail = point(j - 1);
      out.push_back(head);
      if (RangeMinMax(i, j, mn, mx)) {
        // Visit the nearer extreme first so the column is drawn as one vertical stroke.
        const bool minFirst = std::abs(head.Value - mn) <= std::abs(head.Value - mx);
        out.push_back({head.Key, minFirst ? mn : mx});
        out.push_back({head.Key, minFirst ? mx : mn});
      }
      out.push_back(tail);
    }
    i = j;
  }
}

}  // namespace grendalux
