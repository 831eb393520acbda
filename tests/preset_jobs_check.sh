#!/usr/bin/env bash
# The presets leave the number of jobs to the machine: `cmake --workflow
# --preset release` builds with as many jobs as CMAKE_BUILD_PARALLEL_LEVEL
# says and tests with as many as CTEST_PARALLEL_LEVEL says. This runs the
# repository's presets on a project of its own whose six build steps and
# six tests each note when they start and end and take a second, and counts
# how many ran at once.
#
#   preset_jobs_check.sh SOURCE_FOLDER
set -u
source_folder=${1:?usage: preset_jobs_check.sh SOURCE_FOLDER}
project=$(mktemp -d "${TMPDIR:-/tmp}/hextab-preset-jobs.XXXXXX") || exit 2
trap 'rm -rf "$project"' EXIT
cp "$source_folder/CMakePresets.json" "$project/" || exit 2
# Each step and each test: a line + in LOG when it starts, - when it ends.
# shellcheck disable=SC2016 # the step's own $1
printf 'echo + >>"$1"\nsleep 1\necho - >>"$1"\n' >"$project/step.sh"
cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(jobs LANGUAGES NONE)
enable_testing()
foreach(number RANGE 1 6)
  add_custom_target(step${number} ALL COMMAND sh ${CMAKE_SOURCE_DIR}/step.sh
                                              ${CMAKE_BINARY_DIR}/build-steps.log)
  add_test(NAME test${number} COMMAND sh ${CMAKE_SOURCE_DIR}/step.sh
                                      ${CMAKE_BINARY_DIR}/test-steps.log)
endforeach()
EOF

# at_once LOG : the most lines of LOG that were running at the same time.
at_once() {
  awk '/^\+/ { if (++running > most) most = running } /^-/ { --running } END { print most + 0 }' "$1"
}

status=0
# expect_at_once LOG N WHAT : N of WHAT ran at once, as LOG shows.
expect_at_once() {
  local most
  most=$(at_once "$1")
  if [ "$most" != "$2" ]; then
    echo "$3: $most at once, not $2"
    status=1
  fi
}

cd "$project" || exit 2
# A make above this one (`make test`) would hand its own jobs down.
unset MAKEFLAGS MFLAGS MAKELEVEL
if ! CMAKE_BUILD_PARALLEL_LEVEL=2 CTEST_PARALLEL_LEVEL=3 cmake --workflow --preset release \
  >workflow.log 2>&1; then
  echo "cmake --workflow --preset release failed:"
  tail -n 20 workflow.log
  exit 1
fi
expect_at_once build-release/build-steps.log 2 "the build steps, with CMAKE_BUILD_PARALLEL_LEVEL=2"
expect_at_once build-release/test-steps.log 3 "the tests, with CTEST_PARALLEL_LEVEL=3"
[ "$status" -eq 0 ] && echo "ok: the workflow takes its jobs from CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL"
exit "$status"
