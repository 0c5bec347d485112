#!/usr/bin/env bash
# Runs a command with a gnome-keyring secret service on the current session bus. Its login keyring
# lives in a throw-away folder and is unlocked with a throw-away password (test machines only).
set -euo pipefail
if command -v gnome-keyring-daemon >/dev/null && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  keyring_home="$(mktemp -d)"
  trap 'rm -rf "$keyring_home"' EXIT
  export XDG_DATA_HOME="$keyring_home"
  printf 'morvane-test-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
fi
"$@"
