#!/bin/sh
# Usage: run_keyring_test.sh <test binary> <gtest filter>
# Runs the live keyring tests of a test binary (they skip unless
# MIVOR_SECRET_STORE_LIVE=1) in a private D-Bus session with a fresh keyring,
# unlocked, in a temporary HOME, so the user's own keyring is never touched.
# Exits 77 (skipped) when the tools are missing or the keyring cannot be
# started.
set -eu

binary=$1
filter=$2
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: keyring test skipped"
        exit 77
    fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share"
export XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

exec dbus-run-session -- sh -c '
    if ! printf "mivor-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
        echo "the keyring daemon did not start: keyring test skipped"
        exit 77
    fi
    MIVOR_SECRET_STORE_LIVE=1 exec "$1" --gtest_filter="$2"
' keyring "$binary" "$filter"
