#!/usr/bin/env bash
# hextab-check at a Windows console, under Wine: the console is asked for
# virtual terminal sequences only when the report is coloured if it can be
# (not under NO_COLOR, not with --color=never), and gets its mode back when
# the run ends.
#
#   run_console_colour_tests.sh WINE HEXTAB_CHECK_EXE CONSOLE_MODE_EXE
#
# CONSOLE_MODE_EXE prints the console's mode; it runs before and after
# hextab-check in one console (one cmd /c).
set -u
# shellcheck source=../cli/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cli/harness.sh" || exit 2

if [ $# -ne 3 ]; then
  echo "usage: $0 WINE HEXTAB_CHECK_EXE CONSOLE_MODE_EXE" >&2
  exit 2
fi
WINE=$1
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
CHECK_EXE=$(absolute "$2")
MODE_EXE=$(absolute "$3")
harness_begin console-colour

# A Unix path as Wine's drive Z: names it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# t_mode_kept ENV ARG... : the console's mode is the same before and after
# hextab-check ARG... runs with ENV (VARIABLE=VALUE, or - for none); the
# report is coloured only when `colour` is yes.
t_mode_kept() {
  local setting=$1 colour=$2
  shift 2
  printf '0c\n' >t.hex
  local -a env_setting=()
  [ "$setting" = - ] || env_setting=("$setting")
  at_console env "${env_setting[@]}" "$WINE" cmd /c \
    "$(windows_path "$MODE_EXE") & $(windows_path "$CHECK_EXE") $* t.hex & $(windows_path "$MODE_EXE")"
  # The console moves the cursor for spaces and erases to the line's end.
  sed -e 's/\x1b\[[0-9]*C/ /g' -e 's/\x1b\[K//g' "$CAP/shown" >"$CAP/plain"
  local modes
  modes=$(grep -E '^mode +[0-9a-f]+$' "$CAP/plain" | tr -s ' ')
  [ "$(echo "$modes" | wc -l)" -eq 2 ] || fail "no two modes shown: $(head -c 400 "$CAP/plain")"
  [ "$(echo "$modes" | sed -n 1p)" = "$(echo "$modes" | sed -n 2p)" ] ||
    fail "the console's mode went from $(echo $modes | cut -d' ' -f2) to $(echo $modes | cut -d' ' -f4)"
  grep -q "t.hex: 0 bytes, 1 warning, 0 notes" "$CAP/plain" || fail "no summary: $(head -c 400 "$CAP/plain")"
  if [ "$colour" = yes ]; then
    grep -q $'\x1b\\[01;35m' "$CAP/plain" || fail "the report is not coloured"
  else
    ! grep -q $'\x1b\\[01;35m' "$CAP/plain" || fail "the report is coloured"
  fi
}

run_case "colour at a console, the mode given back" t_mode_kept - yes --source=never
run_case "NO_COLOR: the console never asked" t_mode_kept NO_COLOR=1 no --source=never
run_case "--color=never: the console never asked" t_mode_kept - no --color=never --source=never
harness_end
