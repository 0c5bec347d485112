#!/usr/bin/env bash
# A command typed in a console window prints there, although morvane-vpn.exe is a window program:
# cmd.exe runs it in a console (a pseudo-terminal that Wine's console draws on), and what it
# prints must reach that console.
#   console-output.sh CLIENT_EXE WINE_RUNNER
set -euo pipefail
client="$1" runner="$2"
windows="Z:${client//\//\\}"
shown="$(script -qec "bash '$runner' cmd.exe /c '$windows' --version" /dev/null |
  sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')"
case "$shown" in
  *"Morvane VPN "*) echo "console shows: $shown" ;;
  *) echo "the console shows: '$shown'" >&2; exit 1 ;;
esac
