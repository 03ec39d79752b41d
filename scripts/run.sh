#!/usr/bin/env bash
# Installs what is missing, builds Release, starts a local qvserver with the
# demo accounts (demo1, demo2, demo3; password = nick) on loopback and then
# the client on the profile "local", which points at that server and at its
# web side (web login, pictures). The server stops when the client exits.
# Extra arguments go to the client; QV_PORT picks another port than 9877,
# QV_WEB_PORT another web port than 9880.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

port="${QV_PORT:-9877}"
webport="${QV_WEB_PORT:-9880}"
state="${XDG_STATE_HOME:-$HOME/.local/state}/quorvel-local"
ini="${XDG_CONFIG_HOME:-$HOME/.config}/Quorvel/Quorvel-local.ini"
mkdir -p "$state"
if [[ ! -f "$ini" ]]; then
  mkdir -p "$(dirname "$ini")"
  printf '[Option]\nServer=127.0.0.1\nExtServer=1\n' > "$ini"
fi
# The web side of the local server, also for profiles made before it existed.
if ! grep -q '^WebHost=' "$ini"; then
  printf '\n[Deploy]\nWebHost=http://127.0.0.1:%s\n' "$webport" >> "$ini"
fi

build/bin/qvserver --db "$state/server.db" --port "$port" --web-port "$webport" --demo > "$state/qvserver.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q 'listening' "$state/qvserver.log" && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$state/qvserver.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "Local server on 127.0.0.1:$port (log: $state/qvserver.log); log in as demo1 / demo1."
build/bin/quorvel -PROFlocal "-p$port" "$@"
