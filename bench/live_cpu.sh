#!/bin/sh
# Processor time of the window while it records a demo meter, under Xvfb: utime + stime
# from /proc over a measured span.
#
#   bench/live_cpu.sh [BUILD_DIR] [SECONDS]          the first-generation meter
#   METER=pro bench/live_cpu.sh [BUILD_DIR] [SECONDS]   the simulated Tolvandrimeter Pro on USB
#
# The Pro meter is simulated by `grendalux-cli simulate pro` in a process of its own, as a real
# meter would be outside the window; SIM=demo uses the window's own demo meters instead (their
# cost then counts as the window's).
#
# The demo meter is found at its stable link, so the settings can name it COM 1 before the
# start (or choose the Pro meter's kind); Connect and Start Recording are then pressed with
# xdotool at their toolbar places.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
SECONDS_MEASURED=${2:-60}

if [ -z "${GRENDALUX_BENCH_INNER:-}" ]; then
  export GRENDALUX_BENCH_INNER=1 METER="${METER:-serial}"
  exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$BUILD" "$SECONDS_MEASURED"
fi

WORK=$(mktemp -d)
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
# Recording writes its crash journal here: the recording figure includes its cost.
export XDG_STATE_HOME="$WORK/state"
export XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Quillonbergwerk" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
PORT=1
[ "${METER:-serial}" = pro ] && PORT=2000
cat >"$XDG_CONFIG_HOME/Quillonbergwerk/Grendalux.conf" <<CONF
[ComPorts]
COM1=$XDG_RUNTIME_DIR/grendalux-demo-meter

[Tolvandrimeter]
ComPort=$PORT
FormLeft=0
FormTop=0
CONF

DEMO=--demo SIM_PID=
if [ "${METER:-serial}" = pro ] && [ "${SIM:-}" != demo ]; then
  "$BUILD/bin/grendalux-cli" simulate pro >"$WORK/sim.out" 2>&1 &
  SIM_PID=$!
  for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$WORK/sim.out" ] && break; sleep 0.2; done
  GRENDALUX_USB_DEVICES="QPRO0001|Tolvandrimeter Pro|$(head -n1 "$WORK/sim.out")"
  export GRENDALUX_USB_DEVICES
  DEMO=
fi
"$BUILD/bin/grendalux" $DEMO &
PID=$!
# Killed outright: closing the window would ask whether to save the recording.
trap 'kill -9 $PID 2>/dev/null; wait $PID 2>/dev/null; [ -z "$SIM_PID" ] || kill $SIM_PID 2>/dev/null; rm -rf "$WORK"' EXIT
sleep 4

ticks() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
# The scheduler's own run time of every thread, in nanoseconds: exact where the tick counts
# above are samples (a thread that runs 2 ms at a time is charged whole 10 ms ticks or none).
runns() { cat /proc/"$PID"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
HZ=$(getconf CLK_TCK)
measure() {  # label seconds
  a=$(ticks); na=$(runns); t0=$(date +%s%N)
  sleep "$2"
  b=$(ticks); nb=$(runns); t1=$(date +%s%N)
  awk -v a="$a" -v b="$b" -v na="$na" -v nb="$nb" -v hz="$HZ" -v t0="$t0" -v t1="$t1" -v l="$1" \
    'BEGIN { s = (t1 - t0) / 1e9; printf "%-28s %6.2f %% of a core (%d ticks in %.1f s; run time %.2f %%)\n", l, 100 * (b - a) / hz / s, b - a, s, 100 * (nb - na) / 1e9 / s }'
}

# Toolbar places in a window at 0,0 (no window manager under Xvfb).
: "${CONNECT_XY:=155 33}" "${RECORD_XY:=250 33}"
measure "idle, not connected" 10
# shellcheck disable=SC2086 # "X Y": two words
xdotool mousemove $CONNECT_XY click 1
sleep 3
measure "connected, not recording" 20
# shellcheck disable=SC2086 # "X Y": two words
xdotool mousemove $RECORD_XY click 1
sleep 3
if import -window root "$WORK/recording.png" 2>/dev/null; then
  cp "$WORK/recording.png" "${LIVE_SHOT:-/tmp/grendalux-live.png}"
fi
measure "recording" "$SECONDS_MEASURED"
journal=$(ls "$XDG_STATE_HOME"/Quillonbergwerk/Grendalux/*.grj 2>/dev/null || true)
if [ -n "$journal" ]; then
  echo "recording journal: $(( ($(stat -c %s "$journal") - 10128) / 44 )) samples in $journal"
else
  echo "recording journal: none (did the recording start? see the screenshot)"
fi
