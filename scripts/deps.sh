#!/bin/sh
# Installs the Debian packages that `make demo` or `make test` need and that
# are not installed yet.  Asks apt-get only for what is missing, as root or
# through sudo.  Usage: scripts/deps.sh demo|test
# Another package manager at work (unattended upgrades on a fresh machine, a
# second install) holds apt's locks: apt-get waits for them, up to ten
# minutes, instead of failing at once (APT_LOCK_POLL: seconds between tries).
set -eu

demo_pkgs="cmake make g++ zlib1g-dev libdeflate-dev libgtest-dev unzip"
test_pkgs="$demo_pkgs pkg-config clang libclang-rt-14-dev libnng-dev libnng1
  curl zip libarchive-tools openssl python3 python3-gi gir1.2-gtk-3.0 zenity
  xvfb dbus-daemon at-spi2-core gir1.2-atspi-2.0 xdotool xclip xsel x11-utils imagemagick xdg-utils tmux binutils file
  kdialog libnotify-bin
  protobuf-compiler python3-protobuf python3-jsonschema time hyperfine pigz p7zip-full"

case "${1:-test}" in
  demo) want=$demo_pkgs ;;
  test) want=$test_pkgs ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac

missing=""
for p in $want; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "Need root or sudo to install:$missing" >&2
  exit 1
fi
# DPkg::Lock::Timeout covers the dpkg lock; the loop covers the lists lock
# of `apt-get update`, which older apt versions do not wait for.
apt() {
  tries=60
  while :; do
    out=$($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1) && {
      [ -n "$out" ] && printf '%s\n' "$out"; return 0; }
    status=$?
    case $out in
      *"Could not get lock"* | *"Unable to lock"* | *"is held by process"*)
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { printf '%s\n' "$out" >&2; return $status; }
        echo "waiting for another package manager to finish..." >&2
        sleep "${APT_LOCK_POLL:-10}" ;;
      *) printf '%s\n' "$out" >&2; return $status ;;
    esac
  done
}
apt update -qq
# shellcheck disable=SC2086
apt install -y -qq --no-install-recommends $missing
