#include "analysis/RangeStats.h"

#include "analysis/Readings.h"
#include "analysis/SampleGaps.h"
#include "core/ChannelTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace grendalux {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sample fields Volts to Thrust: nine floats in a row.
static_assert(offsetof(TSample, Thrust) - offsetof(TSample, Volts) == 8 * sizeof(float));
// The meter's counters: the only values whose rise is kept.
constexpr std::size_t kAhSlot = RecordSlot(chAmpHours);
constexpr std::size_t kWhSlot = RecordSlot(chWattHours);

template <typename T>
void ReadValues(const TSample& s, std::array<T, kChannelCount>& v) {
  float f[kChannelCount];
  std::memcpy(f, &s.Volts, sizeof f);
  for (int c = 0; c < kChannelCount; ++c) v[c] = f[c];
}

bool CarriesPro(const TSample& s) {
  return s.RPM != 0.0f || s.Temp1 != 0.0f || s.Temp2 != 0.0f || s.Thrust != 0.0f;
}

void Empty(std::array<float, kChannelCount>& mn, std::array<float, kChannelCount>& mx) {
  mn.fill(kInf);
  mx.fill(-kInf);
}

// The build loop's running state of the nine values, two doubles or four floats at a time
// (the compiler's vector types), the ninth alone: several times faster than one by one.
// Values that are no reading are left out as Readings.h says: an interval counts only when
// both its ends are readings; Dur keeps the time that counted, and the meter's two counters
// their rise over it. Extremes take readings only. A stretch after a gap (SampleGaps.h) starts
// with Restart: its first interval then has no length and no rise.
using TV2d = double __attribute__((vector_size(16)));
using TV4f = float __attribute__((vector_size(16)));
using TM2d = long long __attribute__((vector_size(16)));  // lane masks of a TV2d comparison

// All lanes set where the value is finite (x - x is NaN for NaN and the infinities).
inline TM2d Finite(TV2d x) { return (x - x) == TV2d{0, 0}; }

struct TLanes {
  TV2d Run[4];
  double Run8;
  TV2d Dur[4];
  double Dur8;
  double RiseAh;  // lane 0 of the second pair
  double RiseWh;  // lane 0 of the third pair
  TV2d Last[4];
  double Last8;
  TV4f Min[2];
  float Min8;
  TV4f Max[2];
  float Max8;
  std::size_t Damaged;  // samples taken with a value that is no reading

  using TD = std::array<double, kChannelCount>;
  using TF = std::array<float, kChannelCount>;

  static void Split(const TD& from, TV2d (&to)[4], double& to8) {
    for (std::size_t i = 0; i < 4; ++i) to[i] = TV2d{from[2 * i], from[2 * i + 1]};
    to8 = from[8];
  }
  static void Split(const TF& from, TV4f (&to)[2], float& to8) {
    for (std::size_t i = 0; i < 2; ++i)
      to[i] = TV4f{from[4 * i], from[4 * i + 1], from[4 * i + 2], from[4 * i + 3]};
    to8 = from[8];
  }
  static TD Join(const TV2d (&from)[4], double from8) {
    TD to;
    for (std::size_t i = 0; i < 4; ++i) to[2 * i] = from[i][0], to[2 * i + 1] = from[i][1];
    to[8] = from8;
    return to;
  }
  [[nodiscard]] TD Rise() const {
    TD to{};
    to[kAhSlot] = RiseAh;
    to[kWhSlot] = RiseWh;
    return to;
  }
  static TF Join(const TV4f (&from)[2], float from8) {
    TF to;
    for (int i = 0; i < 8; ++i) to[i] = from[i / 4][i % 4];
    to[8] = from8;
    return to;
  }

  void Load(const TD& run, const TD& dur, const TD& rise, const TD& last, const TF& mn,
            const TF& mx) {
    Split(run, Run, Run8);
    Split(dur, Dur, Dur8);
    RiseAh = rise[kAhSlot];
    RiseWh = rise[kWhSlot];
    Split(last, Last, Last8);
    Split(mn, Min, Min8);
    Split(mx, Max, Max8);
  }
  void EmptyExtremes() {
    Min[0] = Min[1] = TV4f{kInf, kInf, kInf, kInf};
    Max[0] = Max[1] = -Min[0];
    Min8 = kInf;
    Max8 = -kInf;
  }
  // The next sample starts a stretch: the interval to it is not counted.
  void Restart(const TSample& s) {
    TV4f a;
    TV4f b;
    std::memcpy(&a, &s.Volts, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&s.Volts) + sizeof a, sizeof b);
    Last[0] = TV2d{a[0], a[1]};
    Last[1] = TV2d{a[2], a[3]};
    Last[2] = TV2d{b[0], b[1]};
    Last[3] = TV2d{b[2], b[3]};
    Last8 = s.Thrust;
  }
  // Adds the interval from the last sample to s, dt ms long, and s to the extremes.
  void Take(const TSample& s, double dt) {
    TV4f a;
    TV4f b;
    std::memcpy(&a, &s.Volts, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&s.Volts) + sizeof a, sizeof b);
    const float f8 = s.Thrust;
    const TV2d d = {dt, dt};
    // Written out rather than looped, so that the state stays in registers.
    const TV2d v0 = {a[0], a[1]};
    const TV2d v1 = {a[2], a[3]};
    const TV2d v2 = {b[0], b[1]};
    const TV2d v3 = {b[2], b[3]};
    const TV2d none = {0, 0};
    const TM2d k0 = Finite(v0) & Finite(Last[0]);
    const TM2d k1 = Finite(v1) & Finite(Last[1]);
    const TM2d k2 = Finite(v2) & Finite(Last[2]);
    const TM2d k3 = Finite(v3) & Finite(Last[3]);
    Run[0] += k0 ? (Last[0] + v0) * d : none;
    Run[1] += k1 ? (Last[1] + v1) * d : none;
    Run[2] += k2 ? (Last[2] + v2) * d : none;
    Run[3] += k3 ? (Last[3] + v3) * d : none;
    Dur[0] += k0 ? d : none;
    Dur[1] += k1 ? d : none;
    Dur[2] += k2 ? d : none;
    Dur[3] += k3 ? d : none;
    RiseAh += k1[0] != 0 ? v1[0] - Last[1][0] : 0.0;
    RiseWh += k2[0] != 0 ? v2[0] - Last[2][0] : 0.0;
    Last[0] = v0;
    Last[1] = v1;
    Last[2] = v2;
    Last[3] = v3;
    const bool k8 = std::isfinite(f8) && std::isfinite(Last8);
    Run8 += k8 ? (Last8 + f8) * dt : 0.0;
    Dur8 += k8 ? dt : 0.0;
    Last8 = f8;
    const auto fa = (a - a) == TV4f{0, 0, 0, 0};
    const auto fb = (b - b) == TV4f{0, 0, 0, 0};
    Min[0] = (fa & (a < Min[0])) ? a : Min[0];
    Min[1] = (fb & (b < Min[1])) ? b : Min[1];
    Max[0] = (fa & (a > Max[0])) ? a : Max[0];
    Max[1] = (fb & (b > Max[1])) ? b : Max[1];
    const bool f8Read = std::isfinite(f8);
    Min8 = f8Read && f8 < Min8 ? f8 : Min8;
    Max8 = f8Read && f8 > Max8 ? f8 : Max8;
    const auto all = fa & fb;
    Damaged += (all[0] & all[1] & all[2] & all[3]) == 0 || !f8Read;
  }
};

}  // namespace

void TRangeIndex::Rebuild() {
  Forget();
  Update();
}

void TRangeIndex::Forget() {
  FTimes.clear();
  FStarts.clear();
  FGapStepMs = 0;
  FGapStepFinal = false;
  FBlockSums.clear();
  FBlockTimes.clear();
  FBlockRises.clear();
  FBlockDamaged.clear();
  FLevels.clear();
  FLast = {};
  FRunning = {};
  FRunningTime = {};
  FRunningRise = {};
  FDamaged = 0;
  FHasPro = false;
}

void TRangeIndex::Update() {
  const std::size_t n = FSamples.size();
  std::size_t k = FTimes.size();
  if (n < k) {
    Rebuild();
    return;
  }
  if (n == k) return;
  if (!FGapStepFinal) {
    // The interval comes from the first samples: while they arrive, the stretches found so
    // far are found again with it (a few hundred samples at most).
    const double gap = GapStepMs(FSamples);
    if (k > 0 && gap != FGapStepMs) {
      Forget();
      k = 0;
    }
    FGapStepMs = gap;
    FGapStepFinal = n > static_cast<std::size_t>(kTypicalSteps);
  }
  FTimes.resize(n);
  if (FLevels.empty()) FLevels.emplace_back();
  if (k == 0) {
    // A file opened: its blocks at once, with no copies as the vectors grow.
    FBlockSums.reserve(n / kBlock + 1);
    FBlockTimes.reserve(n / kBlock + 1);
    FBlockRises.reserve(n / kBlock + 1);
    FBlockDamaged.reserve(n / kBlock + 1);
    FLevels[0].reserve(n / kBlock + 1);
  }
  TLanes lanes{};
  if (k == 0) ReadValues(FSamples[0], FLast);
  lanes.Load(FRunning, FRunningTime, FRunningRise, FLast, FOpenBlock.Min, FOpenBlock.Max);
  lanes.Damaged = FDamaged;
  TSampleClock clock(k > 0 ? FTimes[k - 1] : FSamples[0].Time);
  const std::uint32_t limit = JoinLimitMs(FGapStepMs);
  bool pro = FHasPro;
  while (k < n) {
    if ((k & (kBlock - 1)) == 0) lanes.EmptyExtremes();
    // A block never spans two chunks of the store (chunks start at multiples of 4096).
    const std::size_t end = std::min(n, (k | (kBlock - 1)) + 1);
    const TSample* p = &FSamples[k];
    for (; k < end; ++k, ++p) {
      const bool starts = k > 0 && clock.Next(p->Time, limit);
      FTimes[k] = clock.Time();
      if (starts) {
        FStarts.push_back(k);
        lanes.Restart(*p);
      }
      lanes.Take(*p, static_cast<double>(k > 0 && !starts ? clock.Step() : 0));
      pro = pro || CarriesPro(*p);
      if ((k & (kBlock - 1)) == 0) {
        FBlockSums.push_back(TLanes::Join(lanes.Run, lanes.Run8));
        FBlockTimes.push_back(TLanes::Join(lanes.Dur, lanes.Dur8));
        FBlockRises.push_back({lanes.RiseAh, lanes.RiseWh});
        FBlockDamaged.push_back(lanes.Damaged);
      }
    }
    if ((k & (kBlock - 1)) == 0) {
      FLevels[0].push_back(
          {TLanes::Join(lanes.Min, lanes.Min8), TLanes::Join(lanes.Max, lanes.Max8)});
      Complete(0, FLevels[0].size() - 1);
    }
  }
  FRunning = TLanes::Join(lanes.Run, lanes.Run8);
  FRunningTime = TLanes::Join(lanes.Dur, lanes.Dur8);
  FRunningRise = lanes.Rise();
  FDamaged = lanes.Damaged;
  FLast = TLanes::Join(lanes.Last, lanes.Last8);
  FOpenBlock = {TLanes::Join(lanes.Min, lanes.Min8), TLanes::Join(lanes.Max, lanes.Max8)};
  FHasPro = pro;
}

void TRangeIndex::Complete(std::size_t level, std::size_t node) {
  if ((node & (kBlock - 1)) != kBlock - 1) return;  // the parent is not complete yet
  TExtremes parent{};
  Empty(parent.Min, parent.Max);
  for (std::size_t m = node + 1 - kBlock; m <= node; ++m) {
    const TExtremes& child = FLevels[level][m];
    for (int c = 0; c < kSlots; ++c) {
      parent.Min[c] = std::min(parent.Min[c], child.Min[c]);
      parent.Max[c] = std::max(parent.Max[c], child.Max[c]);
    }
  }
  if (FLevels.size() == level + 1) FLevels.emplace_back();
  FLevels[level + 1].push_back(parent);
  Complete(level + 1, FLevels[level + 1].size() - 1);
}

// Adds the interval from sample m to m + 1 to sum, time and rise, where it joins its samples
// and both ends are readings.
void TRangeIndex::AddInterval(std::size_t m, const TValues& from, const TValues& to,
                              TSpan& out) const {
  if (StartsStretch(m + 1)) return;
  const double dt = static_cast<double>(FTimes[m + 1] - FTimes[m]);
  for (int c = 0; c < kSlots; ++c) {
    if (!std::isfinite(from[c]) || !std::isfinite(to[c])) continue;
    out.Sum[c] += (from[c] + to[c]) * dt;
    out.Time[c] += dt;
  }
  for (const std::size_t c : {kAhSlot, kWhSlot})
    if (std::isfinite(from[c]) && std::isfinite(to[c])) out.Rise[c] += to[c] - from[c];
}

void TRangeIndex::PrefixSum(std::size_t k, TSpan& out) const {
  const std::size_t start = k & ~(kBlock - 1);
  out.Sum = FBlockSums[k >> kBlockShift];
  out.Time = FBlockTimes[k >> kBlockShift];
  out.Rise = {};
  out.Rise[kAhSlot] = FBlockRises[k >> kBlockShift][0];
  out.Rise[kWhSlot] = FBlockRises[k >> kBlockShift][1];
  out.Damaged = FBlockDamaged[k >> kBlockShift];
  if (start == k) return;
  TValues prev;
  TValues v;
  ReadValues(FSamples[start], prev);
  for (std::size_t m = start; m < k; ++m) {
    ReadValues(FSamples[m + 1], v);
    AddInterval(m, prev, v, out);
    out.Damaged += !analysis::IsWholeSample(FSamples[m + 1]);
    prev = v;
  }
}

void TRangeIndex::SumBetween(std::size_t i, std::size_t j, TSpan& out) const {
  if ((i >> kBlockShift) != (j >> kBlockShift)) {
    TSpan lo;
    PrefixSum(j, out);
    PrefixSum(i, lo);
    for (int c = 0; c < kSlots; ++c) {
      out.Sum[c] -= lo.Sum[c];
      out.Time[c] -= lo.Time[c];
      out.Rise[c] -= lo.Rise[c];
    }
    out.Damaged -= lo.Damaged;
    out.Damaged += !analysis::IsWholeSample(FSamples[i]);
    return;
  }
  // Within one block the intervals are summed directly, free of the prefix's rounding.
  out = {};
  TValues prev;
  TValues v;
  ReadValues(FSamples[i], prev);
  out.Damaged = !analysis::IsWholeSample(FSamples[i]);
  for (std::size_t m = i; m < j; ++m) {
    ReadValues(FSamples[m + 1], v);
    AddInterval(m, prev, v, out);
    out.Damaged += !analysis::IsWholeSample(FSamples[m + 1]);
    prev = v;
  }
}

void TRangeIndex::ExtremesBetween(std::size_t i, std::size_t j, TExtremes& out) const {
  Empty(out.Min, out.Max);
  const auto takeSample = [&](std::size_t k) {
    std::array<float, kSlots> f{};
    ReadValues(FSamples[k], f);
    for (int c = 0; c < kSlots; ++c) {
      if (!std::isfinite(f[c])) continue;
      out.Min[c] = f[c] < out.Min[c] ? f[c] : out.Min[c];
      out.Max[c] = f[c] > out.Max[c] ? f[c] : out.Max[c];
    }
  };
  const auto takeNode = [&](const TExtremes& e) {
    for (int c = 0; c < kSlots; ++c) {
      out.Min[c] = std::min(out.Min[c], e.Min[c]);
      out.Max[c] = std::max(out.Max[c], e.Max[c]);
    }
  };
  // [lo, hi) at each level: the odd ends are taken one by one, the aligned middle one level
  // up. Every node taken lies wholly inside [i, j], so it is complete.
  std::size_t lo = i;
  std::size_t hi = j + 1;
  while (lo < hi && (lo & (kBlock - 1)) != 0) takeSample(lo++);
  while (hi > lo && (hi & (kBlock - 1)) != 0) takeSample(--hi);
  lo >>= kBlockShift;
  hi >>= kBlockShift;
  for (std::size_t level = 0; lo < hi; ++level) {
    const std::vector<TExtremes>& nodes = FLevels[level];
    while (lo < hi && (lo & (kBlock - 1)) != 0) takeNode(nodes[lo++]);
    while (hi > lo && (hi & (kBlock - 1)) != 0) takeNode(nodes[--hi]);
    lo >>= kBlockShift;
    hi >>= kBlockShift;
  }
}

std::pair<std::size_t, std::size_t> TRangeIndex::SamplesIn(double from, double to) const {
  // Compared in seconds, so that a typed 0.32 meets the sample at 320 ms exactly.
  const auto first = std::partition_point(
      FTimes.begin(), FTimes.end(), [from](std::uint32_t t) { return t / kMsPerSecond < from; });
  const auto last = std::partition_point(first, FTimes.end(),
                                         [to](std::uint32_t t) { return t / kMsPerSecond <= to; });
  return {static_cast<std::size_t>(first - FTimes.begin()),
          static_cast<std::size_t>(last - FTimes.begin())};
}

namespace {

// What the figures are made of, however found: the clipped range, the curve at its ends,
// and the samples inside (the first, the last, their integral and extremes).
struct TPieces {
  double From = 0;
  double To = 0;
  std::size_t Samples = 0;
  TLanes::TD Va{};
  TLanes::TD Vb{};
  TLanes::TD Vi{};  // the first sample inside, at Ti seconds
  TLanes::TD Vj{};  // the last, at Tj
  double Ti = 0;
  double Tj = 0;
  TLanes::TD Sum{};   // twice the integral from sample i to sample j, in value * ms
  TLanes::TD Time{};  // the ms of it that counted (Readings.h, SampleGaps.h)
  TLanes::TD Rise{};  // the values' rise over the intervals that counted
  TLanes::TF Min{};   // over the samples inside
  TLanes::TF Max{};
  std::size_t Damaged = 0;  // samples inside with a value that is no reading
};

// The end of two figures that is a reading, the lesser or greater of two readings.
double Lesser(double a, double b) {
  if (!std::isfinite(a)) return std::isfinite(b) ? b : analysis::kNoFigure;
  return std::isfinite(b) ? std::min(a, b) : a;
}
double Greater(double a, double b) { return analysis::MaxOfReadings(a, b); }

// The curve at x between two samples; no value where they are not joined (SampleGaps.h).
TLanes::TD Interpolate(const TSample& lo, double tLo, const TSample& hi, double tHi, double x,
                       bool joined) {
  TLanes::TD v;
  TLanes::TD h;
  if (!joined) {
    v.fill(analysis::kNoFigure);
    return v;
  }
  ReadValues(lo, v);
  ReadValues(hi, h);
  const double f = (x - tLo) / (tHi - tLo);
  for (int c = 0; c < kChannelCount; ++c) v[c] += (h[c] - v[c]) * f;
  return v;
}

TRangeStats Finish(const TPieces& p, bool hasPro) {
  TRangeStats r;
  r.HasPro = hasPro;
  r.Overlap = true;
  r.From = p.From;
  r.To = p.To;
  r.Samples = p.Samples;
  r.DamagedSamples = p.Damaged;
  const double duration = p.To - p.From;
  // Per channel the integral and the seconds it covers, of the intervals with readings at
  // both ends, the partial ones at the range's ends included.
  TLanes::TD integral{};
  TLanes::TD seconds{};
  TLanes::TD rise{};
  const auto piece = [&](int c, double a, double b, double span) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    integral[c] += (a + b) * 0.5 * span;
    seconds[c] += span;
    rise[c] += b - a;
  };
  for (int c = 0; c < kChannelCount; ++c) {
    if (p.Samples > 0) {
      integral[c] = p.Sum[c] / (2 * kMsPerSecond);
      seconds[c] = p.Time[c] / kMsPerSecond;
      rise[c] = p.Rise[c];
      piece(c, p.Va[c], p.Vi[c], p.Ti - p.From);
      piece(c, p.Vj[c], p.Vb[c], p.To - p.Tj);
    } else {
      piece(c, p.Va[c], p.Vb[c], duration);
    }
    // Over a stretch of time without a reading there is no integral, nor a rise.
    if (duration > 0 && !(seconds[c] > 0)) integral[c] = rise[c] = analysis::kNoFigure;
  }
  for (int c = 0; c < kChannelCount; ++c) {
    const int slot = RecordSlot(c);
    TChannelFigures& f = r.Figures[c];
    if (seconds[slot] > 0) {
      f.Mean = integral[slot] / seconds[slot];
    } else {
      f.Mean = duration > 0 || !std::isfinite(p.Va[slot]) ? analysis::kNoFigure : p.Va[slot];
    }
    if (p.Samples > 0) {
      f.Min = p.Min[slot];
      f.Max = p.Max[slot];
      if (!(f.Min <= f.Max)) f.Min = f.Max = analysis::kNoFigure;  // no reading inside
    } else {
      f.Min = Lesser(p.Va[slot], p.Vb[slot]);
      f.Max = Greater(p.Va[slot], p.Vb[slot]);
    }
  }
  r.ChargeAh = integral[RecordSlot(chCurrent)] / kSecondsPerHour;
  r.EnergyWh = integral[RecordSlot(chWatts)] / kSecondsPerHour;
  // The counters' rise per stretch: one that starts over after a gap adds its new count.
  const auto counter = [&](int slot) {
    return duration > 0 || std::isfinite(p.Va[slot]) ? rise[slot] : analysis::kNoFigure;
  };
  r.MeterAh = counter(RecordSlot(chAmpHours));
  r.MeterWh = counter(RecordSlot(chWattHours));
  const double watts = r.Figures[chWatts].Mean;
  const double thrust = r.Figures[chThrust].Mean;
  if (hasPro && watts > 0 && std::isfinite(thrust)) r.GramsPerWatt = thrust / watts;
  return r;
}

// The smallest time in ms whose seconds (ms / 1000) are at least x, or above x when
// `above`; 2^32 when there is none. Integer thresholds spare a division per sample.
std::uint64_t ThresholdMs(double x, bool above) {
  const auto meets = [x, above](std::uint64_t m) {
    return above ? m / kMsPerSecond > x : m / kMsPerSecond >= x;
  };
  constexpr std::uint64_t kNone = std::uint64_t{1} << 32;
  if (meets(0)) return 0;
  if (!meets(kNone - 1)) return kNone;
  auto m =
      static_cast<std::uint64_t>(std::clamp(std::ceil(x * kMsPerSecond), 0.0, double(kNone - 1)));
  while (m > 0 && meets(m - 1)) --m;
  while (!meets(m)) ++m;
  return m;
}

}  // namespace

TRangeStats TRangeIndex::Stats(double a, double b) const {
  const std::size_t n = FTimes.size();
  if (n == 0 || !(a <= b)) {
    TRangeStats none;
    none.HasPro = FHasPro;
    return none;
  }
  TPieces p;
  p.From = std::max(a, FTimes.front() / kMsPerSecond);
  p.To = std::min(b, FTimes.back() / kMsPerSecond);
  if (p.From > p.To) {
    TRangeStats none;
    none.HasPro = FHasPro;
    return none;
  }
  const auto [i, end] = SamplesIn(p.From, p.To);
  // i < n and end >= 1: the clipped range holds at least one sample time at or after From,
  // and one at or before To.
  const std::size_t j = end - 1;
  p.Samples = end - i;
  const auto sec = [this](std::size_t k) { return FTimes[k] / kMsPerSecond; };
  if (sec(i) == p.From) {
    ReadValues(FSamples[i], p.Va);
  } else {
    p.Va = Interpolate(FSamples[i - 1], sec(i - 1), FSamples[i], sec(i), p.From, !StartsStretch(i));
  }
  if (sec(j) == p.To) {
    ReadValues(FSamples[j], p.Vb);
  } else {
    p.Vb =
        Interpolate(FSamples[j], sec(j), FSamples[j + 1], sec(j + 1), p.To, !StartsStretch(j + 1));
  }
  if (p.Samples > 0) {
    ReadValues(FSamples[i], p.Vi);
    ReadValues(FSamples[j], p.Vj);
    p.Ti = sec(i);
    p.Tj = sec(j);
    TSpan span;
    SumBetween(i, j, span);
    p.Sum = span.Sum;
    p.Time = span.Time;
    p.Rise = span.Rise;
    p.Damaged = span.Damaged;
    TExtremes e{};
    ExtremesBetween(i, j, e);
    p.Min = e.Min;
    p.Max = e.Max;
  }
  return Finish(p, FHasPro);
}

TRangeStats RangeStats(const TSampleStore& samples, double a, double b) {
  // One pass, reading the times as the index does (never going back), without keeping
  // anything per sample.
  const bool valid = !samples.empty() && a <= b;
  const std::uint64_t fromMs = valid ? ThresholdMs(a, false) : 0;
  const std::uint64_t pastMs = valid ? ThresholdMs(b, true) : 0;  // first time past b
  const TSample* before = nullptr;                                // the last sample before a
  const TSample* first = nullptr;  // the first and last sample inside
  const TSample* last = nullptr;
  const TSample* after = nullptr;  // the first sample past b
  std::uint32_t tBefore = 0;
  std::uint32_t tFirst = 0;
  std::uint32_t tLast = 0;
  std::uint32_t tAfter = 0;
  bool joinedFirst = true;  // whether `first` (or `after` when none) is joined to `before`
  bool joinedAfter = true;  // whether `after` is joined to `last`
  TSampleClock clock(valid ? samples[0].Time : 0);
  const std::uint32_t limit = valid ? JoinLimitMs(GapStepMs(samples)) : 0;
  std::size_t count = 0;
  bool pro = false;
  TLanes lanes{};
  samples.ForEachRun([&](std::span<const TSample> run) {
    for (const TSample& s : run) {
      const bool starts = clock.Next(s.Time, limit);
      const std::uint32_t t = clock.Time();
      pro = pro || CarriesPro(s);
      if (after != nullptr || !valid) continue;  // only the Pro channels are looked for
      if (t < fromMs) {
        before = &s;
        tBefore = t;
      } else if (t >= pastMs) {
        after = &s;
        tAfter = t;
        joinedAfter = !starts;
        if (first == nullptr) joinedFirst = !starts;
      } else {
        if (first == nullptr) {
          first = &s;
          tFirst = tLast = t;
          joinedFirst = !starts;
          TLanes::TD v;
          ReadValues(s, v);
          TLanes::TF mn;
          TLanes::TF mx;
          Empty(mn, mx);
          lanes.Load({}, {}, {}, v, mn, mx);
          lanes.Damaged = 0;
        }
        if (starts) lanes.Restart(s);
        lanes.Take(s, starts ? 0.0 : static_cast<double>(t - tLast));
        last = &s;
        tLast = t;
        ++count;
      }
    }
  });
  TRangeStats none;
  none.HasPro = pro;
  if (!valid) return none;
  TPieces p;
  p.From = std::max(a, samples[0].Time / kMsPerSecond);
  p.To = std::min(b, clock.Time() / kMsPerSecond);
  if (p.From > p.To) return none;
  p.Samples = count;
  const auto sec = [](std::uint32_t ms) { return ms / kMsPerSecond; };
  // The neighbours below exist whenever they are read: see TRangeIndex::Stats.
  if (first != nullptr && sec(tFirst) == p.From) {
    ReadValues(*first, p.Va);
  } else {
    const TSample* hi = first != nullptr ? first : after;
    const std::uint32_t tHi = first != nullptr ? tFirst : tAfter;
    p.Va = Interpolate(*before, sec(tBefore), *hi, sec(tHi), p.From, joinedFirst);
  }
  if (last != nullptr && sec(tLast) == p.To) {
    ReadValues(*last, p.Vb);
  } else {
    const TSample* lo = last != nullptr ? last : before;
    const std::uint32_t tLo = last != nullptr ? tLast : tBefore;
    p.Vb = Interpolate(*lo, sec(tLo), *after, sec(tAfter), p.To, joinedAfter);
  }
  if (count > 0) {
    ReadValues(*first, p.Vi);
    ReadValues(*last, p.Vj);
    p.Ti = sec(tFirst);
    p.Tj = sec(tLast);
    p.Sum = TLanes::Join(lanes.Run, lanes.Run8);
    p.Time = TLanes::Join(lanes.Dur, lanes.Dur8);
    p.Rise = lanes.Rise();
    p.Damaged = lanes.Damaged;
    p.Min = TLanes::Join(lanes.Min, lanes.Min8);
    p.Max = TLanes::Join(lanes.Max, lanes.Max8);
  }
  return Finish(p, pro);
}

}  // namespace grendalux
