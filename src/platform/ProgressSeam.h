#pragma once
// How long work (reading, writing, recovering files) says how far it has come and learns
// whether to go on: the window shows a progress dialog through it, the command-line tool a
// line on a terminal, tests cancel through it.

#include <cstdint>
#include <functional>

namespace grendalux {

// Called now and then with the part done out of the whole, in the work's own units
// (0 <= done <= total; total 0 when the whole is not known). Returning false asks the work
// to stop: it then leaves nothing half done (no half-written file) and reports that it was
// cancelled. An empty function: no one is told and nothing is cancelled.
using TProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Tells `progress`, when there is one; false when it asked to stop.
inline bool ReportProgress(const TProgress& progress, std::int64_t done, std::int64_t total) {
  return !progress || progress(done, total);
}

}  // namespace grendalux
