#!/usr/bin/env bash
# Load run of qvserver: a fresh database with N members (default 200), the
# server on a loopback port, N lean clients logging in at once and each
# running a full synchronisation. Prints the wall time and the server's peak
# resident memory (VmHWM). Everything stops by itself: the clients have
# time-outs and the server is stopped at the end.
#
#   bench/load_sync.sh [CLIENTS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
clients="${1:-200}"
bin="${2:-build}/bin"
port="${QV_LOAD_PORT:-19977}"
work="$(mktemp -d)"
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/qvserver" --db "$work/load.db" --load-users "$clients" > /dev/null
# Every client connects from 127.0.0.1: the per-address limits are raised.
"$bin/qvserver" --db "$work/load.db" --port "$port" --max-per-address "$((clients + 10))" \
  --logins-per-address "$((clients + 10))" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q listening "$work/server.log" && break
  sleep 0.1
done
grep -q listening "$work/server.log" || { cat "$work/server.log" >&2; exit 1; }
rss_before=$(awk '/VmRSS/ {print $2}' "/proc/$server/status")

status=0
timeout 300 "$bin/qvload" "$port" "$clients" || status=$?

peak=$(awk '/VmHWM/ {print $2}' "/proc/$server/status")
echo "server memory: ${rss_before} kB resident at start, peak ${peak} kB"
exit "$status"
