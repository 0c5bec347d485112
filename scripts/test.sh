#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (on a private session bus with an unlocked
# secret service, under a virtual X server). Arguments go to ctest and run the default build only.
# Without arguments the whole check follows: the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (built with clang), every fuzz target for FUZZ_SECONDS
# (scripts/fuzz.sh), the Debian package, and the Windows build with its suite under Wine and its
# installer, over the SDK in its folder or else the one unpacked from the shared archive
# (scripts/windows/sdk.sh).
# Each phase prints its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_start=$SECONDS
phase_done() {
  echo "== $1: $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

run_suite() {
  dbus-run-session -- bash scripts/with-secret-service.sh \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest "$@"
}

# The shared archive is unpacked only into an empty or new SDK folder: with an unfinished SDK there
# the Windows phases could not run, which is said now rather than after the other phases.
source scripts/windows/sdk.sh
if [ $# -eq 0 ] && [ -f "$windows_sdk_archive" ] && ! windows_sdk_complete &&
   [ -n "$(ls -A "$windows_sdk" 2>/dev/null)" ]; then
  echo "The Windows SDK in $windows_sdk is unfinished: finish it (bash scripts/windows/build-sdk.sh) or empty the folder." >&2
  exit 1
fi

bash scripts/install-deps.sh
phase_done "dependencies"
cmake --preset default
cmake --build --preset default --parallel "$(nproc)"
phase_done "build"

export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"
run_suite --preset default "$@"
phase_done "suite"
[ $# -eq 0 ] || exit 0

# The whole suite again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize, which also holds the fuzz targets). Any memory error or undefined behaviour fails
# it. Leaks are not checked here: a test, or a client it runs, that ends while a request or a timer
# is still pending leaves that coroutine suspended for good, and LeakSanitizer reports its frame at
# exit. The fuzz targets, which have no such waits, do check for leaks.
cmake --preset sanitize
cmake --build --preset sanitize --parallel "$(nproc)"
phase_done "sanitizer build"
(
  ASAN_OPTIONS=detect_leaks=0
  source scripts/sanitizer-env.sh
  run_suite --preset sanitize
)
phase_done "sanitizer suite"

# Every parser of outside input under libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/fuzz.sh
phase_done "fuzzing"

# The whole suite also checks the Debian package: built, installed, run and removed.
bash scripts/check-package.sh
phase_done "package"

# Windows: the cross build, its suite under Wine, and the installer installed, run and removed.
# The SDK comes from the shared archive beside the repository when its folder does not hold it yet
# (building it from nothing takes hours, far more than a test run may).
if ! windows_sdk_complete && [ -f "$windows_sdk_archive" ]; then
  bash scripts/windows/build-sdk.sh "$windows_sdk_archive"
  phase_done "windows sdk"
fi
if ! windows_sdk_complete; then
  echo "== windows: skipped, no complete Windows SDK in $windows_sdk and no archive $windows_sdk_archive (bash scripts/windows/build-sdk.sh makes it)"
else
  bash scripts/windows/test.sh
  phase_done "windows build and suite"
  bash scripts/windows/check-installer.sh "build-windows/windows-home.png"
  phase_done "windows installer"
fi
