#!/bin/sh
# Start-up and open-to-idle of the window against a minimal Qt window, side by side under
# Xvfb, plus the command-line plot of the same long file. Medians, spreads and ratios.
#
#   bench/startup.sh [BUILD_DIR] [RUNS]
#
# Start-up: from the program's start until the X server maps its window (MapNotify, heard
# by bench_mapwatch). Open-to-idle: the window started with a 1,000,000-sample file, until
# it last used the processor before 300 ms of quiet (reading, filling and drawing done).
# Needs the targets grendalux grendalux-cli bench_yardstick bench_mapwatch bench_make_qmd.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-11}

if [ -z "${GRENDALUX_BENCH_INNER:-}" ]; then
  export GRENDALUX_BENCH_INNER=1
  exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$BUILD" "$RUNS"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

LONG="$WORK/long.qmd"
"$BUILD/bench/bench_make_qmd" "$LONG" 1000000
WATCH="$BUILD/bench/bench_mapwatch"
APP="$BUILD/bin/grendalux"
CLI="$BUILD/bin/grendalux-cli"

# One warm-up of each, so that no run pays for cold caches alone.
"$WATCH" -- "$BUILD/bench/bench_yardstick" >/dev/null
"$WATCH" -- "$APP" >/dev/null
"$WATCH" --idle 300 -- "$APP" "$LONG" >/dev/null

: >"$WORK/yard" ; : >"$WORK/empty" ; : >"$WORK/emptyidle" ; : >"$WORK/open" ; : >"$WORK/openmap" ; : >"$WORK/plot" ; : >"$WORK/rss0" ; : >"$WORK/rss1"
r=0
while [ "$r" -lt "$RUNS" ]; do
  # Interleaved, so that the machine's load falls on all of them alike.
  "$WATCH" -- "$BUILD/bench/bench_yardstick" | sed -n 's/map_ms=\([0-9.]*\).*/\1/p' >>"$WORK/yard"
  out=$("$WATCH" --idle 300 -- "$APP")
  echo "$out" | sed -n 's/map_ms=\([0-9.]*\).*/\1/p' >>"$WORK/empty"
  echo "$out" | sed -n 's/.*idle_ms=\([0-9.]*\).*/\1/p' >>"$WORK/emptyidle"
  echo "$out" | sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' >>"$WORK/rss0"
  out=$("$WATCH" --idle 300 -- "$APP" "$LONG")
  echo "$out" | sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' >>"$WORK/rss1"
  echo "$out" | sed -n 's/.*idle_ms=\([0-9.]*\).*/\1/p' >>"$WORK/open"
  echo "$out" | sed -n 's/map_ms=\([0-9.]*\).*/\1/p' >>"$WORK/openmap"
  t0=$(date +%s%N)
  "$CLI" plot --graph voltage "$LONG" "$WORK/plot.png"
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 ))" | awk '{ printf "%.1f\n", $1 / 1000 }' >>"$WORK/plot"
  r=$((r + 1))
done

python3 - "$WORK" <<'PY'
import statistics, sys
w = sys.argv[1]
def load(n):
    return [float(x) for x in open(f"{w}/{n}").read().split()]
yard, empty, emptyidle, opened, openmap, plot = (
    load(n) for n in ("yard", "empty", "emptyidle", "open", "openmap", "plot"))
def show(name, v):
    print(f"{name:34s} median {statistics.median(v):8.1f} ms   min {min(v):8.1f}   max {max(v):8.1f}   n={len(v)}")
show("yardstick window mapped", yard)
show("grendalux window mapped", empty)
show("grendalux window complete, idle", emptyidle)
show("grendalux + 1M file: mapped", openmap)
show("grendalux + 1M file: idle", opened)
show("grendalux-cli plot 1M to PNG", plot)
ratios = [e / y for e, y in zip(empty, yard)]
print(f"start-up / yardstick (pairwise)   median {statistics.median(ratios):.2f}   min {min(ratios):.2f}   max {max(ratios):.2f}")
print(f"start-up / yardstick (medians)    {statistics.median(empty) / statistics.median(yard):.2f}   target <= 1.30")
print(f"open-to-idle 1M (median)          {statistics.median(opened) / 1000:.3f} s   target < 0.5 s")
rss0, rss1 = load("rss0"), load("rss1")
print(f"memory per sample (idle RSS with the file - without) {(statistics.median(rss1) - statistics.median(rss0)) * 1024 / 1e6:.1f} bytes")
print(f"plot 1M (median)                  {statistics.median(plot) / 1000:.3f} s   target < 0.4 s")
PY
