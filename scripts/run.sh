#!/usr/bin/env bash
# Installs what is missing, builds, starts the local demo service in the background and the client
# against it (demo/morvane-demo.ini, its own data folder); the demo service stops when the client
# exits. Arguments go to the client. With --config among them, the client runs against that
# configuration instead and no demo service is started.
#
# Where no sing-box is installed (none on the PATH, none beside the client), or with
# MORVANE_DEMO_ENGINE=1, the client runs with the demo engine: the test tree's stand-in for
# sing-box, run by this build's privileged service on a socket of its own, and the client configured
# as a demo engine (engine/demo=true), so connections come up, with their speeds and session, while
# traffic is not tunnelled; the window and the command line say so.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "$(nproc)" --target morvane-vpn morvane-vpn-service morvane-demo-backend standin_sing_box

for arg in "$@"; do
  case "$arg" in
  --config | --config=*) exec ./build/src/morvane-vpn "$@" ;;
  esac
done

demo_port=8787 # the port in demo/morvane-demo.ini
data_dir="$HOME/.local/share/morvane-vpn-demo" # a --data-dir among the arguments wins (it comes last)

# Where no sing-box is installed, the demo engine: the test tree's stand-in for sing-box, run by a
# privileged service of this build's own on a socket of its own (so an installed service, and its
# tunnel, are left alone), with a configuration naming the stand-in.
demo_engine=""
if [[ ${MORVANE_DEMO_ENGINE:-} == 1 ]] || { ! command -v sing-box >/dev/null && [[ ! -x build/src/sing-box ]]; }; then
  demo_engine=1
fi
run_files="$(mktemp -d)"
service_socket=/run/morvane-vpn/service.sock
service_args=()
if [[ -n $demo_engine ]]; then
  service_socket=/run/morvane-vpn-demo/service.sock
  printf '[engine]\nsingbox_path=%s\n' "$PWD/build/tests/standins/bin/sing-box" >"$run_files/service.ini"
  service_args=(--name "$service_socket" --config "$run_files/service.ini")
fi

# The privileged service that runs sing-box for the client: the installed one when it runs (systemd),
# else this build's, as root (sudo asks once), stopped with the demo.
service_pid=""
as_root=""
if [[ -n $demo_engine ]] || [ ! -S "$service_socket" ]; then
  [ "$(id -u)" -eq 0 ] || { sudo -v && as_root="sudo -n"; }
  $as_root ./build/src/morvane-vpn-service "${service_args[@]}" &
  service_pid=$!
fi
stop_service() {
  [ -z "$service_pid" ] || { $as_root kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; }
  rm -rf "$run_files"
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

config=demo/morvane-demo.ini
if [[ -n $demo_engine ]]; then
  # The demo's configuration, with the demo engine's service, in a file of this run's own.
  config="$run_files/client.ini"
  {
    cat demo/morvane-demo.ini
    printf '\n[engine]\ndemo=true\n\n[service]\nname=%s\n' "$service_socket"
  } >"$config"
  echo "No sing-box is installed: the demo engine stands in for it. Connections come up, but traffic is not tunnelled."
fi

echo "Sign in with the demo account above (a paid plan), or stay a guest (guests cannot connect)."
echo "Codes for password reset and account deletion appear here instead of by e-mail."
./build/src/morvane-vpn --config "$config" --data-dir "$data_dir" "$@"
