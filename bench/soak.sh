#!/usr/bin/env bash
# The soak run (bench/soak.cpp) under ThreadSanitizer, then AddressSanitizer (with
# UndefinedBehaviorSanitizer), each in its own build folder, then without a sanitizer in build/
# for the memory figures (AddressSanitizer's quarantine holds up to 256 MB of freed memory, so
# its resident size grows by design). Only the soak program is built.
#
#   bench/soak.sh [MINUTES] [CYCLE_MS] [SANITIZED_MINUTES]
#
# MINUTES (default 10) is the plain run's length; each sanitized run lasts SANITIZED_MINUTES
# (default MINUTES, at most 10: the sanitizers find races in the first cycles, and the long
# plain run is the one that shows hangs and growth). A cycle every CYCLE_MS (default 3000).
# Prints each run's figures and the number of sanitizer reports; exits non-zero on a report,
# a hang or a failed run. Not part of CI.
set -euo pipefail
# shellcheck source=../scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
cd "$GRENDALUX_ROOT"

minutes="${1:-10}"
cycle="${2:-3000}"
sanitized="${3:-$((minutes < 10 ? minutes : 10))}"
case "$minutes$cycle$sanitized" in ''|*[!0-9]*)
  echo "usage: bench/soak.sh [MINUTES] [CYCLE_MS] [SANITIZED_MINUTES]" >&2; exit 2 ;;
esac

status=0
for kind in tsan asan plain; do
  dir="build-soak-$kind"
  option=-DGRENDALUX_TSAN=ON
  [ "$kind" = asan ] && option=-DGRENDALUX_ASAN=ON
  extra=(-DGRENDALUX_TESTS=OFF)
  length=$sanitized
  if [ "$kind" = plain ]; then dir=build; option=-DGRENDALUX_BENCH=ON; extra=(); length=$minutes; fi
  grendalux_configure "$dir" "$option" -DGRENDALUX_BENCH=ON "${extra[@]}"
  cmake --build "$dir" -j2 --target soak
  log="$dir/soak.log"
  echo "== soak under $kind: $length min, a cycle every $cycle ms" >&2
  set +e
  TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1}" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
  QT_QPA_PLATFORM=offscreen \
    "$dir/bench/soak" --seconds $((length * 60)) --cycle-ms "$cycle" >"$dir/soak.out" 2>"$log"
  rc=$?
  set -e
  reports=$(grep -cE '^(WARNING: ThreadSanitizer|==[0-9]+==ERROR: (AddressSanitizer|LeakSanitizer))|runtime error:' "$log" || true)
  cat "$dir/soak.out"
  echo "exit_code: $rc"
  echo "sanitizer_reports: $reports (log: $log)"
  if [ "$rc" -ne 0 ] || [ "$reports" -ne 0 ]; then status=1; fi
done
exit $status
