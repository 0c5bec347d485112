#!/usr/bin/env bash
# morvane-vpn-cli.exe is a console program that runs with its caller's rights: cmd.exe waits for it
# and gets its exit code and its output through a pipe. The window runs with its user's rights too.
#   console-program.sh CLI_EXE WINDOW_EXE WINE_RUNNER
set -euo pipefail
cli="$1" window="$2" runner="$3"
grep -aq 'requestedExecutionLevel level="asInvoker"' "$cli" ||
  { echo "morvane-vpn-cli.exe does not run as its caller" >&2; exit 1; }
grep -aq 'requestedExecutionLevel level="asInvoker"' "$window" ||
  { echo "morvane-vpn.exe does not run as its user" >&2; exit 1; }
windows="Z:${cli//\//\\}"
# Through cmd's pipe: the version text arrives.
piped="$(bash "$runner" cmd.exe /c "$windows" --version "|" more 2>/dev/null | tr -d '\r')"
case "$piped" in
  *"Morvane VPN "*) echo "piped: $piped" ;;
  *) echo "nothing came through the pipe: '$piped'" >&2; exit 1 ;;
esac
# cmd /c ends with the code of the program it waited for: 2, a console program without a command.
code=0
bash "$runner" cmd.exe /c "$windows" >/dev/null 2>&1 || code=$?
[ "$code" -eq 2 ] || { echo "cmd did not wait for the exit code 2: $code" >&2; exit 1; }
echo "cmd waited for the exit code: $code"
