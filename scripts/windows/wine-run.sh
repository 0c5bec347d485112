#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: ctest's emulator for every test, and by hand
#   bash scripts/windows/wine-run.sh build-windows/morvane-vpn.exe --version
# The Wine prefix is private (MORVANE_WINEPREFIX, default build-windows/wine-prefix) and made on
# first use; the SDK's DLLs and the MinGW runtime are found through WINEPATH (unless
# MORVANE_WINE_WITHOUT_SDK=1).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
sdk="${MORVANE_WINDOWS_SDK:-/var/cache/morvane/windows-sdk}"
export WINEPREFIX="${MORVANE_WINEPREFIX:-$repo/build-windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No installer dialogs for Wine's .NET and HTML engines, which nothing here needs.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

windows_path() { # /a/b -> Z:\a\b
  local path="$1"
  echo "Z:${path//\//\\}"
}

mkdir -p "$WINEPREFIX"
# Wine's server and its services outlive the program that started them, and would hold that
# program's output open (ctest waits for it to close): they are started apart, their output going
# nowhere, and the server stays until `wineserver -k`. One process at a time makes the prefix or
# starts them; the others wait for it.
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wineserver -w
  fi
  # (without the lock: what lives on must not hold it)
  wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
  wine wineboot </dev/null >/dev/null 2>&1 9>&- || {
    status=$?
    echo "wine-run: wineboot ended with status $status" >&2
    exit $status
  }
) 9>"$WINEPREFIX.lock"

# An installed program stands on its own (MORVANE_WINE_WITHOUT_SDK=1): what its folder lacks must
# not be found elsewhere.
if [ "${MORVANE_WINE_WITHOUT_SDK:-}" != 1 ]; then
  export WINEPATH="$(windows_path "$sdk/bin");Z:\\usr\\lib\\gcc\\x86_64-w64-mingw32\\12-posix;Z:\\usr\\x86_64-w64-mingw32\\lib"
fi
# Wine keeps Qt's variables from Windows programs unless they carry its WINE prefix.
while IFS='=' read -r name _; do
  case "$name" in QT_*) export "WINE$name=${!name}" ;; esac
done < <(env)
# The offscreen platform reads its fonts from one folder.
export WINEQT_QPA_FONTDIR="${WINEQT_QPA_FONTDIR:-$(windows_path /usr/share/fonts/truetype/dejavu)}"
export WINEQT_FORCE_STDERR_LOGGING="${WINEQT_FORCE_STDERR_LOGGING:-1}"
# The test tree's own paths, as Windows sees them.
for name in MORVANE_TEST_BINARY_DIR MORVANE_STANDIN_DIR MORVANE_CLIENT_BINARY MORVANE_DEMO_BINARY; do
  if [ -n "${!name:-}" ] && [ "${!name:0:1}" = / ]; then
    export "$name=$(windows_path "${!name}")"
  fi
done

# A program that ends badly says so, with its status: a crash before its first line of output
# would otherwise leave nothing in the log.
status=0
wine "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "wine-run: $1 ended with status $status" >&2
fi
exit $status
