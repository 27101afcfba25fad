#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh core engine
for preset in default sanitize tsan; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done
