#!/usr/bin/env bash
# Measures the CMake package's conversion of many small tables against a
# plain Make pattern rule, in one command:
#
#   bash bench/tables.sh
#
# Builds the Release benchmark tree (build-bench) and installs it into a
# temporary prefix, writes 184 memory-module images (92 of 256 bytes, 92 of
# 512, 16 pairs a line), and makes them into blobs four ways: a project
# that calls hextab_add_tables() once (EXPECT_BYTES 512, and
# <table>=256 for each small one), under Ninja and under Unix Makefiles
# (with its rule messages and without: CMAKE_RULE_MESSAGES=OFF), and the
# README's pattern rule (`hextab-check -q -o $@ $<`) under
# `make -j 6`. It checks that all four give hextab's bytes, then times a
# clean build of each (outputs removed and the page cache written back
# before each run, untimed) in alternating rounds, 6 jobs each; the Ninja
# build also through `cmake --build`, as people start it. Goal: the Ninja
# build takes at most 1.3x the pattern rule's time. It prints numbers and
# whether the goal is met, and never fails on a goal.
#
# ROUNDS (default 15) sets how many rounds.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need_package ninja ninja-build
show_machine "cmake $(cmake --version | head -1 | cut -d' ' -f3), ninja $(ninja --version), $(make --version | head -1)"

echo "== build (Release, build-bench) and install"
build_bench all # all that the install takes: the manual pages too
work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-tables-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$root/build-bench" --prefix "$work/prefix" >/dev/null
hextab=$root/build-bench/hextab

echo "== 184 tables"
mkdir -p "$work/tables"
sizes=""
for number in $(seq 1 184); do
  name=$(printf 'spd%03d' "$number")
  lines=32
  if ((number % 2 == 0)); then
    lines=16
    sizes+=" tables/$name.hex=256"
  fi
  python3 "$here/make_table.py" "$work/tables/$name.hex" $lines --pairs 16 --seed "$number"
done
echo "  $(du -sb "$work/tables" | cut -f1) bytes of tables"

# The project of the CMake package, its tables beside it.
cat >"$work/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(tables LANGUAGES NONE)
find_package(hextab 1.0 REQUIRED)
file(GLOB tables RELATIVE \${CMAKE_CURRENT_SOURCE_DIR} tables/*.hex)
hextab_add_tables(TARGET blobs ALL TABLES \${tables} OUTPUT_DIRECTORY blobs
                  EXPECT_BYTES 512$sizes)
EOF
ninja_build=$work/build-ninja
make_build=$work/build-makefiles
quiet_build=$work/build-makefiles-quiet
cmake -S "$work" -B "$ninja_build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake -S "$work" -B "$make_build" -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
# The Makefiles generators print each rule's message with a CMake process
# of its own; CMAKE_RULE_MESSAGES=OFF leaves them out.
cmake -S "$work" -B "$quiet_build" -G "Unix Makefiles" -DCMAKE_RULE_MESSAGES=OFF \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null

# The README's pattern rule, in a folder of its own.
mkdir -p "$work/plain/blobs"
cat >"$work/plain/Makefile" <<EOF
tables := \$(wildcard $work/tables/*.hex)
all: \$(patsubst $work/tables/%.hex,blobs/%.bin,\$(tables))
blobs/%.bin: $work/tables/%.hex
	$work/prefix/bin/hextab-check -q -o \$@ \$<
EOF

echo "== the same bytes"
ninja -C "$ninja_build" -j 6 >/dev/null
make -C "$make_build" -j 6 >/dev/null
make -C "$quiet_build" -j 6 >/dev/null
make -C "$work/plain" -j 6 >/dev/null
differ=0
for table in "$work"/tables/*.hex; do
  name=$(basename "$table" .hex)
  "$hextab" "$table" "$work/expected.bin"
  for output in "$ninja_build/blobs/$name.bin" "$make_build/blobs/$name.bin" "$quiet_build/blobs/$name.bin" \
    "$work/plain/blobs/$name.bin"; do
    cmp -s "$work/expected.bin" "$output" || { echo "  $output DIFFERS from hextab's bytes"; differ=1; }
  done
done
[ "$differ" -eq 0 ] && echo "  184 tables: each output is hextab's bytes, in all four builds"

echo "== a clean build of 184 tables, 6 jobs, medians of $rounds alternating rounds"
# Make's clean of the Makefiles project would be a CMake process of its
# own; the outputs are simply removed.
prepare="sh -c 'ninja -C $ninja_build -t clean >/dev/null; rm -f $make_build/blobs/*.bin $quiet_build/blobs/*.bin $work/plain/blobs/*.bin; sync'"
python3 "$here/alternate.py" --rounds "$rounds" --warmup 1 --prepare "$prepare" \
  --base ninja --at-most make=1.3 \
  "make=make -C $work/plain -j 6" \
  "ninja=ninja -C $ninja_build -j 6" \
  "cmake-build=cmake --build $ninja_build -j 6" \
  "makefiles=make -C $make_build -j 6" \
  "makefiles-quiet=make -C $quiet_build -j 6"
