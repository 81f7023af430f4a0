#!/usr/bin/env bash
# A large study area over MPI on this machine: a generated basin of ROWS x COLUMNS
# cells of which only some rivers run (about RUNNING of the cells), one day at a
# 60 s step, run by runoff_simulation on CORES threads and by runoff_simulation_mpi
# on 1, 2 and 4 ranks of CORES / K threads, each run checked byte for byte against
# the first. For every run: the wall time, the same run over 0 days (the setup
# alone; the rest is the time of the one window), the peak resident memory of each
# rank and what each rank writes per window (runoff_simulation_mpi --shares).
#   bench/bench_continental.sh [--build DIR] [--cores CORES] [--keep DIR]
#                              [rows columns spaceStep running]
# Defaults: build/release, 4 cores, 3163 x 3163 cells (10^7), 1 space step,
# running 0.4.
set -euo pipefail
build=build/release
cores=4
keep=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) break ;;
  esac
done
rows=${1:-3163}
columns=${2:-3163}
space=${3:-1}
running=${4:-0.4}
build=$(cd "$build" && pwd)
serial=$build/simulator/runoff_simulation
mpi=$build/distributed/runoff_simulation_mpi
root=()
if [ "$(id -u)" -eq 0 ]; then root=(--allow-run-as-root); fi

work=${keep:-$(mktemp -d)}
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT
"$build/bench/bench_simulator" "$rows" "$columns" 1 60 "$space" --write "$work/source" >/dev/null

# Only the largest rivers, smallest first out, until about RUNNING of the cells run.
od -An -v -t d4 -w4 "$work/source/topoData/riverNum.bin" | awk -v total=$((rows * columns)) -v share="$running" '
  $1 >= 0 { count[$1]++ }
  END {
    n = 0
    for (river in count) { rivers[++n] = river }
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
      if (count[rivers[j]] > count[rivers[i]]) { t = rivers[i]; rivers[i] = rivers[j]; rivers[j] = t }
    kept = 0
    for (i = 1; i <= n; i++) {
      if (kept > 0 && kept + count[rivers[i]] > share * total * 1.25) continue
      kept += count[rivers[i]]
      print rivers[i], 0, 0, 0, 0, 0, "0.0", "0.0"
    }
    printf "%d of %d cells in the rivers kept\n", kept, total > "/dev/stderr"
  }' > "$work/source/topoData/riverNumList.dat" 2> "$work/kept.txt"

set_days() {  # folder days
  awk -v days="$2" 'NR == 11 { $0 = days } { print }' "$1/param-event.dat" > "$1/param.tmp"
  mv "$1/param.tmp" "$1/param-event.dat"
}

# name days command...: runs in a fresh copy; prints the seconds, and the peak
# memory of each process in MB (the ranks in rank order).
run_copy() {
  local name=$1 days=$2; shift 2
  rm -rf "${work:?}/$name"
  cp -r "$work/source" "$work/$name"
  set_days "$work/$name" "$days"
  local start end
  start=$(date +%s.%N)
  (cd "$work/$name" && "$@" >console.txt 2>shares.txt)
  end=$(date +%s.%N)
  printf '%.1f' "$(echo "$end - $start" | bc)"
  for memory in $(ls "$work/$name"/memory.* 2>/dev/null | sort -t. -k2 -n); do
    printf ' %d' $(($(cat "$memory") / 1024))
  done
  echo
}
timed() {  # the command with its peak memory in memory.RANK (0 without MPI)
  echo "/usr/bin/time -f %M -o memory.\${OMPI_COMM_WORLD_RANK:-0} $*"
}

same_as_reference() {
  local name=$1
  cmp -s "$work/reference/console.txt" "$work/$name/console.txt" || return 1
  for file in dischargeDaily.bin dischargeHourlyMaxInDay.bin dischargeHourly.bin; do
    cmp -s "$work/reference/output/$file" "$work/$name/output/$file" || return 1
  done
}

echo "basin $rows x $columns cells, 1 day at 60 s, $space space steps, $cores cores; $(cat "$work/kept.txt")"
printf '%-26s %8s %8s  %s\n' "run" "seconds" "setup s" "peak MB by rank / identical / written per window by rank"
for ranks in 0 1 2 4; do
  threads=$((cores / (ranks > 0 ? ranks : 1)))
  [ "$threads" -ge 1 ] || continue
  if [ "$ranks" -eq 0 ]; then
    name=reference
    command=(sh -c "$(timed "$serial" --threads "$cores")")
    label="runoff_simulation x $cores"
  else
    name="k$ranks"
    command=(mpirun "${root[@]}" --oversubscribe --bind-to none -np "$ranks" sh -c
             "$(timed "$mpi" --threads "$threads" --shares)")
    label="$ranks ranks x $threads threads"
  fi
  setup=$(run_copy "$name.setup" 0 "${command[@]}" | cut -d' ' -f1)
  result=$(run_copy "$name" 1 "${command[@]}")
  seconds=${result%% *}
  memory=${result#* }
  same=reference
  if [ "$ranks" -gt 0 ]; then
    if same_as_reference "$name"; then same=identical; else same=DIFFERENT; fi
    same="$same, $(grep -o 'written by each rank.*' "$work/$name/shares.txt" | sed 's/written by each rank //')"
  fi
  printf '%-26s %8s %8s  %s / %s\n' "$label" "$seconds" "$setup" "$memory" "$same"
done
