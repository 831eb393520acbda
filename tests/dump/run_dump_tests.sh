#!/usr/bin/env bash
# End-to-end tests of hextab-dump: the real binary on real files, each case
# in a fresh temporary folder, every byte, message and exit status compared,
# and its tables turned back into bytes by the real hextab.
#
#   run_dump_tests.sh DUMP_COMMAND HEXTAB_COMMAND PLATFORM [GROUP]
#
# Each command is how to run a binary, split into words: a path, or for the
# Windows programs an emulator and a path ("wine build-win/hextab-dump.exe").
# PLATFORM is posix or windows: cases that need what only POSIX systems have
# (permission bits, /dev/full, directories as input) are skipped on windows,
# and there the messages end in CR LF.
# GROUP is one of: args table files failures limits roundtrip corpus (all
# when left out).
#
# The real tables of the corpus group come from $HEXTAB_CORPUS when set, else
# from ../shared/corpus beside the repository's root; without them those
# cases are skipped (see corpus_table in ../cli/harness.sh).
#
# Needs: bash, coreutils, xxd, python3.
set -u
# shellcheck source=../cli/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../cli/harness.sh" || exit 2

read_arguments "HEXTAB=DUMP_COMMAND CONVERTER=HEXTAB_COMMAND" "args table files failures limits roundtrip corpus" "$@"

CASE_UMASK=022
harness_begin dump

# ---------------------------------------------------------------- helpers --

# run_piped FILE ARG... : the tool reading FILE through a pipe; STATUS,
# $CAP/stdout, $CAP/stderr. On POSIX systems the bytes it holds back go to a
# temporary file in $HELD_IN, by default the case's folder, so one left
# behind is seen. (Wine keeps files of its own in TMPDIR, and the Windows
# program takes its temporary folder from Wine.)
run_piped() {
  local file=$1
  shift
  if [ "$PLATFORM" = posix ]; then
    cat -- "$file" | TMPDIR=${HELD_IN:-$PWD} "${HEXTAB[@]}" "$@" >"$CAP/stdout" 2>"$CAP/stderr"
  else
    cat -- "$file" | "${HEXTAB[@]}" "$@" >"$CAP/stdout" 2>"$CAP/stderr"
  fi
  STATUS=${PIPESTATUS[1]}
}

# convert TABLE OUT : the real hextab, which must succeed.
convert() {
  "${CONVERTER[@]}" "$1" "$2" >"$CAP/convert.out" 2>&1 </dev/null ||
    fail "hextab $1 $2 failed: $(head -c 300 "$CAP/convert.out")"
}

# random_bytes SIZE SEED FILE
random_bytes() {
  python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(int(sys.argv[2])).randbytes(int(sys.argv[1])))' "$1" "$2" >"$3"
}

# expected_table BYTES WIDTH lf|crlf FILE : the table worked out in Python.
expected_table() {
  python3 - "$@" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
width = int(sys.argv[2])
end = b"\r\n" if sys.argv[3] == "crlf" else b"\n"
lines = (b" ".join(b"%02X" % b for b in data[i:i + width]) + end for i in range(0, len(data), width))
open(sys.argv[4], "wb").write(b"".join(lines))
EOF
}

# expect_usage_error : status 2, one line "hextab-dump: ..." on stderr,
# nothing on stdout.
expect_usage_error() {
  expect_status 2
  expect_stdout_empty
  [ "$(wc -l <"$CAP/stderr")" -eq 1 ] && grep -q "^hextab-dump: .*; see hextab-dump --help${NL%$'\n'}\$" "$CAP/stderr" ||
    fail "stderr is not one usage line: $(head -c 300 "$CAP/stderr")"
}

# expect_error LINE : status 1, that one line on stderr, nothing on stdout.
expect_error() {
  expect_status 1
  expect_stdout_empty
  expect_stderr "$1"
}

# spill_of PID : SPILL is the temporary file that process PID holds open,
# found through its descriptors in /proc (the Windows program under Wine
# holds the Unix file too), and SPILL_NAMELESS is yes when the file has lost
# its name. Fails when it holds none.
spill_of() {
  local descriptor target
  for descriptor in /proc/"$1"/fd/*; do
    target=$(readlink "$descriptor" 2>/dev/null) || continue
    case $target in
      */.hextab-*)
        SPILL=${target% (deleted)}
        SPILL_NAMELESS=$([ "$SPILL" = "$target" ] && echo no || echo yes)
        return 0
        ;;
    esac
  done
  return 1
}

old_table() { printf 'old table\n' >"$1"; }
expect_old() {
  printf 'old table\n' >"$CAP/expected"
  same_bytes "$1" "$CAP/expected" "$1 (must keep its old content)"
}

# ------------------------------------------------------------------- args --

usage_cases=(
  'no arguments|'
  'width 0|-w 0 in.bin'
  'width 33|--width=33 in.bin'
  'width not a number|-w x1 in.bin'
  'width with a sign|-w +4 in.bin'
  'empty width|--width= in.bin'
  'width missing at the end|in.bin -w'
  'long width missing at the end|in.bin --width'
  'unknown long option|--bogus in.bin'
  'unknown short option|-x in.bin'
  'value for a flag|--crlf=yes in.bin'
  'no option name|--=5 in.bin'
  'not a prefix|--widths=5 in.bin'
  'three names|in.bin out.txt more.txt'
  'only options|--crlf -w 4'
)

t_usage_error() {
  local -a args
  read -r -a args <<<"$1"
  printf 'AB' >in.bin
  run_tool "${args[@]}"
  expect_usage_error
  expect_listing in.bin
}

# The exact line of each kind of usage error: getopt_long of glibc and of
# MinGW-w64 report them in different ways, and the line must not differ. An
# unknown letter is named alone, as it may stand among others.
usage_messages=(
  "--crlf=yes in.bin|option '--crlf' takes no value"
  "--cr=yes in.bin|option '--cr' takes no value"
  "in.bin --help=1|option '--help' takes no value"
  "--vers=2 in.bin|option '--vers' takes no value"
  "in.bin -w|option '-w' needs a number"
  "in.bin --wid|option '--width' needs a number"
  "--bogus=1 in.bin|unknown option '--bogus=1'"
  "--=5 in.bin|unknown option '--=5'"
  "--widths=5 in.bin|unknown option '--widths=5'"
  "-x in.bin|unknown option '-x'"
  "-hx in.bin|unknown option '-x'"
  "-w 4x in.bin|bad width '4x': give 1 to 32 pairs a line"
  "-w --crlf in.bin|bad width '--crlf': give 1 to 32 pairs a line"
  "--width= in.bin|bad width '': give 1 to 32 pairs a line"
  "in.bin out.txt more.txt|unexpected argument 'more.txt'"
)

t_usage_message() {
  local -a args
  read -r -a args <<<"$1"
  printf 'AB' >in.bin
  run_tool "${args[@]}"
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-dump: $2; see hextab-dump --help"
}

t_no_bytes_message() {
  run_tool
  expect_status 2
  expect_stdout_empty
  expect_stderr "hextab-dump: no BYTES file named; see hextab-dump --help"
}

t_bad_width_message() {
  run_tool -w 40 in.bin
  expect_status 2
  expect_stderr "hextab-dump: bad width '40': give 1 to 32 pairs a line; see hextab-dump --help"
}

t_help() {
  run_tool --help
  expect_status 0
  expect_stderr_empty
  head -n 1 "$CAP/stdout" | grep -q "^Usage: hextab-dump \[OPTION\]\.\.\. BYTES \[TABLE\]" ||
    fail "stdout does not begin with the usage line: $(head -c 200 "$CAP/stdout")"
  for option in --width=N --crlf '-h, --help' --version; do
    grep -q -- "$option" "$CAP/stdout" || fail "--help does not mention $option"
  done
  # -h and any prefix of --help say the same.
  mv "$CAP/stdout" "$CAP/help"
  local spelling
  for spelling in -h --he; do
    run_tool "$spelling"
    expect_status 0
    expect_stderr_empty
    same_bytes "$CAP/stdout" "$CAP/help" "stdout of hextab-dump $spelling"
  done
  # --help wins over names and other options, and reads nothing.
  run_tool missing.bin --help -w 4
  expect_status 0
  expect_stderr_empty
  expect_listing
}

t_version() {
  run_tool --version
  expect_status 0
  expect_stderr_empty
  grep -qE "^hextab-dump [0-9]+\.[0-9]+\.[0-9]+${NL%$'\n'}\$" "$CAP/stdout" && [ "$(wc -l <"$CAP/stdout")" -eq 1 ] ||
    fail "stdout: $(head -c 200 "$CAP/stdout")"
}

# Every spelling of the options gives the same table.
t_option_forms() {
  printf '\x01\x02\x03\x04\x05' >in.bin
  printf '01 02\r\n03 04\r\n05\r\n' >"$CAP/expected"
  local spelling
  for spelling in '-w 2 --crlf in.bin' '-w2 --crlf in.bin' '--width 2 --crlf in.bin' \
    '--width=2 --crlf in.bin' '--wid=2 --cr in.bin' 'in.bin --crlf -w 2' '--crlf -w 2 -- in.bin' \
    '-w 16 -w 2 --crlf in.bin' '--crlf in.bin --width 2' 'in.bin - --crlf -w2' \
    '--crlf -w 2 -- in.bin -'; do
    local -a args
    read -r -a args <<<"$spelling"
    run_tool "${args[@]}"
    expect_status 0
    expect_stderr_empty
    same_bytes "$CAP/stdout" "$CAP/expected" "stdout of hextab-dump $spelling"
  done
  # Options after the names also where POSIXLY_CORRECT is set.
  POSIXLY_CORRECT=1 "${HEXTAB[@]}" in.bin -w 2 --crlf >"$CAP/stdout" 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_status 0
  expect_stderr_empty
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout of hextab-dump in.bin -w 2 --crlf, POSIXLY_CORRECT set"
  # "-" reads standard input, also among options and after "--".
  for spelling in '--crlf - -w 2' '-w 2 --crlf -- -'; do
    read -r -a args <<<"$spelling"
    "${HEXTAB[@]}" "${args[@]}" <in.bin >"$CAP/stdout" 2>"$CAP/stderr"
    STATUS=$?
    expect_status 0
    expect_stderr_empty
    same_bytes "$CAP/stdout" "$CAP/expected" "stdout of hextab-dump $spelling"
  done
  # After "--", a name may begin with "-".
  cp in.bin ./-w
  run_tool --crlf --width=2 -- -w
  expect_status 0
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout of hextab-dump --crlf --width=2 -- -w"
}

group_case args no-bytes-message t_no_bytes_message
group_case args bad-width-message t_bad_width_message
for row in "${usage_cases[@]}"; do
  IFS='|' read -r name args <<<"$row"
  group_case args "usage error: $name" t_usage_error "$args"
done
for row in "${usage_messages[@]}"; do
  IFS='|' read -r args message <<<"$row"
  group_case args "usage message: $args" t_usage_message "$args" "$message"
done
group_case args help t_help
group_case args version t_version
group_case args option-forms t_option_forms

# ------------------------------------------------------------------ table --
# Bytes (as hex) and options in, the table out (printf %b text).

table_cases=(
  'empty input, empty table|||'
  'one byte|0A||0A\n'
  'upper case, high digit first|ABCDEF10||AB CD EF 10\n'
  'a line of 16|00112233445566778899AABBCCDDEEFF||00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n'
  'one more than a line|00112233445566778899AABBCCDDEEFF01||00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n01\n'
  'width 2|0A1B2C3D4E|-w 2|0A 1B\n2C 3D\n4E\n'
  'width 1|00FF|-w 1|00\nFF\n'
  'CR LF|0A1B2C|-w 2 --crlf|0A 1B\r\n2C\r\n'
  'bytes text mode would change|0D0A1A00|-w 3|0D 0A 1A\n00\n'
  'width 32|000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20|-w 32|00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n20\n'
)

# The same table on standard output, into a TABLE file, and from a pipe.
t_table() {
  local hex=$1 options=$2 table=$3
  local -a args
  read -r -a args <<<"$options"
  hex_to_file "$hex" in.bin
  printf '%b' "$table" >"$CAP/expected"
  run_tool "${args[@]}" in.bin
  expect_status 0
  expect_stderr_empty
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout"
  run_tool "${args[@]}" in.bin table.txt
  expect_success
  same_bytes table.txt "$CAP/expected" table.txt
  run_piped in.bin "${args[@]}" -
  expect_status 0
  expect_stderr_empty
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout, reading a pipe"
  expect_listing in.bin table.txt
}

for row in "${table_cases[@]}"; do
  IFS='|' read -r name hex options table <<<"$row"
  group_case table "$name" t_table "$hex" "$options" "$table"
done

# ------------------------------------------------------------------ files --

t_table_replaced() {
  printf '\xC0\xFF\xEE' >in.bin
  old_table table.txt
  run_tool in.bin table.txt
  expect_success
  printf 'C0 FF EE\n' >"$CAP/expected"
  same_bytes table.txt "$CAP/expected" table.txt
  expect_listing in.bin table.txt
}

# BYTES is read whole before the table takes its name.
t_same_file() {
  printf '\x12\x34\x56' >data
  run_tool data data
  expect_success
  printf '12 34 56\n' >"$CAP/expected"
  same_bytes data "$CAP/expected" data
  expect_listing data
}

t_dash_table_is_stdout() {
  printf '\x7F' >in.bin
  run_tool in.bin -
  expect_status 0
  expect_stderr_empty
  printf '7F\n' >"$CAP/expected"
  same_bytes "$CAP/stdout" "$CAP/expected" stdout
  expect_listing in.bin
}

# Standard input redirected from a file (its size known up front) and
# through a pipe of several MB, more than is held in memory: the pipe's
# bytes wait in a temporary file, which must be gone afterwards.
t_large_standard_input() {
  random_bytes 6000000 5 in.bin
  expected_table in.bin 32 lf "$CAP/expected"
  "${HEXTAB[@]}" -w 32 - <in.bin >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  expect_status 0
  expect_stderr_empty
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout, standard input from a file"
  mkdir held
  HELD_IN=$PWD/held run_piped in.bin -w 32 -
  expect_status 0
  expect_stderr_empty
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout, standard input from a pipe"
  [ "$PLATFORM" != posix ] || [ -z "$(ls -A held)" ] || fail "left in the temporary folder: $(ls -A held)"
  run_piped in.bin -w 32 - table.txt
  expect_success
  same_bytes table.txt "$CAP/expected" "table.txt, from a pipe"
}

# A device as TABLE is written directly, nothing created beside it.
t_device_table() {
  printf '\xAB' >in.bin
  if [ "$PLATFORM" = posix ]; then
    "${HEXTAB[@]}" in.bin /dev/stdout 2>"$CAP/stderr" </dev/null | cat >"$CAP/stdout"
    STATUS=${PIPESTATUS[0]}
    expect_status 0
    printf 'AB\n' >"$CAP/expected"
    same_bytes "$CAP/stdout" "$CAP/expected" "/dev/stdout"
    run_tool in.bin /dev/null
  else
    run_tool in.bin NUL
  fi
  expect_success
  expect_listing in.bin
}

# Stopped while it holds a pipe's bytes in its temporary file: nothing is
# left. Each signal that stops a run: SIGTERM, SIGQUIT (Ctrl-\) and SIGKILL,
# started as in the foreground (a shell's background job ignores SIGQUIT),
# without a core file. The file has had no name since it was made, so no
# other file can be put in its place, and not even SIGKILL leaves it. The
# pipe is a FIFO this shell keeps open, so the tool waits in its read with
# the file made.
t_interrupted_while_holding() {
  posix_only "signals are POSIX"
  local signal=$1
  [ -d /proc/self/fd ] || skip "no /proc to find the temporary file by"
  # SIGKILL has no action to set, nor can it be ignored.
  local -a as_in_foreground=(env --default-signal="$signal")
  [ "$signal" != KILL ] || as_in_foreground=()
  [ "$signal" = KILL ] || env --default-signal="$signal" true 2>/dev/null ||
    skip "env has no --default-signal (coreutils 8.31)"
  ulimit -c 0
  mkfifo in.fifo
  exec 3<>in.fifo
  TMPDIR=$PWD "${as_in_foreground[@]}" "${HEXTAB[@]}" - <in.fifo >"$CAP/stdout" 2>"$CAP/stderr" 3>&- &
  local tool=$!
  head -c 6000000 /dev/zero >&3
  if ! wait_for 200 spill_of $tool; then
    kill -KILL $tool 2>/dev/null
    fail "the tool never made its temporary file"
  fi
  [ "$SPILL_NAMELESS" = yes ] || {
    kill -KILL $tool
    fail "the temporary file has a name while it is held: $SPILL"
  }
  kill -"$signal" $tool
  exec 3>&-
  wait $tool
  STATUS=$?
  expect_status $((128 + $(kill -l "$signal")))
  expect_stdout_empty
  expect_listing in.fifo
}

# A TABLE that leads to one of the tool's own descriptors, however it is
# spelled, is written through it where it stands: what the caller wrote
# before and after stays. Each row: the name, how the descriptor is opened
# on image.bin (as the shell writes it).
descriptor_cases=(
  '/dev/stdout|1>>image.bin'
  '/dev/fd/3|3>>image.bin'
  '//dev/fd/1|1>>image.bin'
  '/dev/fd/./3|3>>image.bin'
  '/dev/fd/../fd/3|3>>image.bin'
  '/proc/self/fd//3|3>>image.bin'
  '/proc/self/./fd/3|3>>image.bin'
  '/proc/thread-self//fd/3|3>>image.bin'
  'fds/3|3>>image.bin'
)

t_descriptor_table() {
  posix_only "/dev/fd is POSIX"
  local name=$1 redirection=$2
  [[ $name != /proc/* ]] || [ -d /proc/self/fd ] || skip "no /proc/self/fd"
  [[ $name != /proc/thread-self/* ]] || [ -d /proc/thread-self/fd ] || skip "no /proc/thread-self"
  printf '\x0A\x1B' >in.bin
  ln -s /dev/fd fds
  printf 'HDR:' >image.bin
  # The descriptor opened by eval, so that its number comes from the row.
  eval "{ \"\${HEXTAB[@]}\" in.bin \"\$name\" >\"\$CAP/stdout\" 2>\"\$CAP/stderr\" </dev/null $redirection; echo \$? >\"\$CAP/status\"; printf ':Z' >>image.bin; }"
  STATUS=$(cat "$CAP/status")
  expect_status 0
  expect_stderr_empty
  printf 'HDR:0A 1B\n:Z' >"$CAP/expected"
  same_bytes image.bin "$CAP/expected" "image.bin after a run between two writes"
  expect_listing in.bin fds image.bin
}

# On a FAT file system no permission bits can be set: the table is still
# made, and replaced whole, with nothing left beside it.
t_fat_table() {
  posix_only "a FAT file system through FUSE, for the Linux program"
  mount_fat fat
  printf '\xC0\xFF\xEE' >in.bin
  run_tool in.bin fat/table.txt
  expect_success
  printf 'C0 FF EE\n' >"$CAP/expected"
  same_bytes fat/table.txt "$CAP/expected" fat/table.txt
  printf '\x01' >in.bin
  run_tool in.bin fat/table.txt
  expect_success
  printf '01\n' >"$CAP/expected"
  same_bytes fat/table.txt "$CAP/expected" fat/table.txt
  # From a pipe, straight into the temporary file beside the table.
  run_piped in.bin - fat/table.txt
  expect_success
  same_bytes fat/table.txt "$CAP/expected" "fat/table.txt, from a pipe"
  expect_listing_in fat table.txt
}

# Replaying a pipe's bytes to standard output, the part beyond memory read
# back from the temporary file: whether the run ends or is stopped then (by
# Ctrl-C on Windows, which Wine gives for SIGINT), the file is gone after
# it. Standard output is a FIFO read here: once more than the table of the
# 4 MiB held in memory has come, the tool is reading the file back and waits
# to write the rest. On Windows the file is in Wine's temporary folder, not
# the case's, and is found through the descriptors of the process.
t_replaying_the_spill() {
  local ending=$1
  [ -d /proc/self/fd ] || skip "no /proc to find the temporary file by"
  random_bytes $((6 << 20)) 6 in.bin
  mkfifo out.fifo
  # In the case's folder on POSIX systems (Wine keeps files of its own in
  # TMPDIR, and takes the Windows program's temporary folder from its own).
  local temp_folder=${TMPDIR:-/tmp}
  [ "$PLATFORM" != posix ] || temp_folder=$PWD
  cat in.bin | TMPDIR=$temp_folder "${HEXTAB[@]}" - >out.fifo 2>"$CAP/stderr" &
  local tool=$!
  exec 3<out.fifo
  head -c $(((12 << 20) + 1)) <&3 >"$CAP/stdout"
  if ! spill_of $tool; then
    kill -KILL $tool
    fail "the tool holds no temporary file while it writes the table"
  fi
  if [ "$ending" = interrupted ]; then
    local signal=TERM expected=$((128 + 15))
    # STATUS_CONTROL_C_EXIT, 0xC000013A; a Unix parent sees its low byte.
    [ "$PLATFORM" = posix ] || signal=INT expected=$((0x3A))
    kill -"$signal" $tool
    wait $tool
    STATUS=$?
    exec 3<&-
    expect_status $expected
  else
    cat <&3 >>"$CAP/stdout"
    exec 3<&-
    wait $tool
    STATUS=$?
    expect_status 0
    expect_stderr_empty
    expected_table in.bin 16 lf "$CAP/expected"
    same_bytes "$CAP/stdout" "$CAP/expected" stdout
  fi
  # Under Wine the file goes when the Wine server closes the last handle to
  # it, which it may do a moment after the process has ended.
  local tries=1
  [ "$PLATFORM" = posix ] || tries=100
  if ! wait_for $tries test ! -e "$SPILL"; then
    rm -f -- "$SPILL"  # outside the case's folder, which goes by itself
    fail "left behind: $SPILL"
  fi
  expect_listing in.bin out.fifo
}

# Names beyond ASCII (and beyond any one Windows code page) for both files.
t_names_beyond_ascii() {
  printf '\x5A\xA5' >'表-Ω.bin'
  run_tool '表-Ω.bin' 'таблица-表.txt'
  expect_success
  printf '5A A5\n' >"$CAP/expected"
  same_bytes 'таблица-表.txt' "$CAP/expected" 'таблица-表.txt'
  expect_listing '表-Ω.bin' 'таблица-表.txt'
}

group_case files table-replaced t_table_replaced
group_case files bytes-and-table-one-file t_same_file
group_case files dash-table-is-stdout t_dash_table_is_stdout
group_case files large-standard-input t_large_standard_input
group_case files device-as-table t_device_table
group_case files names-beyond-ascii t_names_beyond_ascii
group_case files interrupted-while-holding-a-pipe t_interrupted_while_holding TERM
group_case files sigquit-while-holding-a-pipe t_interrupted_while_holding QUIT
group_case files killed-while-holding-a-pipe t_interrupted_while_holding KILL
for row in "${descriptor_cases[@]}"; do
  IFS='|' read -r name redirection <<<"$row"
  group_case files "descriptor-as-table $name" t_descriptor_table "$name" "$redirection"
done
group_case files fat-file-system-table t_fat_table
group_case files spill-gone-after-replay t_replaying_the_spill finished
group_case files interrupted-while-replaying-the-spill t_replaying_the_spill interrupted

# --------------------------------------------------------------- failures --

t_missing_bytes() {
  old_table table.txt
  run_tool missing.bin table.txt
  expect_error "hextab-dump: missing.bin: No such file or directory"
  expect_old table.txt
  run_tool missing.bin
  expect_error "hextab-dump: missing.bin: No such file or directory"
  expect_listing table.txt
}

# Opened, then failing to read: a folder on Linux.
t_unreadable_bytes() {
  posix_only "a folder cannot be opened for reading on Windows"
  mkdir folder
  old_table table.txt
  run_tool folder table.txt
  expect_error "hextab-dump: folder: Is a directory"
  expect_old table.txt
  expect_listing folder table.txt
}

t_missing_table_folder() {
  printf '\x01' >in.bin
  run_tool in.bin no/such/table.txt
  expect_error "hextab-dump: no/such/table.txt: No such file or directory"
  expect_listing in.bin
}

t_read_only_table() {
  posix_only "permission bits are POSIX"
  [ "$(id -u)" -ne 0 ] || skip "as root every file is writable"
  printf '\x01' >in.bin
  old_table table.txt
  chmod 0444 table.txt
  run_tool in.bin table.txt
  expect_error "hextab-dump: table.txt: Permission denied"
  expect_old table.txt
  expect_listing in.bin table.txt
}

t_dev_full() {
  posix_only "no /dev/full on Windows"
  [ -w /dev/full ] || skip "/dev/full is not there"
  random_bytes 100000 1 in.bin
  run_tool in.bin /dev/full
  expect_error "hextab-dump: /dev/full: No space left on device"
  "${HEXTAB[@]}" in.bin >/dev/full 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_error "hextab-dump: standard output: No space left on device"
  "${HEXTAB[@]}" --help >/dev/full 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_error "hextab-dump: standard output: No space left on device"
  expect_listing in.bin
}

# A pipe's bytes beyond what is held in memory go to a temporary file; where
# none can be made, nothing at all is written.
t_no_temporary_folder() {
  posix_only "TMPDIR names the temporary folder on POSIX systems"
  random_bytes 6000000 2 in.bin
  HELD_IN=$PWD/missing run_piped in.bin -
  expect_status 1
  expect_stdout_empty
  expect_stderr "hextab-dump: $PWD/missing: No such file or directory"
}

# The reader of standard output goes away (head): a write error, not success.
t_closed_pipe() {
  posix_only "a pipe closed by its reader is seen here as on Linux"
  random_bytes 3000000 4 in.bin
  "${HEXTAB[@]}" in.bin 2>"$CAP/stderr" </dev/null | head -c 10 >"$CAP/head"
  STATUS=${PIPESTATUS[0]}
  expect_status 1
  expect_stderr "hextab-dump: standard output: Broken pipe"
}

# t_memory_short WAY : under ever larger limits of virtual memory (ulimit
# -v, in KiB), each run on 6 MB of bytes from a file or a pipe (which holds
# its first 4 MiB in memory) either cannot start at all (only below every
# other outcome), or fails for want of memory with one line, the old table
# and nothing left behind, or writes the table; the loop ends at the first
# success, and at least one run must have been short of memory.
t_memory_short() {
  posix_only "ulimit -v is a POSIX shell's"
  LC_ALL=C grep -qa __asan_init "${HEXTAB[${#HEXTAB[@]} - 1]}" &&
    skip "a sanitizer build needs more address space than the limits allow"
  local way=$1 limit short=0 started=no name=in.bin
  random_bytes 6000000 6 in.bin
  old_table table.txt
  [ "$way" = file ] || name="standard input"
  for ((limit = 500; limit <= 32000; limit += 500)); do
    if [ "$way" = file ]; then
      (ulimit -v "$limit" && exec "${HEXTAB[@]}" in.bin table.txt >"$CAP/stdout" 2>"$CAP/stderr" </dev/null)
      STATUS=$?
    else
      cat in.bin | (ulimit -v "$limit" && TMPDIR=$PWD exec "${HEXTAB[@]}" - table.txt >"$CAP/stdout" 2>"$CAP/stderr")
      STATUS=${PIPESTATUS[1]}
    fi
    # Not started: the kernel could not map the program, or its own start-up
    # found too little memory.
    if [ $started = no ] && { [ "$STATUS" -eq 139 ] || [ "$STATUS" -eq 127 ]; } && [ ! -s "$CAP/stdout" ]; then
      continue
    fi
    started=yes
    [ "$STATUS" -eq 0 ] && break
    expect_error "hextab-dump: $name: Cannot allocate memory"
    expect_old table.txt
    expect_listing in.bin table.txt
    short=$((short + 1))
  done
  [ $limit -le 32000 ] || fail "no limit up to 32000 KiB let the run succeed"
  expect_status 0
  expect_stderr_empty
  [ $short -gt 0 ] || fail "no limit from 500 KiB on made memory run short"
  "${CONVERTER[@]}" table.txt back.bin </dev/null || fail "hextab failed on table.txt"
  same_bytes back.bin in.bin "table.txt turned back into bytes"
}

# Started with descriptors 0 to 2 closed, the tool runs as with each on
# /dev/null: the table holds its text alone, and standard output takes it.
t_streams_closed() {
  # Under Wine a closed descriptor is not a missing handle: Wine puts one of
  # its own there before the program starts.
  posix_only "Wine fills a closed descriptor before the program starts"
  random_bytes 3000 5 in.bin
  "${HEXTAB[@]}" in.bin out.hex <&- >&- 2>&-
  STATUS=$?
  expect_status 0
  "${CONVERTER[@]}" out.hex back.bin </dev/null || fail "hextab failed on out.hex"
  same_bytes back.bin in.bin "out.hex turned back into bytes"
  local way
  for way in /dev/stdout -; do
    "${HEXTAB[@]}" in.bin "$way" >&- 2>"$CAP/stderr" </dev/null
    STATUS=$?
    expect_status 0
    expect_stderr_empty
  done
  expect_listing in.bin out.hex back.bin
}

group_case failures missing-bytes t_missing_bytes
group_case failures unreadable-bytes t_unreadable_bytes
group_case failures missing-table-folder t_missing_table_folder
group_case failures read-only-table t_read_only_table
group_case failures dev-full t_dev_full
group_case failures no-temporary-folder t_no_temporary_folder
group_case failures reader-of-standard-output-gone t_closed_pipe
group_case failures standard-streams-closed t_streams_closed
group_case failures "memory-short file" t_memory_short file
group_case failures "memory-short pipe" t_memory_short pipe

# ----------------------------------------------------------------- limits --
# 1,999,999 lines at most: 1,999,999 bytes at width 1, 63,999,968 at 32.

zero_bytes() { head -c "$1" /dev/zero >"$2"; }

t_largest_accepted() {
  random_bytes 1999999 3 in.bin
  run_tool -w 1 --crlf in.bin table.txt
  expect_success
  [ "$(wc -c <table.txt)" -eq $((1999999 * 4)) ] || fail "table.txt has $(wc -c <table.txt) bytes"
  convert table.txt back.bin
  same_bytes back.bin in.bin "back.bin (converted back)"
}

# Refused before anything is written: TABLE keeps its old content, standard
# output gets nothing, whether the size is known up front or not.
t_one_byte_more() {
  local width=$1 size=$2
  local message="too large: a table of $width pair$([ "$width" -eq 1 ] || echo s) a line holds at most $((1999999 * width)) bytes"
  [ "$width" -eq 32 ] || message+="; -w 32 holds the most, 63999968"
  zero_bytes "$size" in.bin
  old_table table.txt
  run_tool -w "$width" in.bin table.txt
  expect_error "hextab-dump: in.bin: $message"
  expect_old table.txt
  run_tool -w "$width" in.bin
  expect_error "hextab-dump: in.bin: $message"
  run_piped in.bin -w "$width" -
  expect_error "hextab-dump: standard input: $message"
  run_piped in.bin -w "$width" - table.txt
  expect_error "hextab-dump: standard input: $message"
  expect_old table.txt
  expect_listing in.bin table.txt
}

# A file that grows while it is read: only the bytes it had when it was
# opened are read, so the table, begun once they were known to fit, is
# theirs, and the limit is not passed halfway. Standard output is a FIFO
# read here: once its first byte has come, the tool has opened the file
# and waits to write the rest of its first block's table (256 KiB of bytes
# give 768 KiB of text, more than a pipe holds), and only then do bytes
# come to the file, more than the limit leaves room for.
t_growing_bytes() {
  random_bytes 1000000 7 in.bin
  expected_table in.bin 1 lf "$CAP/expected"
  mkfifo out.fifo
  "${HEXTAB[@]}" -w 1 in.bin >out.fifo 2>"$CAP/stderr" </dev/null &
  local tool=$!
  exec 3<out.fifo
  dd bs=1 count=1 status=none <&3 >"$CAP/stdout"
  head -c 1000000 /dev/zero >>in.bin
  cat <&3 >>"$CAP/stdout"
  exec 3<&-
  wait $tool
  STATUS=$?
  expect_status 0
  expect_stderr_empty
  same_bytes "$CAP/stdout" "$CAP/expected" stdout
}

# Standard input a regular file of which 10 bytes were read before (by dd,
# through the same open file): only what is left counts against the limit,
# and only that is dumped.
t_standard_input_read_from() {
  local left=$1
  random_bytes $((left + 10)) 8 in.bin
  { dd of=/dev/null bs=10 count=1 status=none && "${HEXTAB[@]}" -w 1 - >"$CAP/stdout" 2>"$CAP/stderr"; } <in.bin
  STATUS=$?
  if [ "$left" -le 1999999 ]; then
    tail -c +11 in.bin >"$CAP/left.bin"
    expected_table "$CAP/left.bin" 1 lf "$CAP/expected"
    expect_status 0
    expect_stderr_empty
    same_bytes "$CAP/stdout" "$CAP/expected" stdout
  else
    expect_error "hextab-dump: standard input: too large: a table of 1 pair a line holds at most 1999999 bytes; -w 32 holds the most, 63999968"
  fi
}

# The largest table of all, to standard output.
t_largest_of_all() {
  zero_bytes 63999968 in.bin
  "${HEXTAB[@]}" -w 32 in.bin 2>"$CAP/stderr" </dev/null | wc -c >"$CAP/size"
  [ "$(cat "$CAP/size")" -eq $((63999968 * 3)) ] || fail "the table has $(cat "$CAP/size") bytes"
  expect_stderr_empty
}

group_case limits 1999999-bytes-at-width-1 t_largest_accepted
group_case limits 2000000-bytes-at-width-1 t_one_byte_more 1 2000000
group_case limits one-byte-too-many-at-width-16 t_one_byte_more 16 31999985
group_case limits one-byte-too-many-at-width-32 t_one_byte_more 32 63999969
group_case limits largest-table-at-width-32 t_largest_of_all
group_case limits file-growing-while-read t_growing_bytes
group_case limits standard-input-read-from-1999999-left t_standard_input_read_from 1999999
group_case limits standard-input-read-from-2000000-left t_standard_input_read_from 2000000

# -------------------------------------------------------------- roundtrip --
# Bytes to a table with hextab-dump, and back with hextab: the same bytes.

roundtrip_cases=(
  '0|'
  '1|'
  '255|-w 1'
  '4096|'
  '4097|-w 7 --crlf'
  '100000|-w 32'
  '100001|-w 31 --crlf'
  '65537|-w 17'
  '300000|-w 3'
)

t_roundtrip() {
  local size=$1 options=$2
  local -a args
  read -r -a args <<<"$options"
  random_bytes "$size" "$size" in.bin
  run_tool "${args[@]}" in.bin table.txt
  expect_success
  convert table.txt back.bin
  same_bytes back.bin in.bin "back.bin (converted back)"
}

# Every byte value, in a table that starts with a Ctrl-Z byte's pair: the
# table is text and the bytes come back whole.
t_every_value() {
  python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(26, 256)) + bytes(range(26)))' >in.bin
  run_tool --crlf -w 5 in.bin table.txt
  expect_success
  convert table.txt back.bin
  same_bytes back.bin in.bin "back.bin (converted back)"
}

corpus_file() {
  corpus_table "$1"
  cp "$CORPUS_TABLE" original.txt
}

# A real table converted, dumped in several layouts, converted back.
t_corpus_roundtrip() {
  corpus_file "$1"
  convert original.txt bytes.bin
  [ -s bytes.bin ] || fail "$1 gives no bytes"
  local layout
  for layout in '' '-w 32' '-w 1 --crlf' '-w 5'; do
    local -a args
    read -r -a args <<<"$layout"
    run_tool "${args[@]}" bytes.bin table.txt
    expect_success
    convert table.txt back.bin
    same_bytes back.bin bytes.bin "back.bin (hextab-dump $layout)"
  done
}

# A clean table of 16 pairs a line is written back exactly as it was.
t_corpus_identical() {
  corpus_file coreboot-lp5-spd-1.hex
  LC_ALL=C grep -qvE '^([0-9A-F]{2} ){15}[0-9A-F]{2}$' original.txt && fail "not 16 clean pairs a line"
  convert original.txt bytes.bin
  run_tool bytes.bin table.txt
  expect_success
  same_bytes table.txt original.txt "table.txt (against the original table)"
}

for row in "${roundtrip_cases[@]}"; do
  IFS='|' read -r size options <<<"$row"
  group_case roundtrip "$size bytes ${options:-(default)}" t_roundtrip "$size" "$options"
done
group_case roundtrip every-byte-value t_every_value
for table in coreboot-lp5-spd-1.hex coreboot-glados-samsung.spd.hex coreboot-link-lowercase.spd.hex \
  coreboot-kahlee-hynix.spd.hex coreboot-apu2-commented.spd.hex veer-el2-cmark.hex veer-eh2-dhry.hex \
  e200-coremark4sim.verilog; do
  group_case corpus "roundtrip $table" t_corpus_roundtrip "$table"
done
group_case corpus lp5-written-back-identical t_corpus_identical

# ------------------------------------------------------------------- end --

groups_end
