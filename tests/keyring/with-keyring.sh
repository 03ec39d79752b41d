#!/bin/sh
# Runs a command on a session bus of its own with gnome-keyring's Secret
# Service, as a desktop login provides it: a fresh home (so the keyring files
# are the test's own), the login collection created and unlocked.
#
# The keyring's unlock password is random and goes through a pipe, never
# into a file or an argument list. (gnome-keyring creates no login keyring
# for an empty one.) No display: an unlock prompt can never be answered,
# which is what the client's time-out on keyring calls is for.
set -eu
command -v dbus-run-session >/dev/null || { echo "with-keyring: dbus-run-session is missing" >&2; exit 1; }
command -v gnome-keyring-daemon >/dev/null || { echo "with-keyring: gnome-keyring-daemon is missing" >&2; exit 1; }

home=$(mktemp -d "${TMPDIR:-/tmp}/qv-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

dbus-run-session -- sh -c '
  head -c 18 /dev/urandom | od -An -tx1 | tr -d " \n" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"
' with-keyring "$@" && status=0 || status=$?
exit "$status"
