# Sourced by the Windows scripts: the SDK's folder (MORVANE_WINDOWS_SDK, default the cache folder)
# and a check that build-sdk.sh has finished it.
windows_sdk="${MORVANE_WINDOWS_SDK:-/var/cache/morvane/windows-sdk}"

require_windows_sdk() {
  if [ ! -f "$windows_sdk/.stamps/qtdeclarative" ]; then
    echo "No complete Windows SDK in $windows_sdk: run scripts/windows/build-sdk.sh first." >&2
    exit 2
  fi
}
