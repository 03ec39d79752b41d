#!/usr/bin/env bash
# Load runs of qvserver on a loopback port: a fresh database with N load
# members (production password hashing), the server, and qvload. Prints
# qvload's figures and the server's resident memory at start and at its
# peak. Everything stops by itself: the clients have time-outs and the
# server is stopped at the end.
#
#   bench/load_sync.sh [CLIENTS] [BUILD_DIR]
#       CLIENTS (default 200, at most 1000) log in at once and each runs a
#       full synchronisation.
#   bench/load_sync.sh burst [CLIENTS] [BUILD_DIR]
#       CLIENTS (default 5000) connect and log in at the same moment; every
#       connect must be accepted, and a client whose password check cannot
#       come in time gets a busy notice instead of a silent time-out.
#   bench/load_sync.sh sessions [CLIENTS] [WAVE] [GAP_MS] [ACTIVE] [SECONDS] [BUILD_DIR]
#       CLIENTS (default 5000) log in, WAVE (500) every GAP_MS (15000), then
#       ACTIVE (200) of them play moves for SECONDS (20) beside the others;
#       prints the move latency.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=sync
case "${1:-}" in
  burst|sessions) mode="$1"; shift ;;
esac
if [[ "$mode" == sessions ]]; then
  clients="${1:-5000}" wave="${2:-500}" gap="${3:-15000}" active="${4:-200}" seconds="${5:-20}"
  bin="${6:-build}/bin"
elif [[ "$mode" == burst ]]; then
  clients="${1:-5000}"
  bin="${2:-build}/bin"
else
  clients="${1:-200}"
  bin="${2:-build}/bin"
fi
port="${QV_LOAD_PORT:-19977}"
work="$(mktemp -d)"
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# QV_LOAD_ITERATIONS lowers the hash count of the load accounts, for runs
# that measure only what happens after the logins; the default is production.
"$bin/qvserver" --db "$work/load.db" --load-users "$clients" \
  ${QV_LOAD_ITERATIONS:+--iterations "$QV_LOAD_ITERATIONS"} > /dev/null
# Every client connects from 127.0.0.1: the per-address limits are raised.
env ${QV_SERVER_ENV:-} "$bin/qvserver" --db "$work/load.db" --port "$port" --max-per-address "$((clients + 10))" \
  --logins-per-address "$((clients + 10))" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q listening "$work/server.log" && break
  sleep 0.1
done
grep -q listening "$work/server.log" || { cat "$work/server.log" >&2; exit 1; }
grep listening "$work/server.log"
rss_before=$(awk '/VmRSS/ {print $2}' "/proc/$server/status")

status=0
case "$mode" in
  burst) timeout 120 "$bin/qvload" burst "$port" "$clients" || status=$? ;;
  sessions)
    timeout $(( clients / wave * gap / 1000 + seconds + 120 )) \
      "$bin/qvload" sessions "$port" "$clients" "$wave" "$gap" "$active" "$seconds" || status=$? ;;
  *) timeout 300 "$bin/qvload" "$port" "$clients" || status=$? ;;
esac

peak=$(awk '/VmHWM/ {print $2}' "/proc/$server/status")
cpu=$(awk -v hz="$(getconf CLK_TCK)" '{printf "%.1f", ($14 + $15) / hz}' "/proc/$server/stat")
echo "server memory: ${rss_before} kB resident at start, peak ${peak} kB; server CPU time ${cpu} s"
exit "$status"
