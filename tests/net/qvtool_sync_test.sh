#!/usr/bin/env bash
# qvtool sync's failures: unusable arguments exit 2, an unreachable server
# exits 1 with the connection error, and the store directory is still made.
#
#   qvtool_sync_test.sh QVTOOL
set -euo pipefail
qvtool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
echo secret > "$work/pw"

set +e
"$qvtool" sync --nick anna --password-file "$work/pw" --datadir "$work/d" 2> "$work/err"
rc=$?
set -e
[[ $rc -eq 2 ]] || fail "missing --server gave $rc"

# Port 1 is privileged and served by nothing on a test machine.
port=1
set +e
LANG=C timeout 30 "$qvtool" sync --server "127.0.0.1:$port" --nick anna --password-file "$work/pw" \
  --datadir "$work/d" > "$work/out" 2> "$work/err"
rc=$?
set -e
[[ $rc -eq 1 ]] || fail "unreachable server gave $rc: $(cat "$work/out" "$work/err")"
grep -q "connection error" "$work/err" || fail "no connection error: $(cat "$work/err")"
grep -q "10061" "$work/out" || fail "no refused status line: $(cat "$work/out")"
! grep -q secret "$work/out" "$work/err" || fail "the password was printed"
[[ -d "$work/d/data" ]] || fail "no data directory"
echo ok
