#!/usr/bin/env bash
# Tries the Windows installer as a new user would, under Wine, in a fresh Wine prefix: installs it
# silently, checks its Start-menu shortcut and its Apps & features entry, runs the installed program
# with only the DLLs of its folder (--version; status and servers against the demo service on
# loopback; the window, whose home screen is saved to docs/screenshots/windows-home.png or the
# path given), then uninstalls it: an uninstall whose block cannot be lifted stops with status 3 and
# removes nothing; the real one leaves nothing it installed: files, shortcut, Apps & features
# entry, and the launch at login the user had turned on.
set -euo pipefail
cd "$(dirname "$0")/../.."
shot="${1:-docs/screenshots/windows-home.png}"

installer="$(bash scripts/windows/package.sh | grep '\.exe$' | tail -n 1)"
cmake --build --preset windows --parallel "$(nproc)" --target morvane-demo-backend >/dev/null

work="$(mktemp -d)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export MORVANE_WINEPREFIX="$work/prefix"
export WINEPREFIX="$MORVANE_WINEPREFIX"

# The steps run under a virtual X server, which Wine draws the window on.
cat >"$work/x.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
installer="$1" shot="$2" work="$3"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run() { bash scripts/windows/wine-run.sh "$@"; }
# The installed program with only what its folder holds (not the SDK's DLLs).
installed() { MORVANE_WINE_WITHOUT_SDK=1 run "$@"; }
reg_value() { # key value -> prints the value's data, or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
fail() { echo "check-installer: $*" >&2; exit 1; }
program_dir="$WINEPREFIX/drive_c/Program Files/Morvane VPN"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Morvane VPN/Morvane VPN.lnk"
apps_entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvane VPN'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

run "$installer" /S # a silent install ends when it is done
[ -f "$program_dir/morvane-vpn.exe" ] || fail "nothing installed in $program_dir"
for f in Qt6Core.dll Qt6Quick.dll libstdc++-6.dll libwinpthread-1.dll qt.conf plugins/platforms/qwindows.dll \
         plugins/tls/qschannelbackend.dll plugins/networkinformation/qnetworklistmanager.dll qml/QtQuick/Controls/Basic/qmldir "sing-box README.txt" Uninstall.exe; do
  [ -e "$program_dir/$f" ] || fail "$f was not installed"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
# The privileged service: installed, automatic, running.
service_state() { wine sc query MorvaneVPN 2>/dev/null | tr -d '\r' | sed -n 's/.*STATE *: *[0-9]* *//p'; }
for _ in $(seq 1 50); do [ "$(service_state)" = RUNNING ] && break; sleep 0.2; done
[ "$(service_state)" = RUNNING ] || fail "the service is not running: $(service_state)"
service_key='HKLM\System\CurrentControlSet\Services\MorvaneVPN'
[ "$(reg_value "$service_key" Start)" = 0x2 ] || fail "the service does not start automatically: $(reg_value "$service_key" Start)"
[ "$(reg_value "$service_key" ObjectName)" = LocalSystem ] || fail "the service is not LocalSystem's: $(reg_value "$service_key" ObjectName)"
echo "service: RUNNING"
# The installed command line reaches it through its pipe (Wine has no filtering platform: the
# service's own answer is that no block is in place).
answer="$(installed "C:\\Program Files\\Morvane VPN\\morvane-vpn-cli.exe" --data-dir "Z:${work//\//\\}\\cli-data" unblock 2>&1 | tr -d '\r' || true)"
case "$answer" in
  *"not installed or not running"*) fail "the command line did not reach the service: $answer" ;;
  *"No block of Morvane VPN"*) echo "command line through the service's pipe: $answer" ;;
  *) fail "the command line said: $answer" ;;
esac
[ "$(reg_value "$apps_entry" DisplayName)" = "Morvane VPN" ] || fail "no entry in Apps & features"
[ "$(reg_value "$apps_entry" UninstallString)" = '"C:\Program Files\Morvane VPN\Uninstall.exe"' ] ||
  fail "the Apps & features entry names no uninstaller: $(reg_value "$apps_entry" UninstallString)"
exe="C:\\Program Files\\Morvane VPN\\morvane-vpn.exe"

version="$(installed "$exe" --version | tr -d '\r')"
case "$version" in "Morvane VPN "*) echo "installed: $version" ;; *) fail "--version printed: $version" ;; esac

# The demo service (the Windows build of it) on a free loopback port.
demo="$(find build-windows -maxdepth 2 -name morvane-demo-backend.exe | head -n 1)"
run "$demo" --port 0 --demo-password check-installer >"$work/demo.log" 2>&1 &
for _ in $(seq 1 100); do grep -q "listening on" "$work/demo.log" && break; sleep 0.2; done
url="$(grep -o 'http://127.0.0.1:[0-9]*' "$work/demo.log" | head -n 1)"
[ -n "$url" ] || fail "the demo service did not start"
printf '[backend]\nbase_url=%s\n' "$url" >"$work/demo.ini"
config="Z:${work//\//\\}\\demo.ini"
data="Z:${work//\//\\}\\data"

status="$(installed "$exe" --config "$config" --data-dir "$data" --json status | tr -d '\r')"
echo "$status" | grep -q '"type":"guest"' || fail "status printed: $status"
servers="$(installed "$exe" --config "$config" --data-dir "$data" servers | tr -d '\r')"
echo "$servers" | grep -q "Singapore 1" || fail "servers printed: $servers"

# The window: the home screen drawn by the installed program. Qt Quick draws through Direct3D 11 on
# Windows, and Wine cannot compile its shaders (its HLSL compiler stops at their first line): the
# window is drawn here through Qt's OpenGL path, which Wine hands to the virtual X server.
QSG_RHI_BACKEND=opengl installed "$exe" --config "$config" --data-dir "$data" >"$work/window.log" 2>&1 &
window=""
for _ in $(seq 1 150); do
  window="$(xdotool search --onlyvisible --name '^Morvane VPN$' 2>/dev/null | tail -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "no window came up"
sleep 6 # the splash's wait and checks, then the home screen's first frames
mkdir -p "$(dirname "$shot")"
import -window "$window" "$shot"
echo "window drawn: $shot"

# A second install while the window runs: the window is closed first, the service runs again after,
# and launch at login stays on. (Called with wine directly: wineboot would start the Run value.)
wine reg add "$run_key" /v "Morvane VPN" /t REG_SZ /d '"C:\Program Files\Morvane VPN\morvane-vpn.exe"' /f >/dev/null 2>&1
wine "$installer" /S
for _ in $(seq 1 50); do
  [ -z "$(xdotool search --onlyvisible --name '^Morvane VPN$' 2>/dev/null || true)" ] && break
  sleep 0.2
done
[ -z "$(xdotool search --onlyvisible --name '^Morvane VPN$' 2>/dev/null || true)" ] ||
  fail "the running window was not closed by the second install"
for _ in $(seq 1 50); do [ "$(service_state)" = RUNNING ] && break; sleep 0.2; done
[ "$(service_state)" = RUNNING ] || fail "the service is not running after the second install: $(service_state)"
[ -n "$(reg_value "$run_key" "Morvane VPN")" ] || fail "launch at login was lost by the second install"
echo "installed again over the running window; service: RUNNING; launch at login kept"
wineserver -k >/dev/null 2>&1 || true

# An uninstall whose block cannot be lifted stops before it removes anything, and says so: here the
# lifting command is a stand-in that fails (Wine has no filtering platform, so the real one finds no
# block). Run in place ("_?=", last and unquoted, so from a batch file: wine would quote it), the
# uninstaller ends when it is done and its exit code is its own.
cp "$program_dir/morvane-vpn-cli.exe" "$work/morvane-vpn-cli.exe"
cp build-windows/tests/standins/bin/netsh.exe "$program_dir/morvane-vpn-cli.exe"
printf '%s\r\n' '@"C:\Program Files\Morvane VPN\Uninstall.exe" /S _?=C:\Program Files\Morvane VPN' \
  '@exit /b %errorlevel%' >"$work/uninstall-in-place.bat"
status=0
wine cmd /c "Z:${work//\//\\}\\uninstall-in-place.bat" || status=$?
[ "$status" = 3 ] || fail "an uninstall that could not lift the block ended with $status, not 3"
for f in morvane-vpn.exe morvane-vpn-service.exe Uninstall.exe; do
  [ -e "$program_dir/$f" ] || fail "an uninstall that could not lift the block removed $f"
done
[ "$(reg_value "$apps_entry" DisplayName)" = "Morvane VPN" ] || fail "an uninstall that could not lift the block removed its entry"
for _ in $(seq 1 50); do [ "$(service_state)" = RUNNING ] && break; sleep 0.2; done
[ "$(service_state)" = RUNNING ] || fail "the service is not running after an uninstall that stopped: $(service_state)"
cp "$work/morvane-vpn-cli.exe" "$program_dir/morvane-vpn-cli.exe"
echo "an uninstall that could not lift the block stopped with 3; everything is still there"
wineserver -k >/dev/null 2>&1 || true

# The user had turned on launch at login (as the client writes it). Wine's start-up (wineboot, which
# wine-run.sh runs) would start the program from there, so these steps call wine directly.
wine reg add "$run_key" /v "Morvane VPN" /t REG_SZ /d '"C:\Program Files\Morvane VPN\morvane-vpn.exe"' /f >/dev/null 2>&1
[ -n "$(reg_value "$run_key" "Morvane VPN")" ] || fail "could not write the Run value"

# The uninstaller copies itself out of the folder and goes on from there: wait for it to remove it.
wine "C:\\Program Files\\Morvane VPN\\Uninstall.exe" /S
for _ in $(seq 1 300); do [ -e "$program_dir" ] || break; sleep 0.2; done
left="$(find "$program_dir" "$(dirname "$shortcut")" "$WINEPREFIX/drive_c/users"/*/Temp/morvane-vpn-uninstall \
        -type f 2>/dev/null | head -n 5 || true)"
[ -z "$left" ] || fail "left after uninstalling: $left"
[ ! -e "$program_dir" ] || fail "the program's folder is left"
[ -z "$(reg_value "$apps_entry" DisplayName)" ] || fail "the Apps & features entry is left"
# A service that is still stopping when it is deleted goes once it has stopped: give it that time.
for _ in $(seq 1 50); do wine sc query MorvaneVPN >/dev/null 2>&1 || break; sleep 0.2; done
wine sc query MorvaneVPN >/dev/null 2>&1 && fail "the service is left after uninstalling"
[ -z "$(reg_value "$run_key" "Morvane VPN")" ] || fail "launch at login is left in the Run key"
echo "check-installer: installed, ran and uninstalled"
INNER

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/x.sh" "$installer" "$shot" "$work"
