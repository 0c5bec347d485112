#!/usr/bin/env bash
# Installs what is missing, builds, starts the local demo service in the background and the client
# against it (demo/morvane-demo.ini, its own data folder); the demo service stops when the client
# exits. Arguments go to the client. With --config among them, the client runs against that
# configuration instead and no demo service is started.
#
# Where no sing-box is installed (none on the PATH, none beside the client), or with
# MORVANE_DEMO_ENGINE=1, the client runs with the demo engine: the test tree's stand-in for
# sing-box, configured as a demo engine (engine/demo=true), so connections come up, with their
# speeds and session, while traffic is not tunnelled; the window and the command line say so.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "$(nproc)" --target morvane-vpn morvane-demo-backend standin_sing_box

for arg in "$@"; do
  case "$arg" in
  --config | --config=*) exec ./build/src/morvane-vpn "$@" ;;
  esac
done

demo_port=8787 # the port in demo/morvane-demo.ini
data_dir="$HOME/.local/share/morvane-vpn-demo" # a --data-dir among the arguments wins (it comes last)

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

config=demo/morvane-demo.ini
if [[ ${MORVANE_DEMO_ENGINE:-} == 1 ]] || { ! command -v sing-box >/dev/null && [[ ! -x build/src/sing-box ]]; }; then
  # The demo's configuration and the demo engine, in a file of this run's own.
  config="$(mktemp --suffix=.ini)"
  trap 'stop_demo; rm -f "$config"' EXIT
  {
    cat demo/morvane-demo.ini
    printf '\n[engine]\nsingbox_path=%s\ndemo=true\n' "$PWD/build/tests/standins/bin/sing-box"
  } >"$config"
  echo "No sing-box is installed: the demo engine stands in for it. Connections come up, but traffic is not tunnelled."
fi

echo "Sign in with the demo account above (a paid plan), or stay a guest (guests cannot connect)."
echo "Codes for password reset and account deletion appear here instead of by e-mail."
./build/src/morvane-vpn --config "$config" --data-dir "$data_dir" "$@"
