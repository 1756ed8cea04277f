#!/usr/bin/env bash
# Time from launch to the first frame of the program against a bare Qt
# program that opens an empty window (bare_qt_window), started in turn on the
# same X server, and their ratio. Run by hand, never as a test:
#
#   bench/launch_first_frame.sh <build dir> [runs]     (default: 20 runs)
#
# The build directory holds bin/mivor, bin/bare_qt_window and
# bin/libfirst_frame_probe.so (any preset with the interface; measure a
# Release or RelWithDebInfo build). Without a DISPLAY the script runs itself
# under xvfb-run, and without a session bus under dbus-run-session, as on a
# desktop (Qt asks the bus for the accessibility bridge at the first show).
# The program runs over a fresh home folder, started once untimed so that
# its data folder and database exist; each timed start ends at the first
# frame (first_frame_probe.c). Also prints the dynamic loader's statistics
# (LD_DEBUG=statistics) of one start of each.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 <build dir> [runs]" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi

bin=$(cd "$1/bin" && pwd)
runs=${2:-20}
probe=$bin/libfirst_frame_probe.so
for file in "$bin/mivor" "$bin/bare_qt_window" "$probe"; do
    [ -e "$file" ] || { echo "missing $file" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home" "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
export FIRST_FRAME_PROBE_FILE=$work/frame

# Prints the milliseconds from launch to the first frame of one start.
first_frame_ms() {
    rm -f "$work/frame"
    local start=$EPOCHREALTIME status=0
    LD_PRELOAD=$probe timeout 60 "$1" >"$work/output" 2>&1 || status=$?
    if [ ! -s "$work/frame" ]; then
        echo "$1 showed no frame (exit $status):" >&2
        tail -5 "$work/output" >&2
        exit 1
    fi
    awk -v start="$start" '{ printf "%.1f\n", ($1 - start) * 1000 }' "$work/frame"
}

# The loader's figures for one start, the program's own process only.
loader_statistics() {
    rm -rf "$work/ld" && mkdir "$work/ld"
    # Set for the program alone (exec), not for timeout before it.
    LD_PRELOAD=$probe timeout 60 sh -c 'LD_DEBUG=statistics LD_DEBUG_OUTPUT=$0 exec "$1"' \
        "$work/ld/stat" "$1" >/dev/null 2>&1 || true
    sed -n 's/^ *[0-9]*:[[:space:]]*//; /total startup time/,/time needed to load objects/p' \
        "$work"/ld/stat.* | head -6
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

first_frame_ms "$bin/mivor" >/dev/null
first_frame_ms "$bin/bare_qt_window" >/dev/null

: >"$work/mivor.ms"
: >"$work/bare.ms"
for ((run = 0; run < runs; run++)); do
    # Alternate the order so that neither program always follows the other.
    if ((run % 2 == 0)); then
        first_frame_ms "$bin/mivor" >>"$work/mivor.ms"
        first_frame_ms "$bin/bare_qt_window" >>"$work/bare.ms"
    else
        first_frame_ms "$bin/bare_qt_window" >>"$work/bare.ms"
        first_frame_ms "$bin/mivor" >>"$work/mivor.ms"
    fi
done

mivor=$(median <"$work/mivor.ms")
bare=$(median <"$work/bare.ms")
echo "Loader statistics, mivor:"
loader_statistics "$bin/mivor"
echo "Loader statistics, bare_qt_window:"
loader_statistics "$bin/bare_qt_window"
echo "Launch to first frame over $runs starts each (median, min-max ms):"
printf '  mivor           %8.1f  (%s-%s)\n' "$mivor" "$(sort -n "$work/mivor.ms" | head -1)" \
    "$(sort -n "$work/mivor.ms" | tail -1)"
printf '  bare_qt_window  %8.1f  (%s-%s)\n' "$bare" "$(sort -n "$work/bare.ms" | head -1)" \
    "$(sort -n "$work/bare.ms" | tail -1)"
awk -v a="$mivor" -v b="$bare" 'BEGIN { printf "  ratio           %8.2fx  (goal: 1.5x or less)\n", a / b }'
