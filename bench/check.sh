#!/usr/bin/env bash
# Measures hextab-check against its goals, in one command:
#
#   bash bench/check.sh
#
# Builds the Release benchmark tree (build-bench), writes the largest clean
# table (1,999,999 lines of 32 pairs, LF and CR LF line ends) into a
# temporary folder, checks that hextab-check counts the bytes hextab writes
# and that its strict conversion (-q -o) writes the same bytes, then times
# checking it and converting it strictly beside hextab converting it (each
# into a new file, as a build does), in alternating rounds, times whole runs
# on a 96-byte table beside hextab's and `xxd -r -p`, and measures peak
# resident memory. Goals: checking takes at most 1.5x hextab's conversion
# and the strict conversion 1.3x; on the 96-byte table a strict run into a
# new output takes at most 1.05x hextab's time and at most xxd's, and
# finding its hextab.toml in a repository at most 1.05x the run with
# --isolated; memory stays under 16 MiB. On a busy machine the tiny
# table's times vary by more than that goal, so the same runs are also
# timed by their processor time, and counted in what stays put under load:
# the instructions run in user space (valgrind's callgrind, when
# installed), the page faults and the peak memory. It prints numbers and
# whether each goal is met, and never fails on a goal.
#
# ROUNDS (default 15) sets how many runs, TINY_RUNS (default 150) the runs
# of one timed loop on the tiny table.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tiny_runs=${TINY_RUNS:-150}
if [[ ! -x /usr/bin/time ]]; then need_package /usr/bin/time time; fi
need_package xxd xxd

show_machine "$(g++ --version | head -1)"

echo "== build (Release, build-bench)"
build_bench hextab hextab-check hextab_spawn_loop
hextab=$root/build-bench/hextab
check=$root/build-bench/hextab-check
spawn_loop=$root/build-bench/bench/hextab_spawn_loop

work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-check-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/make_table.py" "$work/big_lf.txt" 1999999
python3 "$here/make_table.py" "$work/big_crlf.txt" 1999999 --line-end crlf
python3 "$here/make_table.py" "$work/small_lf.txt" 10000
python3 "$here/make_table.py" "$work/tiny_lf.txt" 4 --pairs 8
for table in "$work"/*.txt; do
  printf '  %-14s %11d bytes\n' "$(basename "$table")" "$(stat -c %s "$table")"
done

echo "== the same byte count"
for table in big_lf big_crlf; do
  "$hextab" "$work/$table.txt" "$work/out.bin"
  expected="$work/$table.txt: $(stat -c %s "$work/out.bin") bytes, 0 warnings, 0 notes"
  got=$("$check" "$work/$table.txt")
  [[ $got == "$expected" ]] && echo "  $table: $got" || echo "  $table: DIFFERS: '$got', expected '$expected'"
done

echo "== the strict conversion writes hextab's bytes"
for table in big_lf big_crlf tiny_lf; do
  "$hextab" "$work/$table.txt" "$work/out.bin"
  rm -f "$work/out.strict"
  "$check" -q -o "$work/out.strict" "$work/$table.txt"
  cmp -s "$work/out.bin" "$work/out.strict" && echo "  $table: the same $(stat -c %s "$work/out.bin") bytes" ||
    echo "  $table: DIFFERS"
done

warm="cat $work/big_lf.txt $work/big_crlf.txt >/dev/null"
echo "== wall time, $rounds alternating rounds (outputs removed, tables read, sync, before each run)"
python3 "$here/alternate.py" --rounds "$rounds" --warmup 1 --json "$work/times.json" \
  --prepare "sh -c 'rm -f $work/out.*; $warm; sync'" --base hextab \
  "hextab=$hextab $work/big_lf.txt $work/out.hextab" \
  "check=$check $work/big_lf.txt" \
  "strict=$check -q -o $work/out.strict $work/big_lf.txt" \
  "hextab_crlf=$hextab $work/big_crlf.txt $work/out.hextab_crlf" \
  "check_crlf=$check $work/big_crlf.txt" \
  "strict_crlf=$check -q -o $work/out.strict_crlf $work/big_crlf.txt"
python3 - "$work/times.json" "$here" <<'RATIOS'
import json, sys
sys.path.insert(0, sys.argv[2])
from alternate import round_ratio
times = {name: run["seconds"] for name, run in json.load(open(sys.argv[1])).items()}
for table in ("", "_crlf"):
    for what, name, goal in (("checking", "check", 1.5), ("converting strictly (-q -o)", "strict", 1.3)):
        ratio = round_ratio(times, name + table, "hextab" + table)
        verdict = "met" if ratio <= goal else "NOT MET"
        print(f"goal: {what} the{' CR LF' if table else ''} table in at most {goal}x hextab's "
              f"conversion: {ratio:.2f}x, {verdict}")
RATIOS

# A tiny table, as builds convert by the hundred: nearly all of a run is
# starting the process and handling the files. Each timed sample is a loop of
# whole runs timed from inside one process (hextab_spawn_loop, as in run.sh),
# each run into a new output (removed before it, untimed). The two programs
# run from copies, as installed: a program just written by the linker starts
# more slowly than a copy of the same file for as long as its pages stay in
# the page cache as the linker wrote them (measured: 0.87 against 0.77 ms
# for hextab-check, 0.79 against 0.73 ms for hextab), the larger program the
# more, which is no difference between the programs.
tiny=$work/tiny_lf.txt
mkdir "$work/installed"
cp "$check" "$hextab" "$work/installed/"
tiny_check=$work/installed/hextab-check
tiny_hextab=$work/installed/hextab
# tiny_rounds LOOP: the three, each timed by LOOP (the spawn loop, with its options).
tiny_rounds() {
  python3 "$here/alternate.py" --self-timed --rounds "$rounds" --warmup 1 --base strict \
    --at-most "hextab=1.05" --at-most "xxd=1.0" \
    "strict=$1 $tiny_runs $work/out.tiny $tiny_check -q -o $work/out.tiny $tiny" \
    "hextab=$1 $tiny_runs $work/out.tiny_hextab $tiny_hextab $tiny $work/out.tiny_hextab" \
    "xxd=$1 $tiny_runs $work/out.tiny_xxd xxd -r -p $tiny $work/out.tiny_xxd" | grep -v '^  commands:'
}
echo "== tiny table ($(stat -c %s "$tiny") bytes), $rounds alternating rounds of $tiny_runs runs each, into a new file"
tiny_rounds "$spawn_loop"
echo "  (times are per run: the median over rounds of each loop's mean)"
# The same runs by the processor time the kernel counts for each (user and
# system, start and end included), which load beside them moves far less
# than the wall time.
echo "== tiny table, processor time of each run, $rounds alternating rounds"
tiny_rounds "$spawn_loop --cpu"
# One run of each, counted: the same numbers however busy the machine is.
# Instructions in user space only: the kernel's part (starting the process,
# the files) is the larger one, and shows in the faults and the times.
faults_and_peak() {
  { /usr/bin/time -f '%R %M' "$@" 2>&1 >/dev/null || true; } | tail -n 1
}
for name in strict hextab; do
  rm -f "$work/out.tiny_count"
  if [[ $name == strict ]]; then run=("$tiny_check" -q -o "$work/out.tiny_count" "$tiny"); else run=("$tiny_hextab" "$tiny" "$work/out.tiny_count"); fi
  read -r faults peak <<<"$(faults_and_peak "${run[@]}")"
  instructions=not-counted
  if command -v valgrind >/dev/null 2>&1; then
    rm -f "$work/out.tiny_count"
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${run[@]}" 2>&1 |
      awk '/Collected :/ {print $NF}')
  fi
  printf '  %-7s %9s instructions, %3d page faults, peak %5d KiB\n' "$name" "$instructions" "$faults" "$peak"
done

# Finding the configuration: the tiny table two folders down in a
# repository whose root holds a hextab.toml (the file read and parsed, its
# sections matched, its expect-bytes checked), and in one that holds none
# (the search alone), against the same run with --isolated, which asks for
# no file. Goal: at most 1.05x.
repo=$work/repo
mkdir -p "$repo/.git" "$repo/images/spd"
cp "$tiny" "$repo/images/spd/tiny.hex"
cat >"$repo/hextab.toml" <<'TOML'
# Tables as a firmware repository keeps them.
include = ["images/**/*.hex", "*.mem"]
exclude = ["vendor"]
ignore = ["long-line"]

[[per-file]]
files = ["images/mem/*.mem"]
words = "little"

[[per-file]]
files = ["images/spd/*.hex"]
expect-bytes = 32
TOML
repo_table=$repo/images/spd/tiny.hex
# And the same repository without the file: the search alone, up to .git.
bare=$work/bare
mkdir -p "$bare/.git" "$bare/images/spd"
cp "$tiny" "$bare/images/spd/tiny.hex"
bare_table=$bare/images/spd/tiny.hex
echo "== tiny table in a repository with a hextab.toml, found against --isolated, $rounds alternating rounds of $tiny_runs runs each"
for timing in "" "--cpu"; do
  [[ -n $timing ]] && echo "  (processor time)"
  python3 "$here/alternate.py" --self-timed --rounds "$rounds" --warmup 1 --base found \
    --at-most "isolated=1.05" \
    "found=$spawn_loop $timing $tiny_runs $work/out.found $tiny_check -q -o $work/out.found $repo_table" \
    "searched=$spawn_loop $timing $tiny_runs $work/out.searched $tiny_check -q -o $work/out.searched $bare_table" \
    "isolated=$spawn_loop $timing $tiny_runs $work/out.isolated $tiny_check --isolated -q -o $work/out.isolated $repo_table" |
    grep -v '^  commands:'
done
if command -v valgrind >/dev/null 2>&1; then
  for name in found isolated; do
    rm -f "$work/out.count"
    options=(-q -o "$work/out.count")
    [[ $name == isolated ]] && options=(--isolated "${options[@]}")
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$tiny_check" "${options[@]}" "$repo_table" 2>&1 | awk '/Collected :/ {print $NF}')
    printf '  %-8s %9s instructions\n' "$name" "$instructions"
  done
fi

echo "== peak resident memory (/usr/bin/time -v, maximum resident set size)"
# (hextab-check exits with 1 on a table with warnings: not a failure here.)
peak_kib() { { /usr/bin/time -v "$@" 2>&1 >/dev/null || true; } | awk -F': ' '/Maximum resident set size/ {print $2}'; }
for table in small_lf big_lf big_crlf; do
  kib=$(peak_kib "$check" "$work/$table.txt")
  verdict=$([[ $kib -lt 16384 ]] && echo "under 16 MiB: met" || echo "16 MiB or more: NOT MET")
  printf '  hextab-check  %-10s %8d KiB  (%s)\n' "$table" "$kib" "$verdict"
done
for table in tiny_lf big_lf big_crlf; do
  rm -f "$work/out.rss"
  kib=$(peak_kib "$check" -q -o "$work/out.rss" "$work/$table.txt")
  verdict=$([[ $kib -lt 16384 ]] && echo "under 16 MiB: met" || echo "16 MiB or more: NOT MET")
  printf '  hextab-check -q -o  %-10s %8d KiB  (%s)\n' "$table" "$kib" "$verdict"
done
# A file of random bytes: every byte explained, a finding for nearly every word.
head -c 50000000 /dev/urandom | tr -d '\032' >"$work/random.bin"
kib=$(peak_kib "$check" --all "$work/random.bin")
verdict=$([[ $kib -lt 16384 ]] && echo "under 16 MiB: met" || echo "16 MiB or more: NOT MET")
printf '  hextab-check  %-10s %8d KiB  (%s; --all, every finding printed)\n' random_50MB "$kib" "$verdict"
