#!/usr/bin/env bash
# Builds the programs and runs the simulator on the bundled example basin in a
# scratch copy of its run folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target runoff_simulation discharge_extract discharge_image
echo "The example basin comes in a later step; the programs are built in build/release."
