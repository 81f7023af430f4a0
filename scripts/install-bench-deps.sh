#!/usr/bin/env bash
# Installs what the benchmarks need besides the build (scripts/install-deps.sh):
# Debian's cdo, which bench_rain_formats times against prepare_rain on the same
# regridding. The test command does not need it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cdo
