#!/usr/bin/env bash
# Strong scaling of runoff_simulation_mpi on this machine: one generated basin run
# by runoff_simulation on CORES threads, then by K ranks of CORES / K threads each
# (K = 1, 2, 4 and CORES), every run checked byte for byte (console and the three
# result files) against the first; prints the wall time, the speed-up and what the
# ranks send each other per window (runoff_simulation_mpi --shares).
#   bench/bench_simulator_mpi.sh [--build DIR] [--cores CORES] [rows columns days timeStep spaceStep]
# Defaults: build/release, 8 cores, 300 x 300 cells, 3 days, 60 s, 4 space steps.
set -euo pipefail
build=build/release
cores=8
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    *) break ;;
  esac
done
basin=("${@:-300 300 3 60 4}")
build=$(cd "$build" && pwd)
serial=$build/simulator/runoff_simulation
mpi=$build/distributed/runoff_simulation_mpi
root=()
if [ "$(id -u)" -eq 0 ]; then root=(--allow-run-as-root); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2068
"$build/bench/bench_simulator" ${basin[@]} --write "$work/source" >/dev/null

run_copy() {  # name command...: runs in a fresh copy, prints the seconds
  local name=$1; shift
  cp -r "$work/source" "$work/$name"
  local start end
  start=$(date +%s.%N)
  (cd "$work/$name" && "$@" >console.txt 2>shares.txt)
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

same_as_reference() {
  local name=$1
  cmp -s "$work/reference/console.txt" "$work/$name/console.txt" || return 1
  for file in dischargeDaily.bin dischargeHourlyMaxInDay.bin dischargeHourly.bin; do
    cmp -s "$work/reference/output/$file" "$work/$name/output/$file" || return 1
  done
}

echo "basin ${basin[*]} (rows columns days timeStep spaceStep), $cores cores"
reference=$(run_copy reference "$serial" --threads "$cores")
printf '%-28s %8s %8s  %s\n' "run" "seconds" "speed-up" "identical / per window"
printf '%-28s %8.2f %8s  %s\n' "runoff_simulation x $cores" "$reference" "1.00" "reference"
for ranks in 1 2 4 "$cores"; do
  threads=$((cores / ranks))
  [ "$threads" -ge 1 ] || continue
  name="k$ranks"
  [ -d "$work/$name" ] && continue
  seconds=$(run_copy "$name" mpirun "${root[@]}" --oversubscribe --bind-to none -np "$ranks" \
            "$mpi" --threads "$threads" --shares)
  if same_as_reference "$name"; then same=yes; else same=NO; fi
  printf '%-28s %8.2f %8.2f  %s; %s\n' "$ranks ranks x $threads threads" "$seconds" \
         "$(echo "$reference / $seconds" | bc -l)" "$same" "$(sed -n 's/^shares: //p' "$work/$name/shares.txt")"
done
