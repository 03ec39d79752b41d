#!/usr/bin/env bash
# End to end on loopback: qvserver --demo; demo1 synchronises with the
# client's own sync (`qvtool sync`), queues a move with `qvtool move`,
# synchronises again, and demo2's next synchronisation brings the move.
#
#   e2e_move_sync.sh QVSERVER QVTOOL
set -euo pipefail
qvserver=$1
qvtool=$2
work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$qvserver" --db "$work/s.db" --demo --port 0 > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q listening "$work/server.log" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
[[ -n "$port" ]] || fail "server did not start: $(cat "$work/server.log")"
echo demo1 > "$work/pw1"
echo demo2 > "$work/pw2"

sync() { timeout 60 "$qvtool" sync --server "127.0.0.1:$port" --nick "$1" --password-file "$2" --datadir "$3"; }

out=$(sync demo1 "$work/pw1" "$work/d1") || fail "first sync of demo1: $out"
grep -q 'own games 5, watched games 1' <<< "$out" || fail "demo games missing: $out"
[[ -f "$work/d1/data/qvz100004.zug" ]] || fail "no move file of the finished game"

# Refusals first: not demo1's move, an illegal move.
! "$qvtool" move --datadir "$work/d1" 100001 e2 e4 2> /dev/null || fail "moved out of turn"
! "$qvtool" move --datadir "$work/d1" 100002 d7 d4 2> /dev/null || fail "illegal move queued"
"$qvtool" move --datadir "$work/d1" 100002 d7 d5 --message "Guten Zug; bis bald" > /dev/null || fail "move refused"
! "$qvtool" move --datadir "$work/d1" 100002 e7 e5 2> /dev/null || fail "second move queued"

out=$(sync demo1 "$work/pw1" "$work/d1") || fail "second sync of demo1: $out"
[[ $(wc -l < "$work/d1/data/qvz100002.zug") -ge 1 ]] || fail "demo1 lost its moves"
grep -q '^63430;' "$work/d1/data/qvz100002.zug" || fail "the move did not come back to demo1"

out=$(sync demo2 "$work/pw2" "$work/d2") || fail "sync of demo2: $out"
grep -q "^63430;.*;Guten Zug\\\\; bis bald" "$work/d2/data/qvz100002.zug" || fail "demo2 did not get the move: $(cat "$work/d2/data/qvz100002.zug")"
echo "ok"
