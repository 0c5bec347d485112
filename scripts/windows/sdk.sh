# Sourced by the Windows scripts: the SDK's folder (MORVANE_WINDOWS_SDK, default the cache folder),
# the prebuilt SDK archive build-sdk.sh can unpack into it (MORVANE_WINDOWS_SDK_ARCHIVE, default
# the shared one beside the repository), and a check that build-sdk.sh has finished it.
windows_sdk="${MORVANE_WINDOWS_SDK:-/var/cache/morvane/windows-sdk}"
windows_sdk_archive="${MORVANE_WINDOWS_SDK_ARCHIVE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/../shared/windows-sdk/windows-sdk.tar.xz}"

# Every library the cross build and the installer need is in.
windows_sdk_complete() {
  local part
  for part in qtbase qtbase-networkinformation qtsvg qtwebsockets qthttpserver qtdeclarative qcoro \
              qtkeychain simdjson nlohmann_json; do
    [ -f "$windows_sdk/.stamps/$part" ] || return 1
  done
}

require_windows_sdk() {
  if ! windows_sdk_complete; then
    echo "No complete Windows SDK in $windows_sdk: run scripts/windows/build-sdk.sh first." >&2
    exit 2
  fi
}
