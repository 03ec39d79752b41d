#!/usr/bin/env bash
# A first synchronisation of many games killed at several points (after the
# first move file, and after a fifth and two thirds of them): the store left
# behind always verifies, the move files written so far are whole, and the
# next synchronisation completes it.
#   sync_fault_test.sh QVTOOL QVSERVER MAKE_GAMES_PY
set -euo pipefail
qvtool="$1"
qvserver="$2"
make_games="$3"
games=1500
work="$(mktemp -d)"
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_server() {
  "$qvserver" --db "$work/s.db" --demo --port 0 > "$work/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do grep -q listening "$work/server.log" && break; sleep 0.1; done
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [[ -n "$port" ]] || fail "server did not start: $(cat "$work/server.log")"
}
start_server
kill "$server"; wait "$server" 2>/dev/null || true
python3 "$make_games" "$work/s.db" "$games"
start_server
echo demo1 > "$work/pw"

sync_into() {
  "$qvtool" sync --server "127.0.0.1:$port" --nick demo1 --password-file "$work/pw" \
    --datadir "$1" > /dev/null 2>&1
}

# Whole move files: every line a move code with its fields, the last one
# ended by CR LF (a file cut short would end without it).
check_move_files() {
  local n
  n=$(find "$1/data" -name 'qvz*.zug' 2>/dev/null | wc -l)
  ((n > 0)) || return 0
  [[ -z "$(find "$1/data" -name 'qvz*.zug' -empty)" ]] || fail "an empty move file in $1"
  # The last two bytes of each file, all together: CR LF n times.
  [[ "$(find "$1/data" -name 'qvz*.zug' -exec tail -q -c 2 {} + | od -An -v -tx1 | tr -d ' \n')" \
    == "$(printf '0d0a%.0s' $(seq "$n"))" ]] || fail "a move file cut short in $1"
}
moves_written() { find "$1/data" -name 'qvz*.zug' 2>/dev/null | wc -l; }

for after in 1 300 1000; do
  root="$work/root-$after"
  setsid bash -c "exec \"$qvtool\" sync --server 127.0.0.1:$port --nick demo1 \
    --password-file $work/pw --datadir $root" > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 3000); do
    (($(moves_written "$root") >= after)) && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [[ -e "$root/data/schach.dat" ]]; then
    out=$("$qvtool" store check --datadir "$root") || fail "store after a kill at $after files: $out"
  fi
  check_move_files "$root"
  written=$(moves_written "$root")
  # The next synchronisation completes what the killed one began.
  sync_into "$root" || fail "sync after a kill at $after files"
  "$qvtool" store check --datadir "$root" > /dev/null || fail "store after the second sync"
  own=$("$qvtool" store dump --datadir "$root" | sed -n 's/^Own games: //p')
  [[ "$own" == "$games" ]] || fail "after a kill at $after files and a new sync: $own own games, not $games"
  check_move_files "$root"
  echo "killed after $written move files: store whole, completed by the next sync"
done
