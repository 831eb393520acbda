#!/usr/bin/env bash
# Measures hextab against its speed and memory goals, in one command:
#
#   bash bench/run.sh
#
# Builds the Release benchmark tree (build-bench), writes the tables into a
# temporary folder, checks that hextab, Python's bytes.fromhex and `xxd -r -p`
# give the same bytes, times them in alternating rounds beside a floor (just
# reading the table and writing a third of it), measures peak resident
# memory, and runs the scanning-core benchmark. Nothing here is a test: it
# prints numbers and whether each goal is met, and never fails on a goal.
#
# ROUNDS (default 15), TINY_RUNS (default 150: the runs of one timed loop on
# the tiny table) and SCAN_REPETITIONS (default 20) set how many runs.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scan_repetitions=${SCAN_REPETITIONS:-20}
tiny_runs=${TINY_RUNS:-150}

need_package hyperfine hyperfine
need_package xxd xxd
if [[ ! -x /usr/bin/time ]]; then need_package /usr/bin/time time; fi
[[ -f /usr/include/benchmark/benchmark.h ]] || need_package /nonexistent libbenchmark-dev

show_machine "$(g++ --version | head -1); $(python3 --version); xxd $(xxd -v 2>&1 | head -1 | awk '{print $2, $3}')" \
  'Model name|CPU\(s\)|Thread|Core|Socket|L2|L3'

echo "== build (Release, build-bench)"
build_bench hextab hextab_scan_benchmark hextab_spawn_loop
hextab=$root/build-bench/hextab
scan_benchmark=$root/build-bench/bench/hextab_scan_benchmark
spawn_loop=$root/build-bench/bench/hextab_spawn_loop

work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== tables in $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
make_table() { python3 "$here/make_table.py" "$work/$1" "${@:2}"; }
make_table big_lf.txt 1999999
make_table big_crlf.txt 1999999 --line-end crlf
make_table mid_lf.txt 200000
make_table small_lf.txt 10000
make_table tiny_lf.txt 4 --pairs 8
for table in "$work"/*.txt; do
  printf '  %-14s %11d bytes, %8d lines\n' "$(basename "$table")" "$(stat -c %s "$table")" "$(wc -l <"$table")"
done
cat "$work"/*.txt >/dev/null  # page cache warm

big=$work/big_lf.txt
big_size=$(stat -c %s "$big")
python_one_liner='import sys; open(sys.argv[2],"wb").write(bytes.fromhex(open(sys.argv[1]).read()))'
# The floor: every byte of the table read once, a third of it written to a
# regular file, in 256 KiB blocks like hextab's reads.
third_blocks=$((big_size / 3 / 262144))
cat >"$work/floor.sh" <<FLOOR
dd if="\$1" of="\$2" bs=256K count=$third_blocks status=none
dd if="\$1" of=/dev/null bs=256K skip=$third_blocks status=none
FLOOR

echo "== same bytes from every tool"
"$hextab" "$big" "$work/out.hextab"
python3 -c "$python_one_liner" "$big" "$work/out.python"
xxd -r -p "$big" "$work/out.xxd"
"$hextab" "$work/big_crlf.txt" "$work/out.hextab_crlf"
cmp "$work/out.hextab" "$work/out.python" && echo "  hextab = bytes.fromhex ($(stat -c %s "$work/out.hextab") bytes)"
cmp "$work/out.hextab" "$work/out.xxd" && echo "  hextab = xxd -r -p"
cmp "$work/out.hextab" "$work/out.hextab_crlf" && echo "  hextab on the CR LF table = hextab on the LF table"

# Two cases a build meets: writing a new output, and replacing the 64 MB
# output of an earlier run. Replacing costs every tool the same kernel work
# (the old file's blocks freed, the new file's data pushed towards the disk
# when it takes the old one's place), which a run waits for.
wall_times() {  # title, prepare command
  echo "== wall time, largest table (${big_size} bytes), $rounds alternating rounds, $1"
  python3 "$here/alternate.py" --rounds "$rounds" --warmup 1 --json "$work/times.json" --prepare "$2" \
    --base hextab --goal python=5 --goal xxd=12 \
    "floor=sh $work/floor.sh $big $work/out.floor" \
    "hextab=$hextab $big $work/out.hextab" \
    "hextab_crlf=$hextab $work/big_crlf.txt $work/out.hextab_crlf" \
    "python=python3 -c '$python_one_liner' $big $work/out.python" \
    "xxd=xxd -r -p $big $work/out.xxd"
  python3 - "$work/times.json" "$big_size" <<'RATES'
import json, sys
times = json.load(open(sys.argv[1])); size = int(sys.argv[2])
for name, entry in times.items():
    print(f"  {name:<12} {size / entry['median'] / 1e6:8.0f} MB/s of text (median)")
print(f"  hextab takes {times['hextab']['median'] / times['floor']['median']:.2f}x the floor")
RATES
}
# Before each run the tables are read once more, since this machine may drop
# pages of them from the cache between runs, and sync leaves no writeback
# from the run before.
warm="cat $big $work/big_crlf.txt >/dev/null"
wall_times "each into a new file (outputs removed, tables read, sync, before each run)" \
  "sh -c 'rm -f $work/out.*; $warm; sync'"
wall_times "each replacing its output of the run before (tables read, sync before each run)" \
  "sh -c '$warm; sync'"
echo "== what the file system charges for freeing an old output: removing a 64 MB file"
free_ms() {  # on_disk or in_cache
  local times=() start
  for _ in 1 2 3 4 5; do
    head -c 64000000 "$big" >"$work/victim"
    [[ $1 == on_disk ]] && sync
    start=$(date +%s%N)
    rm "$work/victim"
    times+=($((($(date +%s%N) - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}
echo "  written out to disk (sync first): $(free_ms on_disk) ms;  never written out: $(free_ms in_cache) ms (medians of 5)"
echo "  (bytes.fromhex pays the first when its open() empties the old output; hextab in its rename)"

# A tiny table, as build scripts convert by the hundred: nearly all of a run
# is starting the process and handling the files. Each timed sample is a loop
# of whole runs timed from inside one process (hextab_spawn_loop), so that no
# interpreter's own start-up is in it; the loops alternate between the tools.
tiny=$work/tiny_lf.txt
tiny_case() {  # title, goal (at most this many times xxd's time), new|replace, folder of the outputs
  local fresh_hextab=- fresh_xxd=- out=$4
  if [[ $3 == new ]]; then fresh_hextab=$out/out.tiny fresh_xxd=$out/out.tiny_xxd; fi
  echo "== tiny table ($(stat -c %s "$tiny") bytes), $rounds alternating rounds of $tiny_runs runs each, $1"
  python3 "$here/alternate.py" --self-timed --rounds "$rounds" --warmup 1 --base hextab --at-most "xxd=$2" \
    "hextab=$spawn_loop $tiny_runs $fresh_hextab $hextab $tiny $out/out.tiny" \
    "xxd=$spawn_loop $tiny_runs $fresh_xxd xxd -r -p $tiny $out/out.tiny_xxd" | grep -v '^  commands:'
  echo "  (times are per run: the median over rounds of each loop's mean)"
}
tiny_case "each into a new file (removed before each run, untimed)" 0.85 new "$work"
tiny_case "each replacing its output of the run before" 1.0 replace "$work"
# Replacing frees the old output's data, which xxd -r, writing into the old
# file without emptying it, never does; some file systems make the freeing
# wait for the disk. The same case in memory (tmpfs) shows the rest.
if shm=$(mktemp -d /dev/shm/hextab-bench.XXXXXX 2>/dev/null); then
  trap 'rm -rf "$work" "$shm"' EXIT
  tiny_case "each replacing its output of the run before, outputs in $shm ($(df -T "$shm" | awk 'NR==2 {print $2}'))" \
    1.0 replace "$shm"
fi

echo "== a small table: 10,000 lines ($(stat -c %s "$work/small_lf.txt") bytes)"
hyperfine -N --warmup 20 --runs 300 --style basic \
  "$hextab $work/small_lf.txt $work/out.small" 2>&1 | grep -Ev '^\s*$'

echo "== peak resident memory (/usr/bin/time -v, maximum resident set size)"
peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
for table in tiny_lf small_lf mid_lf big_lf big_crlf; do
  kib=$(peak_kib "$hextab" "$work/$table.txt" "$work/out.rss")
  verdict=$([[ $kib -lt 16384 ]] && echo "under 16 MiB: met" || echo "16 MiB or more: NOT MET")
  printf '  hextab  %-10s %8d KiB  (%s)\n' "$table" "$kib" "$verdict"
done
printf '  python  %-10s %8d KiB\n' big_lf "$(peak_kib python3 -c "$python_one_liner" "$big" "$work/out.rss")"
printf '  xxd     %-10s %8d KiB\n' big_lf "$(peak_kib xxd -r -p "$big" "$work/out.rss")"
printf '  floor   %-10s %8d KiB\n' big_lf "$(peak_kib sh "$work/floor.sh" "$big" "$work/out.rss")"

echo "== scanning core (Google Benchmark, $scan_repetitions repetitions of each)"
# Repetitions interleaved at random, so that a slow spell of this shared
# machine falls on a few repetitions of many classes, not on all of one.
"$scan_benchmark" --benchmark_repetitions="$scan_repetitions" --benchmark_min_time=0.05 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$work/scan.json" --benchmark_out_format=json \
  --benchmark_display_aggregates_only=true >"$work/scan.txt" 2>&1
python3 "$here/summarize_scan.py" "$work/scan.json"

echo
echo "== hextab-dump (bench/dump.sh)"
bash "$here/dump.sh"

echo
echo "== a folder of 10,000 tables (bench/folders.sh)"
bash "$here/folders.sh"
