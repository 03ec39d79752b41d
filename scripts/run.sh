#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the client.
# Extra arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/bin/quorvel "$@"
