#!/usr/bin/env bash
# Start time and memory of the client as a user meets them: a stored profile
# (language chosen, nickname and password kept) whose store holds 200
# correspondence games, filled by the client's own synchronisation from a
# local qvserver. Runs `quorvel --benchmark-start` under Xvfb several times
# and prints each run's line: from process start to the main window's first
# paint, and the resident memory then. A last run connects at start, logs in
# and synchronises (the server stays up), and reports the memory after that.
#
#   scripts/bench-start.sh [BUILD_DIR] [RUNS]      (defaults: build, 7)
#
# Needs xvfb, sqlite3 and, for the passwords, a Secret Service keyring: the
# script starts gnome-keyring in a private D-Bus session when it is there
# (Debian packages gnome-keyring, dbus); without one the client keeps the
# password in memory and warns once, which the run answers by waiting.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
bin="$PWD/$build/bin"
for p in quorvel qvtool qvserver; do
  [[ -x "$bin/$p" ]] || { echo "no $bin/$p: build first (scripts/build.sh)" >&2; exit 2; }
done
command -v sqlite3 > /dev/null || { echo "needs sqlite3" >&2; exit 2; }
work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  if [[ -n "${QV_BENCH_KEEP:-}" ]]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

start_server() {
  "$bin/qvserver" --db "$work/server.db" --port 0 "$@" > "$work/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do grep -q listening "$work/server.log" && break; sleep 0.1; done
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [[ -n "$port" ]] || { cat "$work/server.log" >&2; exit 1; }
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; server=""; }

# demo1's five demo games, copied 39 times under new ids: 200 games.
start_server --demo
stop_server
{
  echo "BEGIN;"
  echo "CREATE TEMP TABLE g AS SELECT * FROM games WHERE white = 'demo1' OR black = 'demo1';"
  echo "CREATE TEMP TABLE m AS SELECT * FROM moves WHERE game_id IN (SELECT id FROM g);"
  for _ in $(seq 39); do
    echo "UPDATE g SET id = id + 1000; UPDATE m SET game_id = game_id + 1000;"
    echo "INSERT INTO games SELECT * FROM g; INSERT INTO moves SELECT * FROM m;"
  done
  echo "COMMIT;"
} | sqlite3 "$work/server.db"
start_server
echo demo1 > "$work/pw"
"$bin/qvtool" sync --server "127.0.0.1:$port" --nick demo1 --password-file "$work/pw" \
  --datadir "$work/root" | tail -n 1
"$bin/qvtool" store dump --datadir "$work/root" | grep '^Own games'

# The stored profile. The clear password is what an older version left in
# the file: the client moves it into the keyring at its first start.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/Quorvel"
ini="$XDG_CONFIG_HOME/Quorvel/Quorvel.ini"
write_profile() {
  printf '[Option]\nlang=1\nNick=demo1\nPW=demo1\nServer=127.0.0.1\nExtServer=1\n[Sync]\nbeimstart=%s\n' "$1" > "$ini"
}

run_client() {
  local settle=$1
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/quorvel" -DEBUG "-p$port" --datadir "$work/root" "--benchmark-start=$settle" 2>> "$work/client.log"
}
in_session() {
  if command -v gnome-keyring-daemon > /dev/null && command -v dbus-run-session > /dev/null; then
    dbus-run-session -- bash -c 'echo -n bench | gnome-keyring-daemon --unlock --components=secrets > /dev/null; "$@"' _ "$@"
  else
    "$@"
  fi
}
export -f run_client
export bin work port

write_profile 0
echo "== start to the main window, $runs runs (no connection at start)"
in_session bash -c 'for i in $(seq '"$runs"'); do run_client 0; done'
write_profile 1
echo "== connecting at start: login and sync, memory 5 s later"
in_session bash -c 'run_client 5000'
# What the session did meanwhile, from the client's trace: the last status
# is "Abgeschlossen" once the synchronisation after the login has finished.
grep -a 'Status: ' "$work/root/debug.log" | tail -n 1 || true
