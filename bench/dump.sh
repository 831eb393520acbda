#!/usr/bin/env bash
# Measures hextab-dump against its speed and memory goals, in one command:
#
#   bash bench/dump.sh
#
# Builds the Release benchmark tree (build-bench), makes the largest table
# (1,999,999 lines of 32 pairs) and converts it into its 64 MB of bytes,
# checks that hextab-dump gives that table back and that `xxd -p -u -c 32`
# gives the same digits, times both in alternating rounds beside a floor
# (copying the table, which writes as many bytes as either writes), and
# measures peak resident memory. Nothing here is a test: it prints numbers
# and whether each goal is met, and never fails on a goal.
#
# ROUNDS (default 15) sets how many runs.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_package xxd xxd
need_package /usr/bin/time time

show_machine "$(g++ --version | head -1); xxd $(xxd -v 2>&1 | head -1 | awk '{print $2, $3}')"

echo "== build (Release, build-bench)"
build_bench hextab hextab-dump
hextab=$root/build-bench/hextab
dump=$root/build-bench/hextab-dump

work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-dump-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== input in $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
python3 "$here/make_table.py" "$work/table.txt" 1999999
"$hextab" "$work/table.txt" "$work/bytes.bin"
bytes=$work/bytes.bin
printf '  bytes.bin %d bytes, from table.txt %d bytes\n' "$(stat -c %s "$bytes")" "$(stat -c %s "$work/table.txt")"

echo "== same table from every tool"
"$dump" -w 32 "$bytes" "$work/out.dump"
cmp "$work/out.dump" "$work/table.txt" && echo "  hextab-dump -w 32 gives the table back exactly"
xxd -p -u -c 32 "$bytes" "$work/out.xxd"
cmp <(tr -d ' ' <"$work/out.dump") "$work/out.xxd" && echo "  xxd -p -u -c 32 gives the same digits, without the spaces"

wall_times() {  # title, prepare command, then NAME=COMMAND...
  local title=$1 prepare=$2
  shift 2
  echo "== wall time, 64 MB of bytes, $rounds alternating rounds, $title"
  python3 "$here/alternate.py" --rounds "$rounds" --warmup 1 --prepare "$prepare" \
    --base dump --goal xxd=10 "$@"
}
# Before each run the input is read once more (this machine may drop pages
# from the cache between runs), and sync leaves no writeback from the run
# before. Freeing the outputs of the runs before (192 MB each) sends discards
# to the disk on a file system mounted with `discard`; half a second lets
# them pass before the next run.
warm="cat $bytes >/dev/null"
wall_times "each into a new file (outputs removed, sync, 0.5 s, input read, before each run)" \
  "sh -c 'rm -f $work/out.*; sync; sleep 0.5; $warm'" \
  "floor=cp $work/table.txt $work/out.floor" \
  "dump=$dump -w 32 $bytes $work/out.dump" \
  "xxd=xxd -p -u -c 32 $bytes $work/out.xxd"
wall_times "each replacing its output of the run before (sync, 0.5 s, input read, before each run)" \
  "sh -c 'sync; sleep 0.5; $warm'" \
  "floor=cp $work/table.txt $work/out.floor" \
  "dump=$dump -w 32 $bytes $work/out.dump" \
  "xxd=xxd -p -u -c 32 $bytes $work/out.xxd"
wall_times "to standard output, which is /dev/null (input read before each run)" \
  "sh -c '$warm'" \
  "dump=$dump -w 32 $bytes" \
  "xxd=xxd -p -u -c 32 $bytes"

echo "== peak resident memory (/usr/bin/time -v, maximum resident set size)"
peak_kib() { /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
report() {  # label, shell command
  local kib verdict
  kib=$(peak_kib "$2")
  verdict=$([[ $kib -lt 16384 ]] && echo "under 16 MiB: met" || echo "16 MiB or more: NOT MET")
  printf '  %-44s %8d KiB  (%s)\n' "$1" "$kib" "$verdict"
}
rm -f "$work"/out.*
report "hextab-dump -w 32, file to a new file" "$dump -w 32 $bytes $work/out.dump"
report "hextab-dump -w 32, file replacing the file" "$dump -w 32 $bytes $work/out.dump"
report "hextab-dump -w 32, file to standard output" "$dump -w 32 $bytes >/dev/null"
report "hextab-dump -w 32, pipe to a file" "cat $bytes | $dump -w 32 - $work/out.dump"
report "hextab-dump -w 32, pipe to standard output" "cat $bytes | TMPDIR=$work $dump -w 32 - >/dev/null"
printf '  %-44s %8d KiB\n' "xxd -p -u -c 32, file to a file" "$(peak_kib "xxd -p -u -c 32 $bytes $work/out.xxd")"
