#!/usr/bin/env bash
# Installs the package that scripts/build-deb.sh made on this machine, runs
# the installed programs from their installed paths, starts the client under
# Xvfb with its menu entry's command, then purges the package and checks that
# every path the package listed is gone. Changes the system: run it on a
# build machine or a container, as root (or with sudo). Not part of the tests.
#
#   scripts/check-deb.sh [quorvel_VERSION_ARCH.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls -t quorvel_*.deb 2>/dev/null | head -n 1)}
[[ -f "$deb" ]] || { echo "no quorvel_*.deb: run scripts/build-deb.sh first" >&2; exit 2; }
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

scripts/install-deps.sh  # xvfb among them
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "./$deb"
dpkg -L quorvel > "$work/paths"

# The tools, from where the package put them.
for tool in /usr/bin/qvtool /usr/bin/qvserver; do
  "$tool" --help > /dev/null || fail "$tool --help"
  echo "ok: $tool --help"
done
/usr/bin/qvtool analyse "1r6/npP5/kp6/pp6/8/8/8/7K w - - 0 1" | grep -qx 'bestmove c7b8n' \
  || fail "installed qvtool analyse"

# The client, started as the menu starts it: the entry's Exec line, with a
# fresh home holding a stored profile (language chosen, a nickname, no
# connection at start) so that it goes straight to its main window. The
# start-time switch reports the window's first paint and ends the client.
desktop=/usr/share/applications/quorvel.desktop
grep -q '^Exec=' "$desktop" || fail "no Exec line in $desktop"
command=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[fFuUick]//g')
mkdir -p "$work/home/.config/Quorvel"
printf '[Option]\nlang=1\nNick=check\n[Sync]\nbeimstart=0\n' > "$work/home/.config/Quorvel/Quorvel.ini"
log="$work/client.log"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" $command --benchmark-start > "$log" 2>&1 || true
grep -q 'benchmark-start: main window painted' "$log" \
  || { cat "$log" >&2; fail "quorvel did not start from its menu entry's command: $command"; }
grep 'benchmark-start' "$log"
echo "ok: '$command' started under Xvfb and showed its main window"

# Purge, and nothing the package listed is left (directories shared with
# other packages stay, as they should).
DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -q quorvel
left=0
while read -r path; do
  [[ -e "$path" && ! -d "$path" ]] && { echo "left behind: $path" >&2; left=1; }
  if [[ -d "$path" ]] && ! dpkg -S "$path" > /dev/null 2>&1 && [[ -z "$(ls -A "$path")" ]]; then
    echo "empty directory left behind: $path" >&2; left=1
  fi
done < "$work/paths"
((left == 0)) || fail "apt purge left files of the package"
echo "ok: apt purge removed every file of the package"
