#!/bin/sh
# A recording that survives kill -9: the window records the demo meter under Xvfb, is killed
# with SIGKILL, and is started again; it offers the interrupted recording, which is recovered.
# The recovered samples are then counted (through grendalux-cli on the same journal) and
# compared with the time that was recorded.
#
#   bench/kill_recovery.sh [BUILD_DIR] [SECONDS]     default build, 60 s of recording
#
# Screenshots of the offer and of the recovered data set go to $SHOTS (default /tmp).
set -eu
BUILD=$(cd "${1:-build}" && pwd)
RECORD_SECONDS=${2:-60}

if [ -z "${GRENDALUX_BENCH_INNER:-}" ]; then
  export GRENDALUX_BENCH_INNER=1
  exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$BUILD" "$RECORD_SECONDS"
fi

SHOTS=${SHOTS:-/tmp}
WORK=$(mktemp -d)
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
export XDG_STATE_HOME="$WORK/state" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Quillonbergwerk" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/Quillonbergwerk/Grendalux.conf" <<CONF
[ComPorts]
COM1=$XDG_RUNTIME_DIR/grendalux-demo-meter

[Tolvandrimeter]
ComPort=1
FormLeft=0
FormTop=0
CONF
JOURNALS="$XDG_STATE_HOME/Quillonbergwerk/Grendalux"
PID=
trap '[ -n "$PID" ] && kill -9 $PID 2>/dev/null; rm -rf "$WORK"' EXIT

"$BUILD/bin/grendalux" --demo &
PID=$!
sleep 4
# Toolbar places in a window at 0,0 (no window manager under Xvfb), as in live_cpu.sh.
: "${CONNECT_XY:=155 33}" "${RECORD_XY:=250 33}"
# shellcheck disable=SC2086 # "X Y": two words
xdotool mousemove $CONNECT_XY click 1
sleep 3
# shellcheck disable=SC2086 # "X Y": two words
xdotool mousemove $RECORD_XY click 1
t0=$(date +%s%N)
sleep 2
import -window root "$SHOTS/grendalux-recording.png"
sleep "$RECORD_SECONDS"
t1=$(date +%s%N)
kill -9 "$PID"
wait "$PID" 2>/dev/null || true
PID=
journal=$(ls "$JOURNALS"/*.grj) || { ls -laR "$XDG_STATE_HOME" "$HOME"; exit 1; }
echo "journal after kill -9: $journal ($(stat -c %s "$journal") bytes)"

"$BUILD/bin/grendalux" &
PID=$!
sleep 4
import -window root "$SHOTS/grendalux-recovery-offer.png"
xdotool key Return  # "Yes": recover
sleep 2
import -window root "$SHOTS/grendalux-recovered.png"
kill -9 "$PID"  # the recovered data set is unsaved: its journal stays
wait "$PID" 2>/dev/null || true
PID=

"$BUILD/bin/grendalux-cli" recover "$journal" "$WORK/recovered.qmd"
"$BUILD/bin/grendalux-cli" info "$WORK/recovered.qmd" >"$WORK/info.json"
python3 - "$WORK/info.json" "$t0" "$t1" <<'PY'
import json, sys
info = json.load(open(sys.argv[1]))
recorded_s = (int(sys.argv[3]) - int(sys.argv[2])) / 1e9
points, last_ms = info["pointCount"], info["lastTime"]
covered_s = last_ms / 1000 + 0.32  # the last sample stands for its 320 ms
print(f"recording time until kill -9: {recorded_s:.2f} s (from the Start Recording click)")
print(f"recovered: {points} samples, last at {last_ms / 1000:.3f} s")
print(f"expected at 320 ms a sample: about {recorded_s / 0.32:.0f} samples")
print(f"not recovered: {recorded_s - covered_s:.2f} s (click and first-sample delay included)")
sys.exit(0 if recorded_s - covered_s <= 1.0 else 1)
PY
