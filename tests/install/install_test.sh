#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, as a distribution package
# or `sudo cmake --install` would, and checks what a desktop and its users
# see there: the programs (qvtool finding its companion beside it, no path
# back into the build tree, the client starting), the menu entry and
# AppStream metadata as their validators judge them, the icon in the hicolor
# theme and the manual pages.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" \
  || { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

expected=(
  bin/quorvel bin/qvtool bin/qvtool-sync bin/qvserver
  share/applications/quorvel.desktop
  share/metainfo/org.quorvel.Quorvel.metainfo.xml
  share/icons/hicolor/scalable/apps/quorvel.svg
  share/icons/hicolor/16x16/apps/quorvel.png
  share/icons/hicolor/48x48/apps/quorvel.png
  share/icons/hicolor/256x256/apps/quorvel.png
  share/man/man1/quorvel.1.gz share/man/man1/qvtool.1.gz
  share/man/man1/qvtool-sync.1.gz share/man/man1/qvserver.1.gz
  share/doc/quorvel/copyright share/doc/quorvel/changelog.gz
)
for f in "${expected[@]}"; do
  [[ -e "$prefix/$f" ]] || fail "not installed: $f"
done
for f in quorvel qvtool qvtool-sync qvserver; do
  [[ -x "$prefix/bin/$f" ]] || fail "$f is not executable"
  # A run path into the build tree would load the build's libraries, or none.
  if readelf -d "$prefix/bin/$f" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$f keeps a run path into the build tree"
  fi
done

desktop="$prefix/share/applications/quorvel.desktop"
desktop-file-validate "$desktop" > "$work/desktop.log" 2>&1 \
  || fail "desktop-file-validate: $(cat "$work/desktop.log")"
[[ ! -s "$work/desktop.log" ]] || fail "desktop-file-validate has remarks: $(cat "$work/desktop.log")"
# No URL scheme is claimed, and the entry starts a program that is installed.
! grep -qi 'x-scheme-handler' "$desktop" || fail "the desktop entry claims a URL scheme"
exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x "$prefix/bin/$exec_cmd" ]] || fail "Exec=$exec_cmd is not an installed program"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -e "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "Icon=$icon is not in the hicolor theme"

metainfo="$prefix/share/metainfo/org.quorvel.Quorvel.metainfo.xml"
appstreamcli validate --no-net "$metainfo" > "$work/metainfo.log" 2>&1 \
  || fail "appstreamcli validate: $(cat "$work/metainfo.log")"
grep -q '<launchable type="desktop-id">quorvel.desktop</launchable>' "$metainfo" \
  || fail "the metadata does not name the desktop entry"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metadata has no screenshot"
# Every screenshot named is a picture of docs/screenshots.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
for shot in $(sed -n 's|.*<image>.*/\([^/]*\)</image>.*|\1|p' "$metainfo"); do
  [[ -f "$source_dir/docs/screenshots/$shot" ]] || fail "screenshot $shot is not in docs/screenshots"
done

# The installed tools run from where they were put: qvtool's sync hands over
# to the companion beside it, which answers an incomplete call itself.
"$prefix/bin/qvtool" --help > /dev/null || fail "qvtool --help"
"$prefix/bin/qvserver" --help > /dev/null || fail "qvserver --help"
rc=0; out=$("$prefix/bin/qvtool" sync --nick x 2>&1) || rc=$?
[[ $rc == 2 ]] && grep -q -- '--server' <<< "$out" && ! grep -q 'cannot start' <<< "$out" \
  || fail "installed qvtool did not reach qvtool-sync: $rc $out"

# The installed client starts and shows its main window (offscreen, with a
# stored profile in a home of its own, so that nothing asks and nothing of
# this machine's settings is touched).
home="$work/home"
mkdir -p "$home/.config/Quorvel"
printf '[Option]\nlang=1\nNick=check\n[Sync]\nbeimstart=0\n' > "$home/.config/Quorvel/Quorvel.ini"
out=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/$exec_cmd" --benchmark-start 2>&1) || true
grep -q 'benchmark-start: main window shown' <<< "$out" || fail "installed $exec_cmd did not start: $out"

# Manual pages are gzip files that hold roff.
for page in quorvel qvtool qvserver; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -q '^\.TH ' || fail "manual page $page is not roff"
done

((failures == 0)) || exit 1
echo "install: all checks passed"
