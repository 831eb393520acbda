# shellcheck shell=bash
# What the measuring scripts of bench/ share. Sourced, after set -euo pipefail:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
#
# Sets here (this folder), root (the repository's), rounds (ROUNDS, default
# 15) and jobs (the build's, at most 8: other builds may share the machine).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
# shellcheck disable=SC2034 # used by the sourcing scripts
rounds=${ROUNDS:-15}
jobs=$(($(nproc) < 8 ? $(nproc) : 8))

# need_package COMMAND PACKAGE : installs the Debian package when COMMAND is
# missing (updating the package lists only if the first try fails).
need_package() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "== installing $2"
    apt-get install -y "$2" >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y "$2" >/dev/null; }
  fi
}

# show_machine VERSIONS [FIELDS] : the processor (FIELDS: an alternation of
# lscpu's fields, by default its model and CPU count), the kernel followed by
# VERSIONS, and the load average.
show_machine() {
  echo "== machine"
  lscpu | grep -E "^(${2:-Model name|CPU\\(s\\)})" | sed 's/  */ /g'
  echo "kernel $(uname -r); $1"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# build_bench TARGET... : builds those targets in the Release benchmark tree,
# build-bench.
build_bench() {
  cmake --preset bench -S "$root" >/dev/null
  cmake --build "$root/build-bench" --target "$@" -j "$jobs" >/dev/null
}
