#!/usr/bin/env bash
# Installs every Debian 12 package the client, its tests and its tools need.
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-tools-dev qt6-l10n-tools
  libqt6opengl6-dev libgl-dev libglx-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qtqml qml6-module-qtqml-models
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev
  libbenchmark-dev libgtest-dev
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  iproute2 procps nftables
  qt6-svg-dev qml6-module-qtquick-shapes qml6-module-qttest
  iso-flags-svg fonts-material-design-icons-iconfont fonts-roboto-unhinted ccache
  xdotool openbox x11-utils imagemagick
  appstream desktop-file-utils dpkg-dev
  libsimdjson-dev
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
