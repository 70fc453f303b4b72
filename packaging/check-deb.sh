#!/usr/bin/env bash
# Installs a built .deb with apt, checks what it installed, starts the program
# the way its desktop entry does under Xvfb with a fresh home folder, and removes
# the package again, checking that nothing of it is left. Needs root (or sudo).
#   bash packaging/check-deb.sh build-package/orvane_1.1.3_amd64.deb
set -euo pipefail
deb=$(realpath "$1")
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
fail() { echo "check-deb: FAILED: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive

echo "check-deb: installing $deb"
$SUDO apt-get install -y -qq "$deb" >/dev/null
files=$(dpkg -L orvane)
for f in /usr/bin/Orvane /usr/share/applications/Vesslo.desktop \
         /usr/share/metainfo/Vesslo.metainfo.xml \
         /usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/orvane.png \
         /usr/share/icons/hicolor/scalable/apps/orvane.svg; do
  grep -qx "$f" <<<"$files" || fail "$f is not in the package"
  [ -e "$f" ] || fail "$f was not installed"
done
echo "check-deb: depends: $(dpkg-query -W -f='${Depends}' orvane)"
version=$(/usr/bin/Orvane --version)
[ "$version" = "Orvane 1.1.3" ] || fail "--version printed '$version'"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate /usr/share/applications/Vesslo.desktop
fi

# Start as the desktop entry does, in a fresh home: the data goes to the user's
# data folder, since /usr/bin is the installed folder.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
command=$(sed -n 's/^Exec=//p' /usr/share/applications/Vesslo.desktop)
set +e
env -u XDG_DATA_HOME HOME="$home" LC_ALL=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1280x900x24" sh -c "
    $command 2>'$home/stderr' & pid=\$!
    sleep 6
    if command -v import >/dev/null 2>&1; then import -window root '$home/shot.png' 2>/dev/null; fi
    kill -0 \$pid || exit 3
    kill \$pid; wait \$pid; exit 0"
code=$?
set -e
[ "$code" = 0 ] || fail "the program did not keep running (code $code): $(cat "$home/stderr")"
echo "check-deb: stderr of the program: $(cat "$home/stderr")"
[ -d "$home/.local/share/Orvane/electronic-records" ] \
  || fail "no electronic-records under the user's data folder"
echo "check-deb: data folder: $(cd "$home" && find .local/share/Orvane | tr '\n' ' ')"
if [ -f "$home/shot.png" ] && [ -n "${CHECK_DEB_SHOT:-}" ]; then cp "$home/shot.png" "$CHECK_DEB_SHOT"; fi
[ ! -e /usr/bin/electronic-records ] || fail "the program wrote beside itself in /usr/bin"

echo "check-deb: removing"
$SUDO apt-get remove --purge -y -qq orvane >/dev/null
if dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q installed; then
  fail "orvane is still installed"
fi
while read -r f; do
  if [ -f "$f" ]; then fail "$f is left after removal"; fi
done <<<"$files"
echo "check-deb: installed, started and removed cleanly"
