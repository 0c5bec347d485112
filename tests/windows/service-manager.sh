#!/usr/bin/env bash
# The privileged service under Wine's service manager, installed as the installer lays it out (its
# DLLs beside it, sing-box.exe beside it): it starts and runs, morvane-vpn-cli.exe reaches it
# through its pipe (Wine has no filtering platform, so no block can be in place: unblock finds none
# and ends with 0, as an uninstaller needs), and it stops cleanly when asked.
#   service-manager.sh BUILD_DIR WINE_RUNNER SING_BOX_STANDIN
set -euo pipefail
build="$1" runner="$2" singbox="$3"
prefix="$(mktemp -d)"
run() { MORVANE_WINE_WITHOUT_SDK=1 bash "$runner" "$@" 2>/dev/null | tr -d '\r'; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
cleanup() {
  run sc stop MorvaneVPN >/dev/null || true
  run sc delete MorvaneVPN >/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cp "$singbox" "$prefix/sing-box.exe"
pipe="morvane-vpn-service-manager-$$"
run sc create MorvaneVPN binPath= "$(winpath "$prefix")\\morvane-vpn-service.exe --name $pipe" start= demand \
  DisplayName= "Morvane VPN Service" >/dev/null
run sc start MorvaneVPN >/dev/null || true
state() { run sc query MorvaneVPN | sed -n 's/.*STATE *: *[0-9]* *//p'; }
for _ in $(seq 50); do [ "$(state)" = RUNNING ] && break; sleep 0.2; done
[ "$(state)" = RUNNING ] || { echo "the service did not start: $(state)" >&2; exit 1; }
echo "service: RUNNING"

printf '[service]\nname=%s\n' "$pipe" >"$prefix/client.ini"
# (what it says goes to stderr)
status=0
answer="$(MORVANE_WINE_WITHOUT_SDK=1 WINEDEBUG=-all bash "$runner" "$(winpath "$prefix")\\morvane-vpn-cli.exe" \
  --config "$(winpath "$prefix")\\client.ini" --data-dir "$(winpath "$prefix")\\data" unblock 2>&1 | tr -d '\r')" ||
  status=$?
case "$answer" in
  *"not installed or not running"*) echo "the console program did not reach the service: $answer" >&2; exit 1 ;;
  *"No block of Morvane VPN is in place"*)
    [ "$status" = 0 ] || { echo "unblock found no block but ended with $status" >&2; exit 1; }
    echo "cli: $answer" ;;
  *) echo "unexpected answer ($status): $answer" >&2; exit 1 ;;
esac

run sc stop MorvaneVPN >/dev/null || true
for _ in $(seq 50); do [ "$(state)" = STOPPED ] && break; sleep 0.2; done
[ "$(state)" = STOPPED ] || { echo "the service did not stop: $(state)" >&2; exit 1; }
echo "service: STOPPED"
