#include "analysis/RangeStats.h"

#include <algorithm>

namespace grendalux {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename T>
void ReadValues(const TSample& s, std::array<T, kChannelCount>& v) {
  v[chVoltage] = s.Volts;
  v[chCurrent] = s.Amps;
  v[chWatts] = s.Watts;
  v[chAmpHours] = s.AmpHours;
  v[chWattHours] = s.WattHours;
  v[chRPM] = s.RPM;
  v[chTemp1] = s.Temp1;
  v[chTemp2] = s.Temp2;
  v[chThrust] = s.Thrust;
}

bool CarriesPro(const TSample& s) {
  return s.RPM != 0.0f || s.Temp1 != 0.0f || s.Temp2 != 0.0f || s.Thrust != 0.0f;
}

}  // namespace

void TRangeIndex::Rebuild() {
  FTimes.clear();
  FBlockSums.clear();
  FLevels.clear();
  FLast = {};
  FRunning = {};
  FHasPro = false;
  Update();
}

void TRangeIndex::Update() {
  const std::size_t n = FSamples.size();
  if (n < FTimes.size()) {
    Rebuild();
    return;
  }
  for (std::size_t k = FTimes.size(); k < n; ++k) Add(FSamples[k]);
}

void TRangeIndex::Add(const TSample& s) {
  const std::size_t k = FTimes.size();
  TValues v;
  ReadValues(s, v);
  std::uint32_t t = s.Time;
  if (k > 0) {
    t = std::max(t, FTimes.back());
    const double dt = static_cast<double>(t - FTimes.back());
    for (int c = 0; c < kChannelCount; ++c) FRunning[c] += (FLast[c] + v[c]) * dt;
  }
  FTimes.push_back(t);
  FLast = v;
  FHasPro = FHasPro || CarriesPro(s);

  if (FLevels.empty()) FLevels.emplace_back();
  std::vector<TExtremes>& blocks = FLevels[0];
  if ((k & (kBlock - 1)) == 0) {
    FBlockSums.push_back(FRunning);
    TExtremes e;
    e.Min.fill(kInf);
    e.Max.fill(-kInf);
    blocks.push_back(e);
  }
  TExtremes& e = blocks.back();
  std::array<float, kChannelCount> f;
  ReadValues(s, f);
  // Comparisons that a NaN never wins: a damaged value is left out of the extremes.
  for (int c = 0; c < kChannelCount; ++c) {
    e.Min[c] = f[c] < e.Min[c] ? f[c] : e.Min[c];
    e.Max[c] = f[c] > e.Max[c] ? f[c] : e.Max[c];
  }
  if ((k & (kBlock - 1)) == kBlock - 1) Complete(0, k >> kBlockShift);
}

void TRangeIndex::Complete(std::size_t level, std::size_t node) {
  if (FLevels.size() == level + 1) FLevels.emplace_back();
  const TExtremes& child = FLevels[level][node];
  std::vector<TExtremes>& parents = FLevels[level + 1];
  const std::size_t parent = node >> kBlockShift;
  if (parent == parents.size()) {
    parents.push_back(child);
  } else {
    TExtremes& p = parents[parent];
    for (int c = 0; c < kChannelCount; ++c) {
      p.Min[c] = std::min(p.Min[c], child.Min[c]);
      p.Max[c] = std::max(p.Max[c], child.Max[c]);
    }
  }
  if ((node & (kBlock - 1)) == kBlock - 1) Complete(level + 1, parent);
}

void TRangeIndex::PrefixSum(std::size_t k, TValues& out) const {
  const std::size_t start = k & ~(kBlock - 1);
  out = FBlockSums[k >> kBlockShift];
  if (start == k) return;
  TValues prev;
  TValues v;
  ReadValues(FSamples[start], prev);
  for (std::size_t m = start; m < k; ++m) {
    ReadValues(FSamples[m + 1], v);
    const double dt = static_cast<double>(FTimes[m + 1] - FTimes[m]);
    for (int c = 0; c < kChannelCount; ++c) out[c] += (prev[c] + v[c]) * dt;
    prev = v;
  }
}

void TRangeIndex::SumBetween(std::size_t i, std::size_t j, TValues& out) const {
  if ((i >> kBlockShift) != (j >> kBlockShift)) {
    TValues lo;
    PrefixSum(j, out);
    PrefixSum(i, lo);
    for (int c = 0; c < kChannelCount; ++c) out[c] -= lo[c];
    return;
  }
  // Within one block the intervals are summed directly, free of the prefix's rounding.
  out = {};
  TValues prev;
  TValues v;
  ReadValues(FSamples[i], prev);
  for (std::size_t m = i; m < j; ++m) {
    ReadValues(FSamples[m + 1], v);
    const double dt = static_cast<double>(FTimes[m + 1] - FTimes[m]);
    for (int c = 0; c < kChannelCount; ++c) out[c] += (prev[c] + v[c]) * dt;
    prev = v;
  }
}

void TRangeIndex::ExtremesBetween(std::size_t i, std::size_t j, TExtremes& out) const {
  out.Min.fill(kInf);
  out.Max.fill(-kInf);
  const auto takeSample = [&](std::size_t k) {
    std::array<float, kChannelCount> f;
    ReadValues(FSamples[k], f);
    for (int c = 0; c < kChannelCount; ++c) {
      out.Min[c] = f[c] < out.Min[c] ? f[c] : out.Min[c];
      out.Max[c] = f[c] > out.Max[c] ? f[c] : out.Max[c];
    }
  };
  const auto takeNode = [&](const TExtremes& e) {
    for (int c = 0; c < kChannelCount; ++c) {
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

void TRangeIndex::ValuesAt(double x, std::size_t lo, TValues& out) const {
  TValues hi;
  ReadValues(FSamples[lo], out);
  ReadValues(FSamples[lo + 1], hi);
  const double t0 = FTimes[lo] / kMsPerSecond;
  const double t1 = FTimes[lo + 1] / kMsPerSecond;
  const double f = (x - t0) / (t1 - t0);
  for (int c = 0; c < kChannelCount; ++c) out[c] += (hi[c] - out[c]) * f;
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

TRangeStats TRangeIndex::Stats(double a, double b) const {
  TRangeStats r;
  r.HasPro = FHasPro;
  const std::size_t n = FTimes.size();
  if (n == 0 || !(a <= b)) return r;
  const double from = std::max(a, FTimes.front() / kMsPerSecond);
  const double to = std::min(b, FTimes.back() / kMsPerSecond);
  if (from > to) return r;
  const auto [i, end] = SamplesIn(from, to);
  // i < n and end >= 1: the clipped range holds at least one sample time at or after from,
  // and one at or before to.
  const std::size_t j = end - 1;
  r.Overlap = true;
  r.From = from;
  r.To = to;
  r.Samples = end - i;

  TValues va;
  TValues vb;
  if (FTimes[i] / kMsPerSecond == from) {
    ReadValues(FSamples[i], va);
  } else {
    ValuesAt(from, i - 1, va);
  }
  if (FTimes[j] / kMsPerSecond == to) {
    ReadValues(FSamples[j], vb);
  } else {
    ValuesAt(to, j, vb);
  }

  TValues integral;
  TExtremes extremes;
  if (r.Samples > 0) {
    TValues vi;
    TValues vj;
    ReadValues(FSamples[i], vi);
    ReadValues(FSamples[j], vj);
    SumBetween(i, j, integral);
    const double left = FTimes[i] / kMsPerSecond - from;
    const double right = to - FTimes[j] / kMsPerSecond;
    for (int c = 0; c < kChannelCount; ++c) {
      integral[c] = (va[c] + vi[c]) * 0.5 * left + integral[c] / (2 * kMsPerSecond) +
                    (vj[c] + vb[c]) * 0.5 * right;
    }
    ExtremesBetween(i, j, extremes);
  } else {
    for (int c = 0; c < kChannelCount; ++c) {
      integral[c] = (va[c] + vb[c]) * 0.5 * (to - from);
    }
  }

  const double duration = to - from;
  for (int c = 0; c < kChannelCount; ++c) {
    TChannelFigures& f = r.Figures[c];
    f.Mean = duration > 0 ? integral[c] / duration : va[c];
    if (r.Samples > 0) {
      f.Min = extremes.Min[c];
      f.Max = extremes.Max[c];
    } else {
      f.Min = std::min(va[c], vb[c]);
      f.Max = std::max(va[c], vb[c]);
    }
  }
  r.ChargeAh = integral[chCurrent] / kSecondsPerHour;
  r.EnergyWh = integral[chWatts] / kSecondsPerHour;
  r.MeterAh = vb[chAmpHours] - va[chAmpHours];
  r.MeterWh = vb[chWattHours] - va[chWattHours];
  const double watts = r.Figures[chWatts].Mean;
  if (FHasPro && watts > 0) r.GramsPerWatt = r.Figures[chThrust].Mean / watts;
  return r;
}

TRangeStats RangeStats(const TSampleStore& samples, double from, double to) {
  const TRangeIndex index(samples);
  return index.Stats(from, to);
}

}  // namespace grendalux
