#!/usr/bin/env bash
# The fuzz preset configures a build that keeps its assertions (no NDEBUG),
# checks the standard library's preconditions (_GLIBCXX_ASSERTIONS) and
# stops at the first sanitizer report: fuzz/CMakeLists.txt refuses any
# other, and this configures the preset to see that it is accepted.
#
#   fuzz_preset_check.sh SOURCE_FOLDER
set -u
source_folder=${1:?usage: fuzz_preset_check.sh SOURCE_FOLDER}
command -v clang++ >/dev/null || { echo "no clang++: the fuzz preset needs it"; exit 77; }
build=$(mktemp -d "${TMPDIR:-/tmp}/hextab-fuzz-preset.XXXXXX") || exit 2
trap 'rm -rf "$build"' EXIT
if ! (cd "$source_folder" && cmake --preset fuzz -B "$build" >"$build.log" 2>&1); then
  echo "the fuzz preset does not configure:"
  grep -A3 'CMake Error' "$build.log" | head -n 12
  rm -f "$build.log"
  exit 1
fi
rm -f "$build.log"
flags=$(cmake -N -LA "$build" 2>/dev/null | grep -E '^CMAKE_CXX_FLAGS(_RELWITHDEBINFO)?:')
case $flags in
  *NDEBUG*) echo "the fuzz build turns assertions off: $flags"; exit 1 ;;
esac
case $flags in
  *-D_GLIBCXX_ASSERTIONS*) ;;
  *) echo "the fuzz build does not check the standard library's preconditions: $flags"; exit 1 ;;
esac
echo "ok: the fuzz preset keeps assertions, the standard library's too, and stops at the first sanitizer report"
