#!/usr/bin/env bash
# Usage: run_on_x.sh [--openbox <settings file>] <command> [<argument>...]
#
# Runs a command (an interface test binary) on an X server of its own, and
# with --openbox under the openbox window manager started with the given
# settings file (never the user's or the machine's).
#
# - Xvfb takes a free display itself (-displayfd) and says which one once it
#   accepts clients, so two runs at once never share a display; picking a
#   number first and starting the server on it afterwards can race.
# - The command starts only once the window manager has announced itself:
#   _NET_SUPPORTING_WM_CHECK on the root window names a window that carries
#   the same property naming itself. That is polled, with an upper bound
#   after which the run fails and says what it saw.
# - Openbox and Xvfb are ended by their own process ids on every way out:
#   the command's end, a failure here, a signal. Should this script be
#   killed outright, the kernel ends them too (their parent-death signal).
# - Without Xvfb (or, with --openbox, without openbox or xprop) the run is
#   skipped: exit 77, CTest's SKIP_RETURN_CODE here.
#
# The command runs with DISPLAY set to the new server and QT_QPA_PLATFORM=xcb;
# its exit status is the script's.
set -u

# As generous as the tests' own bound (test::kUiWaitMs): a loaded machine
# only makes the start slower.
readonly bound_seconds=60

usage() {
    echo "usage: $0 [--openbox <settings file>] <command> [<argument>...]" >&2
    exit 2
}

settings=
if [ "${1-}" = --openbox ]; then
    [ $# -ge 2 ] || usage
    settings=$2
    shift 2
fi
[ $# -ge 1 ] || usage

skip() {
    echo "$1: X test run skipped"
    exit 77
}

command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"
if [ -n "$settings" ]; then
    command -v openbox >/dev/null 2>&1 || skip "openbox is not installed"
    command -v xprop >/dev/null 2>&1 || skip "xprop (x11-utils) is not installed"
    if [ ! -r "$settings" ]; then
        echo "cannot read the window manager's settings $settings" >&2
        exit 2
    fi
    # Openbox reads a relative name from another folder than this one.
    settings=$(realpath "$settings")
fi

# A child started through this ends with the script, even when the script
# is killed with no chance to clean up.
orphan_guard=()
if command -v setpriv >/dev/null 2>&1; then
    orphan_guard=(setpriv --pdeathsig KILL)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mivor-x.XXXXXX")
xvfb_pid=
wm_pid=
command_pid=

# Ends one process: TERM, then KILL if it is still there after the bound.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    local deadline=$((SECONDS + bound_seconds))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

cleanup() {
    # The command and the window manager go while their server is still up.
    stop "$command_pid"
    stop "$wm_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "$1" >&2
    shift
    local log
    for log in "$@"; do
        if [ -s "$log" ]; then
            echo "--- $(basename "$log"):" >&2
            cat "$log" >&2
        fi
    done
    exit 1
}

# --- The X server --------------------------------------------------------------

"${orphan_guard[@]}" Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

display=
deadline=$((SECONDS + bound_seconds))
while :; do
    # Xvfb writes the number and a newline in one go once it accepts clients.
    if grep -qx '[0-9][0-9]*' "$work/display" 2>/dev/null; then
        display=$(cat "$work/display")
        break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended before it took a display" "$work/xvfb.log"
    [ "$SECONDS" -lt "$deadline" ] ||
        fail "Xvfb took no display within ${bound_seconds} s" "$work/xvfb.log"
    sleep 0.05
done
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb

# --- The window manager ----------------------------------------------------------

# The window that _NET_SUPPORTING_WM_CHECK names on `where` (xprop's
# arguments), or nothing.
check_window() {
    xprop "$@" -notype -f _NET_SUPPORTING_WM_CHECK 32x ' $0\n' _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        awk '$1 == "_NET_SUPPORTING_WM_CHECK" && $2 ~ /^0x[0-9a-f]+$/ { print $2 }'
}

if [ -n "$settings" ]; then
    # Its own empty folders for everything else openbox would read or write
    # (menus, themes of the user's, caches).
    mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache"
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
        "${orphan_guard[@]}" openbox --config-file "$settings" --sm-disable \
        </dev/null >"$work/openbox.log" 2>&1 &
    wm_pid=$!

    seen="nothing on the root window"
    deadline=$((SECONDS + bound_seconds))
    while :; do
        supporting=$(check_window -root)
        if [ -n "$supporting" ]; then
            itself=$(check_window -id "$supporting")
            [ "$itself" = "$supporting" ] && break
            seen="the root window names $supporting, which names '${itself}'"
        fi
        kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended before it announced itself" "$work/openbox.log"
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "openbox did not announce itself within ${bound_seconds} s: ${seen}" "$work/openbox.log"
        sleep 0.05
    done
    # Openbox falls back to built-in defaults, with a message, when it cannot
    # read the settings; one desktop, which they set (the defaults have
    # four), shows it has taken them.
    deadline=$((SECONDS + bound_seconds))
    while :; do
        grep -q -e 'parser error' -e 'Unable to find a valid config file' "$work/openbox.log" &&
            fail "openbox could not read its settings $settings" "$work/openbox.log"
        desktops=$(xprop -root -notype _NET_NUMBER_OF_DESKTOPS 2>/dev/null | awk '{ print $NF }')
        [ "$desktops" = 1 ] && break
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "openbox did not take its settings within ${bound_seconds} s: ${desktops:-no} desktops" \
                "$work/openbox.log"
        sleep 0.05
    done
    echo "Display $DISPLAY under openbox (its check window $supporting)"
else
    echo "Display $DISPLAY without a window manager"
fi

# --- The command -------------------------------------------------------------------

# In the background, so that a signal to this script is handled at once (a
# foreground child would hold the traps until it ends).
"${orphan_guard[@]}" "$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
if [ -n "$wm_pid" ] && ! kill -0 "$wm_pid" 2>/dev/null; then
    fail "openbox ended during the run (the command's status was $status)" "$work/openbox.log"
fi
exit "$status"
