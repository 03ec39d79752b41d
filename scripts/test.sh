#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (widgets offscreen).
# Extra arguments go to ctest, e.g. `scripts/test.sh -L chess`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
