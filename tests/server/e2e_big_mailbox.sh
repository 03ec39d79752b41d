#!/usr/bin/env bash
# One `qvtool sync` brings a whole large mailbox: 1,500 mails of 4,000
# characters (six mail replies of about 1 MiB, each after the server's NMS),
# into the store of a client profile (--profile: data<name>, mail<name>).
#
#   e2e_big_mailbox.sh QVSERVER QVTOOL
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
# The mailbox, written beside the running server (SQLite takes turns).
python3 - "$work/s.db" <<'PY'
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], timeout=10)
body = ("Zeile " * 700)[:4000]
now = int(time.time())
db.executemany("INSERT INTO mails (sender, recipient, subject, body, sent_at) VALUES (?,?,?,?,?)",
               [("demo2", "demo1", "Post %d" % i, body, now) for i in range(1500)])
db.commit()
PY
echo demo1 > "$work/pw"

out=$(timeout 120 "$qvtool" sync --server "127.0.0.1:$port" --nick demo1 --password-file "$work/pw" \
  --datadir "$work/d" --profile x) || fail "sync: $out"
# The demo's two mails to demo1 and the 1,500.
grep -q 'mails 1502,' <<< "$out" || fail "not every mail in one run: $(grep summary <<< "$out")"
[[ -d "$work/d/datax" && -d "$work/d/mailx" ]] || fail "the profile's folders are missing"
[[ ! -d "$work/d/data" ]] || fail "the store went to the profile-less folder"
echo ok
