#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, checks what it put in place and that the
# installed client runs, then removes it and checks that nothing is left (nor a block of the
# internet left in place by a killed client). Needs root (or sudo
# without a password); otherwise it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "check-package: skipped (installing a package needs root or sudo without a password)"
    exit 0
  fi
  sudo="sudo -n"
fi
if dpkg-query -W -f='${Status}' morvane-vpn 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-package: skipped (morvane-vpn is already installed here; not touching it)"
  exit 0
fi

deb="$(bash scripts/package.sh | tail -n 1)"
files=(
  /usr/bin/morvane-vpn
  /usr/sbin/morvane-vpn-service
  /lib/systemd/system/morvane-vpn-service.service
  /usr/share/applications/com.morvanevpn.Client.desktop
  /usr/share/metainfo/com.morvanevpn.Client.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/com.morvanevpn.Client.svg
)
removed=0
service_pid=""
stop_service() {
  [ -z "$service_pid" ] || { $sudo kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; }
  service_pid=""
}
remove() {
  stop_service
  ((removed)) || $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq morvane-vpn >/dev/null
  removed=1
}
trap remove EXIT

$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "check-package: $f is missing"; exit 1; }
done
desktop-file-validate /usr/share/applications/com.morvanevpn.Client.desktop
appstreamcli validate --no-net --pedantic /usr/share/metainfo/com.morvanevpn.Client.metainfo.xml >/dev/null
version="$(/usr/bin/morvane-vpn --version)"
case "$version" in
  "Morvane VPN "*) ;;
  *) echo "check-package: unexpected --version output: $version"; exit 1 ;;
esac
service_version="$(/usr/sbin/morvane-vpn-service --version)"
case "$service_version" in
  "morvane-vpn-service "*) ;;
  *) echo "check-package: unexpected service --version output: $service_version"; exit 1 ;;
esac
grep -qx 'ExecStart=/usr/sbin/morvane-vpn-service' /lib/systemd/system/morvane-vpn-service.service
# The package enabled the unit; where systemd runs it started it too. Elsewhere (containers, CI)
# the service is started here, as systemd would.
[ -L /etc/systemd/system/multi-user.target.wants/morvane-vpn-service.service ] ||
  { echo "check-package: the service is not enabled"; exit 1; }
if [ ! -d /run/systemd/system ]; then
  $sudo /usr/sbin/morvane-vpn-service 2>/dev/null &
  service_pid=$!
fi
for _ in $(seq 50); do [ -S /run/morvane-vpn/service.sock ] && break; sleep 0.1; done
# The installed client, as an ordinary user (nobody), asks the installed service.
userdata="$(mktemp -d)"
$sudo chown 65534:65534 "$userdata"
unblock="$($sudo setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$userdata" \
  /usr/bin/morvane-vpn --data-dir "$userdata/data" unblock 2>&1 || true)"
$sudo rm -rf "$userdata"
case "$unblock" in
  *"No block of Morvane VPN is in place"*) ;;
  *) echo "check-package: the client could not ask the service: $unblock"; exit 1 ;;
esac

# A block of the internet that a killed client left in place (the client's own nftables table, here
# an empty one) goes with the package.
nft="$(PATH="$PATH:/usr/sbin:/sbin" command -v nft || true)"
[ -z "$nft" ] || $sudo "$nft" add table inet morvane_vpn

remove
[ ! -e /run/morvane-vpn ] || { echo "check-package: /run/morvane-vpn is left after removal"; exit 1; }
for f in "${files[@]}"; do
  [ ! -e "$f" ] || { echo "check-package: $f is left after removal"; exit 1; }
done
if [ -n "$nft" ] && $sudo "$nft" list table inet morvane_vpn >/dev/null 2>&1; then
  $sudo "$nft" delete table inet morvane_vpn
  echo "check-package: the client's block of the internet is left after removal"
  exit 1
fi
echo "check-package: $deb installs, runs ($version, with its service) and removes cleanly"
