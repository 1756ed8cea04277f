#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Only what is
# missing is installed, so a second run does nothing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache clang-format lld
  qt6-base-dev qcoro-qt6-dev libmpv-dev qtkeychain-qt6-dev
  libasio-dev libsqlite3-dev libcurl4-openssl-dev
  libprotobuf-dev protobuf-compiler libssl-dev
  libzstd-dev zstd libpcre2-dev libicu-dev libzip-dev
  nlohmann-json3-dev libfmt-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb
  gnome-keyring dbus-daemon fonts-dancingscript fonts-noto-color-emoji locales
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
