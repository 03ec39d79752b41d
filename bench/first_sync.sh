#!/usr/bin/env bash
# A member's first full synchronisation with many games: qvserver on a
# loopback port with demo1 holding N games (copies of the demo's running
# games), and `qvtool sync` (the client's connection and store code, without
# windows) into an empty data folder. Prints the wall time of each run and the
# store's size; run it with two sizes to see how the time grows.
#
#   bench/first_sync.sh [GAMES...] (default: 1000 2000), BUILD_DIR=build
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${BUILD_DIR:-build}/bin"
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 2000)
work="$(mktemp -d)"
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
echo demo1 > "$work/pw"

start_server() {
  "$bin/qvserver" --db "$work/s.db" --demo --port 0 > "$work/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do grep -q listening "$work/server.log" && break; sleep 0.1; done
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [[ -n "$port" ]] || { cat "$work/server.log" >&2; exit 1; }
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; server=""; }

printf "%8s %10s %12s\n" games seconds "store bytes"
for n in "${sizes[@]}"; do
  rm -f "$work/s.db"
  start_server; stop_server
  python3 bench/make_games.py "$work/s.db" "$n"
  start_server
  rm -rf "$work/root"
  t0=$(date +%s.%N)
  timeout 600 "$bin/qvtool" sync --server "127.0.0.1:$port" --nick demo1 \
    --password-file "$work/pw" --datadir "$work/root" > /dev/null
  t1=$(date +%s.%N)
  stop_server
  "$bin/qvtool" store check --datadir "$work/root" > /dev/null
  printf "%8d %10.2f %12d\n" "$n" "$(echo "$t1 - $t0" | bc -l)" \
    "$(stat -c %s "$work/root/data/schach.dat")"
done
