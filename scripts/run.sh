#!/usr/bin/env bash
# Installs what is missing, builds, starts the local demo service in the background and the client
# against it (demo/morvane-demo.ini, its own data folder); the demo service stops when the client
# exits. Arguments go to the client. With --config among them, the client runs against that
# configuration instead and no demo service is started.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "$(nproc)" --target morvane-vpn morvane-vpn-service morvane-demo-backend

for arg in "$@"; do
  case "$arg" in
  --config | --config=*) exec ./build/src/morvane-vpn "$@" ;;
  esac
done

demo_port=8787 # the port in demo/morvane-demo.ini
data_dir="$HOME/.local/share/morvane-vpn-demo" # a --data-dir among the arguments wins (it comes last)

# The privileged service that runs sing-box for the client: the installed one when it runs (systemd),
# else this build's, as root (sudo asks once), stopped with the demo.
service_pid=""
if [ ! -S /run/morvane-vpn/service.sock ]; then
  as_root=""
  [ "$(id -u)" -eq 0 ] || { sudo -v && as_root="sudo -n"; }
  $as_root ./build/src/morvane-vpn-service &
  service_pid=$!
fi
stop_service() {
  [ -z "$service_pid" ] || { $as_root kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; }
}

# The demo's output comes through a pipe: its first lines (the demo account, then the address) tell
# that it is ready; everything after is passed on to this terminal.
fifo="$(mktemp -u)"
mkfifo "$fifo"
./build/demo/morvane-demo-backend --port "$demo_port" >"$fifo" 2>&1 &
demo_pid=$!
exec 3<"$fifo"
rm -f "$fifo"

stop_demo() {
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  stop_service
}
trap stop_demo EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ready=""
while IFS= read -r -t 30 line <&3; do
  printf '%s\n' "$line"
  if [[ $line == *"listening on "* ]]; then
    ready=1
    break
  fi
done
if [[ -z $ready ]]; then
  echo "The demo service did not start (is port $demo_port already in use?)." >&2
  exit 1
fi
cat <&3 &

echo "Sign in with the demo account above (a paid plan), or stay a guest (guests cannot connect)."
echo "Codes for password reset and account deletion appear here instead of by e-mail."
./build/src/morvane-vpn --config demo/morvane-demo.ini --data-dir "$data_dir" "$@"
