# shellcheck shell=bash
# The case runner and checks shared by the shell tests of hextab
# (tests/cli/run_cli_tests.sh, run_check_tests.sh, run_config_tests.sh and
# run_folder_tests.sh, tests/dump, tests/windows, tests/integration).
# Sourced, not run:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" || exit 2
#
# The sourcing script sets
#   HEXTAB      an array: how to run the tool (a path, or an emulator and a
#               path);
#   NL          the line end of the tool's messages ($'\n' or $'\r\n');
#   CASE_UMASK  optional: the umask each case runs under (else the caller's);
# (a script whose cases come in groups sets the first two, and more, from
# its arguments with read_arguments), then calls harness_begin NAME, runs its
# cases with run_case (or group_case), and ends with harness_end: the line
# "N passed, N failed, N skipped", status 1 when a case failed, 77 (skipped,
# to ctest's SKIP_RETURN_CODE) when every case was skipped.
#
# Every case runs in a subshell inside its own empty folder ($PWD); what the
# tool prints goes to $CAP, outside that folder, so listings see only files.
# A case fails with status 1 (fail), or is skipped with status 77 (skip).

HARNESS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# read_arguments "VARIABLE=LABEL..." "GROUP..." ARG... : the arguments of a
# script whose cases come in groups:
#
#   SCRIPT COMMAND... posix|windows [GROUP]
#
# one COMMAND for each VARIABLE=LABEL: how to run a program, split into words
# into the array VARIABLE (LABEL names it in the usage line), each relative
# path made absolute, since cases run in folders of their own. Sets PLATFORM
# and NL (the platform's line end), ONLY_GROUP (empty: every group) and
# CASE_GROUPS, and HEXTAB_CORPUS, unless set, to ../shared/corpus beside the
# repository's root. Exits with status 2 on a wrong argument.
read_arguments() {
  local commands named labels=()
  read -r -a commands <<<"$1"
  CASE_GROUPS=$2
  shift 2
  for named in "${commands[@]}"; do labels+=("${named#*=}"); done
  if [ $# -lt $((${#commands[@]} + 1)) ]; then
    echo "usage: $0 ${labels[*]} posix|windows [GROUP]" >&2
    exit 2
  fi
  for named in "${commands[@]}"; do
    read_command "${named%%=*}" "${named#*=}" "$1"
    shift
  done
  PLATFORM=$1
  ONLY_GROUP=${2:-}
  case $PLATFORM in
    posix) NL=$'\n' ;;
    windows) NL=$'\r\n' ;;
    *) echo "$0: PLATFORM must be posix or windows, not '$PLATFORM'" >&2; exit 2 ;;
  esac
  local repo_root
  repo_root=$(git -C "$HARNESS_DIR" rev-parse --show-toplevel 2>/dev/null || (cd "$HARNESS_DIR/../.." && pwd))
  export HEXTAB_CORPUS=${HEXTAB_CORPUS-$repo_root/../shared/corpus}
}

# read_command VARIABLE LABEL TEXT : the array VARIABLE, TEXT split into
# words, with each word that names an existing relative path made absolute.
read_command() {
  local -n words=$1
  read -r -a words <<<"$3"
  if [ ${#words[@]} -eq 0 ]; then
    echo "$0: empty $2" >&2
    exit 2
  fi
  local i
  for i in "${!words[@]}"; do
    if [[ ${words[$i]} != /* && ${words[$i]} == */* && -e ${words[$i]} ]]; then
      words[i]=$PWD/${words[$i]}
    fi
  done
}

# harness_begin NAME : the folder of all cases, removed at exit; the counters.
harness_begin() {
  export WINEDEBUG=${WINEDEBUG:--all}
  ROOT=$(mktemp -d "${TMPDIR:-/tmp}/hextab-$1.XXXXXX") || exit 2
  trap 'rm -rf "$ROOT"' EXIT
  passed=0 failed=0 skipped=0 ran=0
}

fail() {
  echo "    $*"
  exit 1
}
skip() {
  echo "$*"
  exit 77
}

# wait_for TRIES COMMAND...: runs COMMAND every 50 ms until it succeeds, at
# most TRIES times; fails (status 1) if it never does.
wait_for() {
  local tries=$1
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.05
  done
}

# run_case LABEL FUNCTION [ARG...] : runs FUNCTION ARG... as one case, then
# checks that no temporary file was left behind; prints ok, FAIL or skip.
run_case() {
  local label=$1
  shift
  ran=$((ran + 1))
  local dir=$ROOT/$ran
  mkdir -p "$dir/work" "$dir/cap"
  local out rc
  out=$(cd "$dir/work" && CAP=$dir/cap && { [ -z "${CASE_UMASK:-}" ] || umask "$CASE_UMASK"; } && "$@" 2>&1 && {
    # No case leaves a temporary file behind, whatever it tested.
    left=$(find . -name '.hextab-*' | head -n 3)
    [ -z "$left" ] || fail "temporary file left behind: $left"
  })
  rc=$?
  if [ $rc -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok    $label"
  elif [ $rc -eq 77 ]; then
    skipped=$((skipped + 1))
    echo "skip  $label: $out"
  else
    failed=$((failed + 1))
    echo "FAIL  $label"
    [ -z "$out" ] || printf '%s\n' "$out"
  fi
  chmod -R u+rwx "$dir" 2>/dev/null
  rm -rf "$dir"
}

# group_case GROUP NAME FUNCTION [ARG...] : the case, when its group is run.
group_case() {
  local group=$1 name=$2
  shift 2
  [ -z "$ONLY_GROUP" ] || [ "$ONLY_GROUP" = "$group" ] || return 0
  run_case "$group/$name" "$@"
}

# posix_only WHY : skips the case on windows.
posix_only() { [ "$PLATFORM" = posix ] || skip "$*"; }

# shown PATH : PATH as the program shows a file's name in a folder, with
# backslashes on windows.
shown() { if [ "$PLATFORM" = windows ]; then printf '%s' "${1//\//\\}"; else printf '%s' "$1"; fi; }

# repository : the case's folder is the root of a repository (it holds
# .git), so that no hextab.toml above it is found.
repository() { mkdir .git; }

# groups_end : harness_end, after the cases of a script run by group; fails
# with status 2 when the group asked for holds no case.
groups_end() {
  if [ $ran -eq 0 ]; then
    echo "no case in group '$ONLY_GROUP' (groups: $CASE_GROUPS)" >&2
    exit 2
  fi
  harness_end
}

# harness_end : the closing line; fails when a case failed, and is skipped
# (77) when no case ran to its end.
harness_end() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ $failed -eq 0 ] || return 1
  [ $passed -gt 0 ] || [ $skipped -eq 0 ] || return 77
}

# corpus_table NAME : CORPUS_TABLE is the path of the real table NAME in the
# folder $HEXTAB_CORPUS (cmake/corpus.cmake). Without that folder the case
# is skipped, or fails when HEXTAB_REQUIRE_CORPUS=1; a folder without the
# table fails the case.
corpus_table() {
  local folder=${HEXTAB_CORPUS:-}
  if [ -z "$folder" ] || [ ! -d "$folder" ]; then
    local why="no corpus of real tables${folder:+ at $folder} (set HEXTAB_CORPUS to its folder)"
    [ "${HEXTAB_REQUIRE_CORPUS:-0}" != 1 ] || fail "$why, and HEXTAB_REQUIRE_CORPUS asks for it"
    skip "$why"
  fi
  [ -r "$folder/$1" ] || fail "corpus table $folder/$1 not found"
  CORPUS_TABLE=$folder/$1
}

# mount_fat FOLDER : a new FAT file system of 8 MiB, in an image beside the
# case's folder, mounted read-write at FOLDER through FUSE (fusefat; mkfs.vfat
# from dosfstools) until the case ends: a file system that holds no
# permission bits and no owner, as on an SD card or a USB stick. Without
# the tools, /dev/fuse or the right to mount, the case is skipped, saying
# why; it fails instead when HEXTAB_REQUIRE_FAT=1 (CI, which must run it).
mount_fat() {
  local folder=$1 image=$CAP/fat.img why=
  if ! command -v fusefat >/dev/null || ! command -v mkfs.vfat >/dev/null; then
    why="no fusefat or mkfs.vfat (Debian packages fusefat, dosfstools)"
  elif [ ! -c /dev/fuse ]; then
    why="no /dev/fuse"
  elif ! { truncate -s 8M "$image" && mkfs.vfat "$image"; } >"$CAP/mkfs.log" 2>&1; then
    why="mkfs.vfat failed: $(head -c 200 "$CAP/mkfs.log")"
  else
    mkdir -p "$folder"
    # fusefat reports on the volume as it mounts it; the log keeps that.
    if fusefat -o rw+ "$image" "$folder" >"$CAP/fusefat.log" 2>&1 &&
      mountpoint -q "$folder"; then
      FAT_MOUNT=$(cd "$folder" && pwd)
      trap 'fusermount -u "$FAT_MOUNT" 2>/dev/null || umount "$FAT_MOUNT" 2>/dev/null' EXIT
      return 0
    fi
    why="FUSE cannot mount here: $(tr '\n' ' ' <"$CAP/fusefat.log" | tail -c 200 | sed 's/ *$//')"
  fi
  [ "${HEXTAB_REQUIRE_FAT:-0}" != 1 ] || fail "$why, and HEXTAB_REQUIRE_FAT asks for the FAT cases"
  skip "$why"
}

# opens_of NAME COMMAND... : OPENS, how many times COMMAND opens the file
# NAME (open and openat, by that name, in any of its processes), as strace
# sees it; skips where strace cannot trace. STATUS is COMMAND's, its output
# in $CAP/stdout and $CAP/stderr.
opens_of() {
  posix_only "strace is Linux's"
  command -v strace >/dev/null || skip "no strace"
  strace -qq -o /dev/null -e trace=none true 2>/dev/null || skip "strace cannot trace here"
  local name=$1
  shift
  strace -f -qq -o "$CAP/strace" -e trace=open,openat "$@" >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
  OPENS=$(grep -cF "\"$name\"" "$CAP/strace")
}

# ---------------------------------------------------------------- checks --

# run_tool ARG... : runs the binary; STATUS, $CAP/stdout, $CAP/stderr.
run_tool() {
  "${HEXTAB[@]}" "$@" >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
}

hex_to_file() { printf '%s' "$1" | tr -d ' ' | xxd -r -p >"$2"; }

show() { od -An -c -tx1 -- "$1" | head -n 12 | sed 's/^/      /'; }

# same_bytes ACTUAL EXPECTED WHAT
same_bytes() {
  if ! cmp -s -- "$1" "$2"; then
    echo "    $3 differs: got $(wc -c <"$1") bytes:"
    show "$1"
    echo "    expected $(wc -c <"$2") bytes:"
    show "$2"
    exit 1
  fi
}

expect_status() {
  [ "$STATUS" -eq "$1" ] || fail "exit status $STATUS, expected $1 (stderr: $(head -c 300 "$CAP/stderr"))"
}

# expect_bytes FILE HEX : FILE holds exactly these bytes.
expect_bytes() {
  [ -f "$1" ] && [ ! -L "$1" ] || fail "$1 is not a regular file"
  hex_to_file "$2" "$CAP/expected"
  same_bytes "$1" "$CAP/expected" "$1"
}

expect_stdout_empty() { [ ! -s "$CAP/stdout" ] || { echo "    stdout not empty:"; show "$CAP/stdout"; exit 1; }; }
expect_stderr_empty() { [ ! -s "$CAP/stderr" ] || fail "stderr not empty: $(head -c 300 "$CAP/stderr")"; }

# expect_stdout LINE... : stdout is exactly these lines.
expect_stdout() {
  : >"$CAP/expected"
  local line
  for line in "$@"; do printf '%s%s' "$line" "$NL" >>"$CAP/expected"; done
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout"
}

# expect_stderr TEXT : stderr is exactly that one line.
expect_stderr() {
  printf '%s%s' "$1" "$NL" >"$CAP/expected"
  same_bytes "$CAP/stderr" "$CAP/expected" "stderr"
}

# The run succeeded silently.
expect_success() {
  expect_status 0
  expect_stdout_empty
  expect_stderr_empty
}

# expect_failure LINE : status 255 (-1), that one line on stderr, nothing on
# stdout.
expect_failure() {
  expect_status 255
  expect_stdout_empty
  expect_stderr "$1"
}

# expect_listing NAME... : the case folder holds exactly these names.
expect_listing() { expect_listing_in . "$@"; }

# expect_listing_in FOLDER NAME... : FOLDER holds exactly these names.
expect_listing_in() {
  local folder=$1 want got
  shift
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  got=$(ls -A -- "$folder" | LC_ALL=C sort)
  [ "$folder" != . ] || folder=folder
  [ "$got" = "$want" ] || fail "$folder holds [$(echo $got)], expected [$(echo $want)]"
}

# at_console COMMAND... : runs COMMAND with both streams on one
# pseudo-terminal, read to its end. Under Wine a program started on a
# terminal gets a console, which shows UTF-16 text in the terminal's locale
# (LC_ALL before the call sets it). STATUS; $CAP/shown, what the terminal
# shows (without the console's cursor switches and CRs). With CONSOLE_INPUT
# set to a file, standard input is a pipe that the file is written into;
# else it is /dev/null.
at_console() {
  STATUS=$(python3 - "$CAP/console" "$@" <<'EOF'
import os, shutil, subprocess, sys, threading
master, slave = os.openpty()
feed = os.environ.get("CONSOLE_INPUT")
tool = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE if feed else subprocess.DEVNULL,
                        stdout=slave, stderr=slave)
os.close(slave)
def write_input():
    try:
        with open(feed, "rb") as source:
            shutil.copyfileobj(source, tool.stdin)
        tool.stdin.close()
    except BrokenPipeError:
        pass
if feed:
    threading.Thread(target=write_input, daemon=True).start()
got = b""
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:  # EIO: the program has closed the terminal
        break
    if not chunk:
        break
    got += chunk
open(sys.argv[1], "wb").write(got)
print(tool.wait())
EOF
  ) || fail "the terminal runner failed"
  sed -e 's/\x1b\[?25[hl]//g' "$CAP/console" | tr -d '\r' >"$CAP/shown"
}
