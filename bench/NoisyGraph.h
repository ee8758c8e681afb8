#pragma once
// The graph benchmarks' chart: dataSets noisy curves of `points` points each, a spread
// apart, 1000x600, both ranges fixed around the data; not yet shown or drawn.

#include "graph/PESGraph.h"

#include <cmath>
#include <memory>
#include <random>

namespace grendalux::bench {

inline std::unique_ptr<PESGraph> NoisyGraph(int dataSets, int points, float spread) {
  auto g = std::make_unique<PESGraph>();
  g->resize(1000, 600);
  g->SetSubsets(dataSets);
  g->SetPoints(points);
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0, 0.2f);
  for (int s = 0; s < dataSets; ++s) {
    g->SetSubsetLabel(s, QStringLiteral("Data set %1").arg(s + 1));
    for (int p = 0; p < points; ++p) {
      g->SetXData(s, p, p * 0.229f);
      g->SetYData(s, p, 10 + s * spread + std::sin(p / 5000.0f) + noise(rng));
    }
  }
  g->SetManualScaleControlX(sgManualMinAndMax);
  g->SetManualScaleControlY(sgManualMinAndMax);
  g->SetManualMinX(0);
  g->SetManualMaxX(points * 0.229 * 1.02);
  g->SetManualMinY(0);
  g->SetManualMaxY(15);
  return g;
}

}  // namespace grendalux::bench
