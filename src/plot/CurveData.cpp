#include "plot/CurveData.h"

#include "analysis/SampleGaps.h"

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

// --- TCurveKeys ----------------------------------------------------------------------

void TCurveKeys::Reserve(int count) {
  if (count > 0) FX.reserve(static_cast<std::size_t>(count));
}

void TCurveKeys::Resize(int count) {
  ++FChanges;
  count = std::max(count, 0);
  FX.resize(static_cast<std::size_t>(count), 0.0f);
  FSortedUpTo = std::min(FSortedUpTo, count);
  if (count < FGapsUpTo) ForgetGapsFrom(count);
}

bool TCurveKeys::IsSortedUpTo(int count) const {
  count = std::min(count, Size());
  if (FSortedUpTo < count) {
    int i = std::max(FSortedUpTo, 1);
    while (i < count && FX[static_cast<std::size_t>(i)] >= FX[static_cast<std::size_t>(i) - 1]) ++i;
    FSortedUpTo = std::min(i, count);
  }
  return FSortedUpTo >= count;
}

void TCurveKeys::BreakAtGaps() {
  ++FChanges;
  FGaps = true;
  FBreaks.clear();
  FGapsUpTo = 0;
  FStepFinal = false;
}

void TCurveKeys::SetBreaks(std::vector<int> breaks) {
  ++FChanges;
  FGaps = false;
  FBreaks = std::move(breaks);
}

void TCurveKeys::ForgetGapsFrom(int point) {
  // A key decides the breaks before it and after it.
  FGapsUpTo = point;
  FBreaks.erase(std::lower_bound(FBreaks.begin(), FBreaks.end(), point), FBreaks.end());
  // The interval comes from the first keys.
  if (point <= kTypicalSteps) FStepFinal = false;
}

const std::vector<int>& TCurveKeys::Breaks() const {
  const int n = Size();
  if (!FGaps || FGapsUpTo >= n) return FBreaks;
  if (!FStepFinal) {
    const double step =
        TypicalSampleStep(n, [this](int i) { return FX[static_cast<std::size_t>(i)]; });
    FStepFinal = n > kTypicalSteps;
    if (step != FTypicalStep) {
      FTypicalStep = step;
      FBreaks.clear();
      FGapsUpTo = 0;
    }
  }
  // Each key is looked at once after it is written, not at every draw.
  const double gap = GapStep(FTypicalStep);
  for (int i = std::max(FGapsUpTo, 1); i < n; ++i) {
    const float x = FX[static_cast<std::size_t>(i)];
    // Beyond what rounding the times to floats can add: late in a long recording a float
    // second is coarse, and a step of exactly five intervals must still be joined.
    const double rounding = std::nextafter(x, kInf) - x;
    if (StartsStretch(FX[static_cast<std::size_t>(i) - 1], x, gap + rounding)) FBreaks.push_back(i);
  }
  FGapsUpTo = n;
  return FBreaks;
}

// --- TCurveData ----------------------------------------------------------------------

TCurveData::TCurveData() : FKeys(std::make_shared<TCurveKeys>()) {}

void TCurveData::ShareKeys(std::shared_ptr<TCurveKeys> keys) {
  if (!keys || keys == FKeys) return;
  // Changes() must never come back to a count it had with the other keys.
  FChanges += FKeys->Changes() + 1;
  FKeys = std::move(keys);
  FSharedKeys = true;
  if (FKeys->Size() < Used()) FKeys->Resize(Used());
}

void TCurveData::Clear() {
  ++FChanges;
  FY.clear();
  if (!FSharedKeys) FKeys->Clear();
  FSummaryBlocks = 0;
  for (auto& level : FLevels) level.clear();
}

void TCurveData::Reserve(int count) {
  if (count <= 0) return;
  FY.reserve(static_cast<std::size_t>(count));
  FKeys->Reserve(count);
}

void TCurveData::Resize(int count) {
  ++FChanges;
  count = std::max(count, 0);
  const int kept = std::min(count, Used());
  FY.resize(static_cast<std::size_t>(count), 0.0f);
  // Shared keys are the other curves' too: they only grow.
  if (!FSharedKeys || FKeys->Size() < count) FKeys->Resize(count);
  // Only whole blocks of points that are still there keep their summary.
  FSummaryBlocks = std::min(FSummaryBlocks, kept >> kBlockShift);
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
  const float* xs = XData();
  return static_cast<int>(
      std::lower_bound(xs, xs + Used(), key, [](float x, double k) { return x < k; }) - xs);
}

int TCurveData::UpperBound(double key) const {
  const float* xs = XData();
  return static_cast<int>(
      std::upper_bound(xs, xs + Used(), key, [](double k, float x) { return k < x; }) - xs);
}

void TCurveData::Reduce(double keyLo, double keyHi, const TKeyMapping& m, bool reduce,
                        std::vector<TCurvePoint>& out, std::vector<int>* breaks) const {
  const int n = Used();
  if (n == 0) return;
  const float* xs = XData();
  const auto point = [xs, this](int i) {
    return TCurvePoint{xs[i], FY[static_cast<std::size_t>(i)]};
  };
  const std::vector<int>* gaps = breaks ? &FKeys->Breaks() : nullptr;
  const bool canReduce =
      reduce && std::isfinite(m.Scale) && m.Scale > 0 && std::isfinite(m.Offset) && IsSortedByX();
  if (!canReduce) {
    const int first = static_cast<int>(out.size());
    out.reserve(out.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(point(i));
    if (gaps) {
      for (const int b : *gaps) {
        if (b > 0 && b < n) breaks->push_back(first + b);
      }
    }
    return;
  }
  // The visible points plus one neighbour on each side.
  int begin = LowerBound(keyLo);
  if (begin > 0) --begin;
  int end = UpperBound(keyHi);
  if (end < n) ++end;

  // Whether point k (> begin) starts a new line; asked with k ascending.
  std::vector<int>::const_iterator nextGap;
  if (gaps) nextGap = std::upper_bound(gaps->begin(), gaps->end(), begin);
  const auto breakBefore = [&](int k) {
    if (!gaps) return false;
    while (nextGap != gaps->end() && *nextGap < k) ++nextGap;
    return nextGap != gaps->end() && *nextGap == k;
  };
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
      for (int k = i; k < j; ++k) {
        if (breakBefore(k)) breaks->push_back(static_cast<int>(out.size()));
        out.push_back(point(k));
      }
    } else {
      // A gap between two points of one column is narrower than a pixel: only one before
      // the column is kept.
      float mn = 0, mx = 0;
      const TCurvePoint head = point(i), tail = point(j - 1);
      if (breakBefore(i)) breaks->push_back(static_cast<int>(out.size()));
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
