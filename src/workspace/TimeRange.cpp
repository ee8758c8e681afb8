/*
 * Stores the range as two ordered, finite times plus an on/off flag; Clear drops only the flag,
 * and the figures then get the whole data set's limits instead.
 */
#include "workspace/TimeRange.h"

#include "analysis/RangeStats.h"

#include <algorithm>
#include <cmath>

namespace grendalux {

double TTimeRange::FromOrStart() const { return FOn ? FFrom : kWholeDataSetFrom; }

double TTimeRange::ToOrEnd() const { return FOn ? FTo : kWholeDataSetTo; }

bool TTimeRange::Set(double from, double to) {
  if (!std::isfinite(from) || !std::isfinite(to)) return false;
  FOn = true;
  FFrom = std::min(from, to);
  FTo = std::max(from, to);
  emit Changed();
  return true;
}

void TTimeRange::Clear() {
  FOn = false;
  emit Changed();
}

}  // namespace grendalux
