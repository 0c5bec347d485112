#!/usr/bin/env bash
# Builds the Windows SDK of the cross build: Qt 6.4.2 for x86_64-w64-mingw32 (Core, Gui, Widgets,
# Network with schannel, Test, Qml, QmlModels, Quick, the Basic controls, Layouts, Shapes,
# Dialogs, QuickTest, Svg, WebSockets, HttpServer), QCoro, QtKeychain, simdjson and nlohmann/json,
# with Debian's MinGW-w64 GCC 12 (posix threads) and Debian's own Qt 6.4.2 as the host tools.
#
#   bash scripts/windows/build-sdk.sh [SDK_ARCHIVE]
#
# MORVANE_WINDOWS_SDK      where the SDK goes (default /var/cache/morvane/windows-sdk)
# MORVANE_WINDOWS_SOURCES  release tarballs for what `apt-get source` cannot fetch
#                          (default ../shared/windows-sdk/sources beside the repository)
# MORVANE_WINDOWS_WORK     build folders (default /var/tmp/morvane-windows-sdk-build)
#
# Each library is stamped in the SDK when it is installed, and a second run skips it; an
# interrupted library goes on where Ninja stopped. A prebuilt SDK archive (one folder "windows-sdk",
# such as ../shared/windows-sdk/windows-sdk.tar.xz, which is complete) can be given to start from,
# for an empty or new SDK folder: it is unpacked in seconds and only what it lacks is built.
#
# From nothing it takes hours on two cores (Qt base about an hour, Qt Quick about 100 minutes): run
# it in its own session at low priority, for example
#   setsid bash scripts/windows/build-sdk.sh >sdk.log 2>&1 & sleep 1; echo 19 > /proc/$!/autogroup
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
prefix="${MORVANE_WINDOWS_SDK:-/var/cache/morvane/windows-sdk}"
sources="${MORVANE_WINDOWS_SOURCES:-$repo/../shared/windows-sdk/sources}"
work="${MORVANE_WINDOWS_WORK:-/var/tmp/morvane-windows-sdk-build}"
jobs="${JOBS:-$(nproc)}"
archive="${1:-}"
stamps="$prefix/.stamps"

say() { echo "== $(date +%T) $*"; }

bash "$here/install-deps.sh"

# ---- The prefix ----
if [ -n "$archive" ] && [ ! -d "$stamps" ]; then
  # Only into an empty or new folder: what else it might hold is not ours to replace.
  if [ -d "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
    echo "$prefix is not empty and holds no SDK: give an empty or new folder" >&2
    exit 1
  fi
  say "unpacking $archive"
  mkdir -p "$(dirname "$prefix")"
  unpacked="$(mktemp -d "$(dirname "$prefix")/.windows-sdk.XXXXXX")"
  trap 'rm -rf "$unpacked"' EXIT
  tar -C "$unpacked" -xJf "$archive"
  [ -d "$unpacked/windows-sdk" ] || { echo "$archive holds no folder windows-sdk" >&2; exit 1; }
  # The archive was made for /var/cache/morvane/windows-sdk, and its text files (CMake files, Qt's
  # toolchain file and qt.conf, pkg-config files) name that folder. Its binaries name it only in
  # source paths of assertion messages: rewriting them would break them.
  if [ "$prefix" != /var/cache/morvane/windows-sdk ]; then
    grep -rlIF /var/cache/morvane/windows-sdk "$unpacked/windows-sdk" |
      xargs -r sed -i "s|/var/cache/morvane/windows-sdk|$prefix|g"
  fi
  # The complete archive brings its stamps; in one without them, what it holds counts as built.
  sdk="$unpacked/windows-sdk"
  mkdir -p "$sdk/.stamps"
  for pair in qtbase:lib/cmake/Qt6Core qtsvg:lib/cmake/Qt6Svg qtwebsockets:lib/cmake/Qt6WebSockets \
              qthttpserver:lib/cmake/Qt6HttpServer qtdeclarative:lib/cmake/Qt6Quick \
              qcoro:lib/cmake/QCoro6Core qtkeychain:lib/cmake/Qt6Keychain simdjson:lib/cmake/simdjson \
              nlohmann_json:share/cmake/nlohmann_json; do
    if [ -d "$sdk/${pair#*:}" ]; then touch "$sdk/.stamps/${pair%%:*}"; fi
  done
  [ ! -d "$prefix" ] || rmdir "$prefix"
  mv "$sdk" "$prefix"
  rm -rf "$unpacked"
  trap - EXIT
fi
mkdir -p "$prefix" "$stamps" "$work"

# Written only when it changes: a new time stamp makes every build over the SDK configure again.
sed "s|@PREFIX@|$prefix|" "$here/toolchain-mingw64.cmake.in" > "$prefix/toolchain-mingw64.cmake.new"
if cmp -s "$prefix/toolchain-mingw64.cmake.new" "$prefix/toolchain-mingw64.cmake"; then
  rm "$prefix/toolchain-mingw64.cmake.new"
else
  mv "$prefix/toolchain-mingw64.cmake.new" "$prefix/toolchain-mingw64.cmake"
fi

done_already() { [ -f "$stamps/$1" ]; }
stamp() { touch "$stamps/$1"; say "$1 installed"; }

# ---- Sources ----
# The source tree of a Debian source package: from `apt-get source` when the archive serves its
# tarballs, otherwise from the release tarball in $sources whose name starts with the package's.
source_tree() { # package -> prints the unpacked folder
  local package=$1 dir="$work/src-$1"
  if [ ! -d "$dir" ]; then
    local fetched="$work/apt-$package" tarball=""
    mkdir -p "$fetched"
    if (cd "$fetched" && apt-get source --download-only -qq "$package" >/dev/null 2>&1); then
      tarball=$(ls "$fetched"/*.orig.tar.* 2>/dev/null | head -1)
    fi
    [ -n "$tarball" ] || tarball=$(ls "$sources/${package}_"*.tar.* 2>/dev/null | head -1)
    [ -n "$tarball" ] || { echo "no source for $package (apt-get source failed, nothing in $sources)" >&2; exit 1; }
    echo "== $package from $tarball" >&2
    rm -rf "$dir.tmp" && mkdir -p "$dir.tmp"
    tar -C "$dir.tmp" -xf "$tarball" --strip-components=1
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

# ---- Builds ----
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain-mingw64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix"
           -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -G Ninja)
qt_toolchain=(-DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix"
              -DCMAKE_BUILD_TYPE=Release -G Ninja)
host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
no_extras=(-DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF)

build() { # name source-folder cmake-arguments...
  local name=$1 src=$2; shift 2
  say "$name"
  cmake -S "$src" -B "$work/build-$name" "$@" >"$work/configure-$name.log"
  cmake --build "$work/build-$name" --parallel "$jobs"
  cmake --install "$work/build-$name" >/dev/null
  stamp "$name"
}

qtbase_options=(-DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain-mingw64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE=Release -G Ninja "${host[@]}" "${no_extras[@]}"
  -DBUILD_SHARED_LIBS=ON -DFEATURE_pkg_config=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_network=ON -DFEATURE_testlib=ON -DFEATURE_concurrent=ON
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop -DFEATURE_opengl_desktop=ON
  -DFEATURE_opengl_dynamic=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF
  -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF -DFEATURE_png=ON -DFEATURE_system_png=OFF
  -DFEATURE_jpeg=ON -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_gssapi=OFF -DFEATURE_libproxy=OFF
  -DFEATURE_glib=OFF -DFEATURE_direct2d=OFF -DFEATURE_androiddeployqt=OFF -DFEATURE_sqlmodel=OFF
  # Qt's probe for the network list manager fails with MinGW-w64's headers (its netlistmgr.h does
  # not declare the connection points it uses), though the plugin builds with the patch below:
  # without it QNetworkInformation has no backend on Windows and network changes go unseen.
  -DTEST_networklistmanager=ON)

qtbase_source() { # -> prints the patched source folder
  local src
  src=$(source_tree qt6-base)
  # Debian's tarball leaves out the tablet headers the Windows plugin needs: Wine's serve, wintab.h
  # through a wrapper. pktdef.h stays a header of its own: the plugin defines PACKETDATA before it
  # includes it, and the PACKET record it declares depends on that. Copied on every run (only when
  # they differ), so that a tree patched by an earlier recipe gets them too.
  mkdir -p "$src/src/3rdparty/wintab"
  install -C -m 644 /usr/include/wine/wine/windows/wintab.h "$src/src/3rdparty/wintab/wine-wintab.h"
  install -C -m 644 /usr/include/wine/wine/windows/pktdef.h "$src/src/3rdparty/wintab/pktdef.h"
  install -C -m 644 "$here/patches/wintab.h" "$src/src/3rdparty/wintab/wintab.h"
  if [ ! -f "$src/.morvane-patched" ]; then
    # Without direct2d QtGui leaves out the DirectWrite font database that the plugin would use.
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
      "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
    patch -d "$src" -p1 -s <"$here/patches/qtbase-networklistmanager-mingw.patch"
    touch "$src/.morvane-patched"
  fi
  echo "$src"
}

if ! done_already qtbase; then
  build qtbase "$(qtbase_source)" "${qtbase_options[@]}"
fi

# The network list manager's plugin (QNetworkInformation's backend on Windows). A qtbase built by
# an older recipe lacks it: the same configuration builds that one plugin (with what it stands on)
# and puts it beside the others.
nlm_plugin="$prefix/plugins/networkinformation/qnetworklistmanager.dll"
if ! done_already qtbase-networkinformation; then
  if [ ! -f "$nlm_plugin" ]; then
    say "qtbase's network information plugin"
    cmake -S "$(qtbase_source)" -B "$work/build-qtbase" "${qtbase_options[@]}" >"$work/configure-qtbase.log"
    cmake --build "$work/build-qtbase" --parallel "$jobs" --target QNLMNIPlugin
    mkdir -p "$(dirname "$nlm_plugin")"
    cp "$(find "$work/build-qtbase" -name qnetworklistmanager.dll | head -n 1)" "$nlm_plugin"
  fi
  stamp qtbase-networkinformation
fi

for module in svg websockets httpserver; do
  done_already "qt$module" && continue
  build "qt$module" "$(source_tree "qt6-$module")" "${qt_toolchain[@]}" "${host[@]}" "${no_extras[@]}"
done

if ! done_already qtdeclarative; then
  src=$(source_tree qt6-declarative)
  # With the developer tools off, the qmllint plugin still wants the compiler library they build.
  grep -q 'if(QT_FEATURE_qml_devtools)' "$src/src/plugins/CMakeLists.txt" ||
    sed -i 's/^add_subdirectory(qmllint)$/if(QT_FEATURE_qml_devtools)\n    add_subdirectory(qmllint)\nendif()/' \
      "$src/src/plugins/CMakeLists.txt"
  build qtdeclarative "$src" "${qt_toolchain[@]}" "${host[@]}" "${no_extras[@]}" \
    -DFEATURE_qml_debug=OFF -DFEATURE_qml_profiler=OFF -DFEATURE_qml_preview=OFF \
    -DFEATURE_qml_devtools=OFF -DFEATURE_qml_xmllistmodel=OFF -DFEATURE_quick_particles=OFF \
    -DFEATURE_quick_designer=OFF -DFEATURE_quickcontrols2_basic=ON \
    -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF \
    -DFEATURE_quickcontrols2_material=OFF -DFEATURE_quickcontrols2_universal=OFF \
    -DFEATURE_quickcontrols2_windows=OFF -DFEATURE_quickcontrols2_macos=OFF \
    -DFEATURE_quickcontrols2_ios=OFF
fi

if ! done_already qcoro; then
  # Static: built as DLLs, QCoro 0.8 does not export the network reply's awaiter.
  build qcoro "$(source_tree qcoro)" "${toolchain[@]}" -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTNETWORK=ON \
    -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTQUICK=OFF
fi

if ! done_already qtkeychain; then
  build qtkeychain "$(source_tree qtkeychain)" "${toolchain[@]}" -DBUILD_WITH_QT6=ON \
    -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF
fi

if ! done_already simdjson; then
  build simdjson "$(source_tree simdjson)" "${toolchain[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DSIMDJSON_DEVELOPER_MODE=OFF -DBUILD_TESTING=OFF
fi

if ! done_already nlohmann_json; then
  # Header only: Debian's headers and CMake files serve as they are.
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  stamp nlohmann_json
fi

say "the SDK is complete: $prefix"
