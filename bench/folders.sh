#!/usr/bin/env bash
# Measures hextab-check over a folder of many small tables, in one command:
#
#   bash bench/folders.sh
#
# Builds the Release benchmark tree (build-bench), fills a temporary
# repository with 10,000 small tables (copies of the corpus tables of at
# most 16 KiB, 100 to a folder) under a hextab.toml whose include names
# them, checks that the folder's run reports the same as a run for each
# table, then times, in alternating rounds, `hextab-check -q DIR` beside
# one run a table (`find DIR -name '*.hex' | xargs -n1 hextab-check -q`)
# and beside reading the tables alone (`find ... -exec cat {} + >
# /dev/null`). Goals: the folder's run at least 10x faster than a run a
# table, and within 2x of reading them. It prints numbers and whether each
# goal is met, and never fails on a goal.
#
# ROUNDS (default 7) sets how many rounds, TABLES (default 10000) the
# tables, HEXTAB_CORPUS where the corpus is (default ../shared/corpus
# beside the repository).
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rounds=${ROUNDS:-7}
table_count=${TABLES:-10000}
corpus=${HEXTAB_CORPUS:-$root/../shared/corpus}
small=()
for table in "$corpus"/*.hex; do
  [ "$(stat -c %s "$table")" -le 16384 ] && small+=("$table")
done
[ ${#small[@]} -gt 0 ] || { echo "no corpus table of at most 16 KiB in $corpus" >&2; exit 2; }

show_machine "$(g++ --version | head -1)"

echo "== build (Release, build-bench)"
build_bench hextab-check
work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-folders-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Run from a copy, as installed (see check.sh: a program just linked
# starts more slowly while its pages stay as the linker wrote them).
cp "$root/build-bench/hextab-check" "$work/hextab-check"
check=$work/hextab-check

tables=$work/tables
mkdir -p "$tables/.git"
printf 'include = ["**/*.hex"]\n' >"$tables/hextab.toml"
for ((at = 0; at < table_count; ++at)); do
  folder=$tables/$(printf 'f%03d' $((at / 100)))
  [ $((at % 100)) -ne 0 ] || mkdir "$folder"
  cp "${small[$((at % ${#small[@]}))]}" "$folder/$(printf 't%05d.hex' "$at")"
done
echo "  $table_count tables, $(du -sk --exclude=.git "$tables" | cut -f1) KiB, copies of ${#small[@]} corpus tables"

echo "== the folder's report is each table's"
# Both through the same names, from inside the folder, in the same order;
# the folder's ends with the total of its tables.
(cd "$tables" && "$check" -q . >"$work/both.txt" || true)
head -n -1 "$work/both.txt" >"$work/whole.txt"
(cd "$tables" && find . -name '*.hex' | sed 's|^\./||' | LC_ALL=C sort |
  xargs -n1 "$check" -q >"$work/each.txt" || true)
cmp -s "$work/whole.txt" "$work/each.txt" && echo "  the same $(wc -l <"$work/whole.txt") lines" ||
  echo "  DIFFERS"
echo "  and then: $(tail -n 1 "$work/both.txt")"

echo "== wall time, $rounds alternating rounds ($(nproc) processors)"
# Each through sh, which the two others need: exit statuses of tables with
# warnings are not failures here.
python3 "$here/alternate.py" --rounds "$rounds" --warmup 1 --base folder \
  --goal "each=10" --at-most "cat=2.0" \
  "folder=sh -c '$check -q $tables; true'" \
  "each=sh -c 'find $tables -name \"*.hex\" | xargs -n1 $check -q; true'" \
  "cat=sh -c 'find $tables -name \"*.hex\" -exec cat {} + >/dev/null'"
