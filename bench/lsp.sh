#!/usr/bin/env bash
# Measures the language server against its goals, in one command:
#
#   bash bench/lsp.sh
#
# Builds the Release benchmark tree (build-bench), writes a table of 1 MB
# and the largest clean table (1,999,999 lines of 32 pairs, 192 MB) into a
# temporary folder, with the 1 MB table in lower case beside them (a
# finding on every word: 212,974), and runs hextab_lsp_change_timing on
# each: in process
# (server time, no pipe), a didChange of one character in the middle of the
# table to its publishDiagnostics, beside the whole text checked as each
# change checked it before, and a didOpen to its first diagnostics beside
# `hextab-check -q` of the same file, with the peak memory the open takes.
# Goals: the didChange in at most 5 ms on 1 MB and 20 ms on 192 MB; the
# didOpen in at most 4x hextab-check -q; its memory at most 3x the text.
# The largest table's didOpen is also run alone under /usr/bin/time -v,
# its message made straight from the file into the body the document
# keeps: its maximum resident set against the text's size. It prints
# numbers and whether each goal is met, and never fails on a goal.
# hextab_lsp_code_action_timing then times the quick fixes of a line after
# a change, and a request with fixAll, on each table.
#
# ROUNDS (default 15) sets how many alternating rounds.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

show_machine "$(g++ --version | head -1)" 'Model name|CPU\(s\)'

echo "== build (Release, build-bench)"
build_bench hextab-check hextab_lsp_change_timing hextab_lsp_code_action_timing
timing=$root/build-bench/bench/hextab_lsp_change_timing
actions=$root/build-bench/bench/hextab_lsp_code_action_timing

work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-lsp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/make_table.py" "$work/1mb.txt" 10923
python3 "$here/make_table.py" "$work/largest.txt" 1999999
tr 'A-F' 'a-f' <"$work/1mb.txt" >"$work/1mb-lower.txt"

echo "== 1 MB"
"$timing" "$work/1mb.txt" "$rounds" --check "$root/build-bench/hextab-check" --goal 5
echo "== 1 MB in lower case"
"$timing" "$work/1mb-lower.txt" "$rounds" --check "$root/build-bench/hextab-check" --goal 5
echo "== the largest table"
"$timing" "$work/largest.txt" "$rounds" --check "$root/build-bench/hextab-check" --goal 20
echo "== the largest table's didOpen alone, under /usr/bin/time -v"
if [[ ! -x /usr/bin/time ]]; then need_package /usr/bin/time time; fi
/usr/bin/time -v "$timing" "$work/largest.txt" --open-once 2>"$work/time.txt"
resident=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")
size=$(stat -c %s "$work/largest.txt")
awk -v kb="$resident" -v size="$size" 'BEGIN {
  ratio = kb * 1024 / size
  printf "  maximum resident set %.1f MB, %.2fx the text: goal (at most 3x) %s\n", kb * 1024 / 1e6, ratio, ratio <= 3 ? "met" : "missed"
}'
echo "== quick fixes and fixAll after a change"
for table in 1mb 1mb-lower largest; do "$actions" "$work/$table.txt" "$rounds"; done
