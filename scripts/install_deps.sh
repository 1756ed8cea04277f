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
  libgtest-dev libgmock-dev libbenchmark-dev xvfb libxcb1-dev
  gnome-keyring dbus-daemon fonts-dancingscript fonts-noto-color-emoji locales
)
# Without what they recommend: the window manager the interface tests run
# under (its recommended settings tool and screenshot program are not
# needed), and xprop, with which the tests' runner sees it ready.
bare_packages=(openbox x11-utils)

missing_in() {
  local p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || echo "$p"
  done
}
mapfile -t missing < <(missing_in "${packages[@]}")
mapfile -t missing_bare < <(missing_in "${bare_packages[@]}")

[ ${#missing[@]} -eq 0 ] && [ ${#missing_bare[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]} ${missing_bare[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
if [ ${#missing_bare[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing_bare[@]}"
fi
