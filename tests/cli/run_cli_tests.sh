#!/usr/bin/env bash
# End-to-end tests of hextab: the real binary on real files, each case in a
# fresh temporary folder, every byte, message and exit status compared.
#
#   run_cli_tests.sh HEXTAB_COMMAND PLATFORM [GROUP]
#
# HEXTAB_COMMAND is how to run the binary, split into words: a path, or for
# the Windows program an emulator and a path ("wine build-win/hextab.exe").
# PLATFORM is posix or windows: cases that need what only POSIX systems have
# (permission bits, /dev/full, ulimit, pipes, FIFOs and descriptors as file
# names, signals, pseudo-terminals, letter case telling two files apart) are
# skipped on windows; there the messages end in CR LF and case variants name
# one file. Symbolic links are made with ln -s, which under Wine gives links
# that the program follows.
# GROUP is one of: args rules files safety limits corpus (all when left out).
#
# The real tables of the corpus group come from $HEXTAB_CORPUS when set, else
# from ../shared/corpus beside the repository's root; without them those
# cases are skipped (see corpus_table in harness.sh).
#
# Needs: bash, coreutils, xxd, python3, and, for posix, mkfifo; run as root,
# setpriv or runuser (util-linux) for the one case run as the user nobody;
# fusefat, mkfs.vfat (dosfstools) and /dev/fuse for the case on FAT.
set -u
# shellcheck source=harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" || exit 2

read_arguments HEXTAB=HEXTAB_COMMAND "args rules files safety limits corpus" "$@"

CASE_UMASK=022
harness_begin cli

# The two messages, GBK bytes, as hex; the line end is the platform's.
NO_FILE_NAMED=C3BBD3D0D6B8B6A8CEC4BCFEA3A1
TABLE_TOO_LONG=CEC4BCFEB3ACB3A4A3A1
LIMIT=2000000

# ---------------------------------------------------------------- helpers --
# The case runner and the checks are in harness.sh; these are this script's.

# expect_message HEX : stdout is exactly that message and its line end.
expect_message() {
  hex_to_file "$1" "$CAP/expected"
  printf '%s' "$NL" >>"$CAP/expected"
  same_bytes "$CAP/stdout" "$CAP/expected" "stdout"
}

# on_terminal LOCALE OUT ERR ARG... : runs the tool under LC_ALL=LOCALE with
# its standard output and standard error each on a terminal of its own (a
# pseudo-terminal: tty) or in a file (file). $CAP/stdout and $CAP/stderr get
# the bytes each received (a terminal's as the tool wrote them, without the
# terminal's LF to CR LF), STATUS the exit status.
on_terminal() {
  local locale=$1
  shift
  LC_ALL=$locale python3 - "$CAP" "$@" <<'EOF' || fail "the terminal runner failed"
import os, subprocess, sys, termios
cap, kinds, command = sys.argv[1], sys.argv[2:4], sys.argv[4:]
streams, masters = [], []
for kind, name in zip(kinds, ("stdout", "stderr")):
    if kind == "tty":
        master, slave = os.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        streams.append(slave)
        masters.append((master, name))
    else:
        streams.append(open(os.path.join(cap, name), "wb"))
tool = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=streams[0], stderr=streams[1])
for stream in streams:
    os.close(stream) if isinstance(stream, int) else stream.close()
for master, name in masters:
    got = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: the tool has closed the terminal
            break
        if not chunk:
            break
        got += chunk
    open(os.path.join(cap, name), "wb").write(got)
open(os.path.join(cap, "status"), "w").write(str(tool.wait() & 0xFF))
EOF
  STATUS=$(cat "$CAP/status")
}

# old_output NAME : an existing output whose content must survive a failure.
old_output() { printf 'old content\n' >"$1"; }
expect_old() {
  printf 'old content\n' >"$CAP/expected"
  same_bytes "$1" "$CAP/expected" "$1 (must keep its old content)"
}

# group_case GROUP NAME FUNCTION [ARG...] : the case, when its group is run.

# ------------------------------------------------------------------- args --

t_no_arguments() {
  run_tool
  expect_status 255
  expect_message $NO_FILE_NAMED
  expect_stderr_empty
  expect_listing
}

t_empty_first() {
  run_tool "" out.bin
  expect_status 255
  expect_message $NO_FILE_NAMED
  expect_stderr_empty
  expect_listing
}

t_missing_second() {
  printf 'AB\n' >in.txt
  run_tool in.txt
  expect_status 255
  expect_message $NO_FILE_NAMED
  expect_stderr_empty
  expect_listing in.txt
}

t_third_ignored() {
  printf 'AB CD\n' >in.txt
  run_tool in.txt out.bin extra.bin
  expect_success
  expect_bytes out.bin "AB CD"
  expect_listing in.txt out.bin
}

t_dash_names() {
  printf '01 02\n' >-in.txt
  run_tool -in.txt --out.bin
  expect_success
  expect_bytes --out.bin "01 02"
  run_tool --help out.bin
  expect_failure "hextab: --help: No such file or directory"
  expect_listing -in.txt --out.bin
}

# At a terminal a person reads the messages: in UTF-8 where the locale says
# so, with a usage line on a terminal's standard error. Files and pipes get
# the GBK bytes alone, whatever the locale. Each row: the locale, where
# standard output and standard error go, the bytes on standard output (hex),
# and USAGE where standard error gets the usage line.
NO_FILE_NAMED_UTF8=E6B2A1E69C89E68C87E5AE9AE69687E4BBB6EFBC81
terminal_cases=(
  "C.UTF-8|tty|tty|${NO_FILE_NAMED_UTF8}0A|USAGE"
  "C.UTF-8|tty|file|${NO_FILE_NAMED_UTF8}0A|"
  "C.UTF-8|file|tty|${NO_FILE_NAMED}0A|USAGE"
  "C.UTF-8|file|file|${NO_FILE_NAMED}0A|"
  "C|tty|tty|${NO_FILE_NAMED}0A|USAGE"
  "zh_CN.gbk|tty|file|${NO_FILE_NAMED}0A|"
)

t_message_on_terminal() {
  posix_only "a pseudo-terminal for the Linux program"
  local locale=$1 out=$2 err=$3 out_hex=$4 err_hex=$5
  [ "$locale" = C ] || locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}" ||
    skip "no $locale locale"
  on_terminal "$locale" "$out" "$err" "${HEXTAB[@]}" table.txt
  expect_status 255
  expect_bytes "$CAP/stdout" "$out_hex"
  if [ "$err_hex" = USAGE ]; then
    expect_stderr "usage: hextab TABLE OUTPUT (manual: man hextab)"
  else
    expect_stderr_empty
  fi
  expect_listing
}

group_case args no-arguments t_no_arguments
group_case args empty-first-argument t_empty_first
group_case args missing-second-argument t_missing_second
group_case args third-argument-ignored t_third_ignored
group_case args names-beginning-with-dash t_dash_names
for row in "${terminal_cases[@]}"; do
  IFS='|' read -r locale out err out_hex err_hex <<<"$row"
  group_case args "message-on-terminal $locale stdout:$out stderr:$err" t_message_on_terminal \
    "$locale" "$out" "$err" "$out_hex" "$err_hex"
done

# ------------------------------------------------------------------ rules --
# One table line in, the bytes out. Inputs are printf %b text; {N} stands for
# N spaces. The end of the text closes a waiting pair.

rule_cases=(
  'pairs and spaces|AB CD\n|AB CD'
  'all values kept|FF 00 7F 80\n|FF 00 7F 80'
  'two spaces|AB  CD\n|AB CD'
  'tab drops the pair|AB\tCD\n|CD'
  'lower case is no digit|ab cd 1f F1\n|F1'
  'commas drop pairs|AB,CD,\n|'
  'x drops the 0|0xAB 0X12\n|AB 12'
  'G is no digit|G1 AB\n|AB'
  'single digits|A B\n|'
  'third digit begins nothing|ABC DE\n|DE'
  'runs of 4 and 6|ABCD E\n123456 \n|'
  'runs of 5 and 8|ABCDE 12\n12345678 \n|DE 12 78'
  'high bytes drop the pair|AB\xC4\xE3 CD\n|CD'
  'NUL drops the rest of its piece|AB\0CD \nEF\n|EF'
  'comment marks are other bytes|#AB # 0x13 = 128\n|AB 13'
  'address line|@80000000\n@800125A8\n|00 A8'
  'last line without LF|12\nAB CD|12 AB CD'
  'CR LF table|AB CD\r\nEF\r\n\r\n01\r\n|AB CD EF 01'
  'lone CR is a separator|AB\rCD\r|AB CD'
  'Ctrl-Z first|\x1AAB CD\n|'
  'Ctrl-Z in the middle|AB\n\x1ACD\n|AB'
  'Ctrl-Z closes a waiting pair|AB CD\x1A EF\n|AB CD'
  'long line cut before its separator|{97}AB \n|'
  'long line cut after a digit|{98}ABC\n|BC'
  'empty table||'
)

t_rule() {
  local input=$1 expected=$2
  while [[ $input =~ \{([0-9]+)\} ]]; do
    input=${input/"${BASH_REMATCH[0]}"/$(printf '%*s' "${BASH_REMATCH[1]}" '')}
  done
  printf '%b' "$input" >table.txt
  run_tool table.txt out.bin
  expect_success
  expect_bytes out.bin "$expected"
  expect_listing table.txt out.bin
}

for row in "${rule_cases[@]}"; do
  IFS='|' read -r name input expected <<<"$row"
  group_case rules "$name" t_rule "$input" "$expected"
done

# ------------------------------------------------------------------ files --

t_same_file() {
  printf 'DE AD\nBE EF\n' >t.txt
  run_tool t.txt t.txt
  expect_success
  expect_bytes t.txt "DE AD BE EF"
  expect_listing t.txt
}

t_case_variants() {
  if [ "$PLATFORM" = posix ]; then
    # Two files: the second name is the output, the first stays as it was.
    printf 'AB\n' >Table.TXT
    old_output table.txt
    run_tool Table.TXT table.txt
    expect_success
    expect_bytes table.txt "AB"
    expect_bytes Table.TXT "41 42 0A"
    expect_listing Table.TXT table.txt
    # Two names of one file (a hard link): the output is the first name.
    rm table.txt
    ln Table.TXT table.txt
    run_tool Table.TXT table.txt
    expect_success
    expect_bytes Table.TXT "AB"
    expect_bytes table.txt "41 42 0A"
  else
    # One file: written under the name as the first argument spells it.
    printf 'AB\n' >Table.TXT
    run_tool Table.TXT table.txt
    expect_success
    expect_listing Table.TXT
    expect_bytes Table.TXT "AB"
  fi
}

t_missing_input() {
  run_tool missing.txt out.bin
  expect_failure "hextab: missing.txt: No such file or directory"
  expect_listing
}

t_directory_input() {
  mkdir indir
  old_output out.bin
  run_tool indir out.bin
  if [ "$PLATFORM" = posix ]; then
    expect_failure "hextab: indir: Is a directory"
  else
    # The reason is the C runtime's own wording for a folder.
    expect_status 255
    expect_stdout_empty
    grep -q "^hextab: indir: .*[^ ]" "$CAP/stderr" && [ "$(wc -l <"$CAP/stderr")" -eq 1 ] ||
      fail "stderr: $(cat "$CAP/stderr")"
  fi
  expect_old out.bin
  expect_listing indir out.bin
}

t_missing_folder() {
  printf 'AB\n' >in.txt
  run_tool in.txt no/such/out.bin
  expect_failure "hextab: no/such/out.bin: No such file or directory"
  expect_listing in.txt
}

t_empty_second() {
  printf 'AB\n' >in.txt
  run_tool in.txt ""
  expect_failure "hextab: : No such file or directory"
  expect_bytes in.txt "41 42 0A"
  expect_listing in.txt
}

t_dev_full() {
  posix_only "no /dev/full on Windows"
  [ -w /dev/full ] || skip "/dev/full is not there"
  printf 'AB CD\n' >in.txt
  run_tool in.txt /dev/full
  expect_failure "hextab: /dev/full: No space left on device"
  expect_listing in.txt
}

# Memory running short: under ever larger limits of virtual memory (ulimit
# -v, in KiB), each run either cannot start at all (only below every other
# outcome), or fails with ENOMEM and leaves every file as it was, or
# converts the table; the loop ends at the first success, and at least one
# run must have failed for want of memory. The tables are named t.txt. Sanitizer builds reserve more
# address space than any such limit allows.
memory_limits() {
  posix_only "ulimit -v is a POSIX shell's"
  LC_ALL=C grep -qa __asan_init "${HEXTAB[${#HEXTAB[@]} - 1]}" &&
    skip "a sanitizer build needs more address space than the limits allow"
  local from=$1 to=$2 step=$3 limit short=0 started=no
  for ((limit = from; limit <= to; limit += step)); do
    run_under_limit "$limit"
    # Not started: the dynamic loader, or a static program's own start-up,
    # found too little memory; or the kernel could not map the program at
    # all, and its execve, past the point of no return, ended the process
    # with SIGSEGV before a single instruction of it ran (status 139, and
    # nothing said).
    if [ $started = no ] && { { [ "$STATUS" -eq 127 ] &&
      grep -qE 'error while loading|Cannot allocate TLS block' "$CAP/stderr"; } ||
      { [ "$STATUS" -eq 139 ] && [ ! -s "$CAP/stderr" ]; }; }; then
      continue
    fi
    started=yes
    [ "$STATUS" -eq 0 ] && break
    # The buffer that could not be had is the table's or the output's.
    expect_status 255
    expect_stdout_empty
    printf 'hextab: t.txt: Cannot allocate memory\n' >"$CAP/table-short"
    printf 'hextab: %s: Cannot allocate memory\n' "$OUTPUT_NAME" >"$CAP/output-short"
    cmp -s "$CAP/stderr" "$CAP/table-short" || cmp -s "$CAP/stderr" "$CAP/output-short" ||
      fail "under $limit KiB, stderr: $(head -c 300 "$CAP/stderr")"
    expect_unchanged
    expect_listing $FILES
    short=$((short + 1))
  done
  [ $limit -le $to ] || fail "no limit up to $to KiB let the run succeed"
  expect_success
  expect_converted
  [ $short -gt 0 ] || fail "no limit from $from KiB on made memory run short"
}

# A regular output: its buffer is taken before its temporary file exists.
t_memory_short_file() {
  printf 'AB CD\n' >t.txt
  old_output out.bin
  OUTPUT_NAME=out.bin FILES="t.txt out.bin"
  run_under_limit() { (ulimit -v "$1" && run_tool t.txt out.bin && echo "$STATUS" >"$CAP/status"); STATUS=$(cat "$CAP/status" 2>/dev/null || echo 127); rm -f "$CAP/status"; }
  expect_unchanged() { expect_old out.bin; }
  expect_converted() { expect_bytes out.bin "AB CD"; }
  memory_limits 1000 16000 250
}

# An output that is not a regular file holds the bytes until the table has
# been read: 8 MB of them here, and none reaches the pipe when they do not fit.
t_memory_short_pipe() {
  yes 'AB CD EF 01 23 45 67 89 AB CD EF 01 23 45 67 89' | head -n 500000 >t.txt
  OUTPUT_NAME=/dev/stdout FILES=t.txt
  run_under_limit() {
    { (ulimit -v "$1" && exec "${HEXTAB[@]}" t.txt /dev/stdout 2>"$CAP/stderr" </dev/null); echo $? >"$CAP/status"; } |
      wc -c >"$CAP/piped"
    STATUS=$(cat "$CAP/status")
    : >"$CAP/stdout"
  }
  expect_unchanged() { [ "$(cat "$CAP/piped")" -eq 0 ] || fail "the pipe got $(cat "$CAP/piped") bytes"; }
  expect_converted() { [ "$(cat "$CAP/piped")" -eq 8000000 ] || fail "the pipe got $(cat "$CAP/piped") bytes, not 8000000"; }
  memory_limits 2000 64000 1000
}

t_size_limit_on_input() {
  posix_only "ulimit -f is a POSIX shell's"
  # About 300 KB of text turning into 100 KB of bytes, under a 64 KB limit.
  python3 -c '
import sys
sys.stdout.write("".join("%02X %02X %02X\n" % (i % 256, (i * 7) % 256, (i * 13) % 256) for i in range(34000)))
' >t.txt
  cp t.txt "$CAP/t.orig"
  (ulimit -f 64 && run_tool t.txt t.txt && echo "$STATUS" >"$CAP/status")
  STATUS=$(cat "$CAP/status")
  expect_failure "hextab: t.txt: File too large"
  same_bytes t.txt "$CAP/t.orig" "t.txt (the input must stay whole)"
  expect_listing t.txt
}

# A file that the user could not write is refused, so for root nothing is.
# Run as root, the refusal is checked as the unprivileged user nobody (in a
# folder that nobody may write, so that only the file's mode refuses), then
# root replaces the same file.
t_read_only_output() {
  posix_only "permission bits are POSIX"
  printf 'AB\n' >in.txt
  old_output out.bin
  chmod 0444 out.bin
  if [ "$(id -u)" -ne 0 ]; then
    run_tool in.txt out.bin
    expect_failure "hextab: out.bin: Permission denied"
    expect_old out.bin
    expect_listing in.txt out.bin
    return
  fi
  local nobody as_nobody
  nobody=$(id -u nobody 2>/dev/null) || skip "no user nobody"
  if command -v setpriv >/dev/null; then
    as_nobody=(setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups)
  elif command -v runuser >/dev/null; then
    as_nobody=(runuser -u nobody --)
  else
    skip "neither setpriv nor runuser to run as nobody"
  fi
  # The harness's folder is root's alone: nobody may pass through it.
  chmod o+x "$ROOT"
  chown nobody . in.txt
  "${as_nobody[@]}" test -x "${HEXTAB[${#HEXTAB[@]} - 1]}" -a -w . -a -r in.txt ||
    skip "nobody cannot reach the program or this folder"
  (HEXTAB=("${as_nobody[@]}" "${HEXTAB[@]}") && run_tool in.txt out.bin && echo "$STATUS" >"$CAP/status")
  STATUS=$(cat "$CAP/status")
  expect_failure "hextab: out.bin: Permission denied"
  expect_old out.bin
  expect_listing in.txt out.bin
  # The same user replaces a file that it may write.
  old_output its.bin
  chown nobody its.bin
  (HEXTAB=("${as_nobody[@]}" "${HEXTAB[@]}") && run_tool in.txt its.bin && echo "$STATUS" >"$CAP/status")
  STATUS=$(cat "$CAP/status")
  expect_success
  expect_bytes its.bin "AB"
  run_tool in.txt out.bin
  expect_success
  expect_bytes out.bin "AB"
  [ "$(stat -c %a out.bin)" = 444 ] || fail "out.bin has mode $(stat -c %a out.bin), expected 444"
}

# An output of several MB replaces an old one of its own size: every batch of
# the temporary file lands in its place and in order.
t_large_output_replaced() {
  python3 -c '
import random
r = random.Random(11)
for _ in range(100000):
    print(" ".join("%02X" % r.randrange(256) for _ in range(32)))' >table.txt
  xxd -r -p table.txt >"$CAP/expected"
  cp "$CAP/expected" out.bin
  printf 'old' | dd of=out.bin conv=notrunc status=none
  run_tool table.txt out.bin
  expect_success
  same_bytes out.bin "$CAP/expected" out.bin
  expect_listing table.txt out.bin
}

# A name whose last part is a number, like a descriptor's in /dev/fd, names
# an ordinary file anywhere else.
t_numbered_output() {
  printf 'AB\n' >in.txt
  mkdir sub
  old_output sub/1
  run_tool in.txt sub/1
  expect_success
  expect_bytes sub/1 "AB"
  run_tool in.txt 1
  expect_success
  expect_bytes 1 "AB"
  expect_listing in.txt sub 1
}

# On a FAT file system no permission bits can be set: the output is still
# made, and replaced whole, with nothing left beside it.
t_fat_output() {
  posix_only "a FAT file system through FUSE, for the Linux program"
  mount_fat fat
  printf '0A 1B 2C\n' >t.txt
  run_tool t.txt fat/out.bin
  expect_success
  expect_bytes fat/out.bin "0A 1B 2C"
  printf 'DD EE\n' >t.txt
  run_tool t.txt fat/out.bin
  expect_success
  expect_bytes fat/out.bin "DD EE"
  # The table on FAT too, and replaced by its own bytes.
  printf 'FF\n' >fat/t.txt
  run_tool fat/t.txt fat/t.txt
  expect_success
  expect_bytes fat/t.txt "FF"
  expect_listing_in fat out.bin t.txt
}

group_case files same-file-in-and-out t_same_file
group_case files fat-file-system-output t_fat_output
group_case files numbered-output-name t_numbered_output
group_case files names-differing-in-case t_case_variants
group_case files missing-input t_missing_input
group_case files directory-as-input t_directory_input
group_case files missing-output-folder t_missing_folder
group_case files empty-second-argument t_empty_second
group_case files dev-full-as-output t_dev_full
group_case files file-size-limit-replacing-input t_size_limit_on_input
group_case files read-only-output-refused t_read_only_output
group_case files memory-short-regular-output t_memory_short_file
group_case files memory-short-output-held-for-a-pipe t_memory_short_pipe
group_case files large-output-replaced t_large_output_replaced

# ----------------------------------------------------------------- safety --

t_permissions() {
  posix_only "permission bits are POSIX"
  printf '0A\n' >in.txt
  old_output kept.bin
  chmod 0640 kept.bin
  (umask 077 && run_tool in.txt kept.bin && echo "$STATUS" >"$CAP/status")
  STATUS=$(cat "$CAP/status")
  expect_success
  expect_bytes kept.bin "0A"
  [ "$(stat -c %a kept.bin)" = 640 ] || fail "kept.bin has mode $(stat -c %a kept.bin), expected 640"
  (umask 027 && run_tool in.txt new.bin && echo "$STATUS" >"$CAP/status")
  STATUS=$(cat "$CAP/status")
  expect_success
  expect_bytes new.bin "0A"
  [ "$(stat -c %a new.bin)" = 640 ] || fail "new.bin has mode $(stat -c %a new.bin), expected 640 (0666 & ~027)"
}

t_symlink_output() {
  printf 'C0 FF EE\n' >in.txt
  mkdir sub
  old_output sub/target.bin
  ln -s sub/target.bin link.bin
  ln -s sub/later.bin dangling.bin
  run_tool in.txt link.bin
  expect_success
  run_tool in.txt dangling.bin
  expect_success
  for link in link.bin dangling.bin; do
    [ -L $link ] || fail "$link is no longer a symbolic link"
  done
  [ "$(readlink link.bin)" = sub/target.bin ] || fail "link.bin now points to $(readlink link.bin)"
  expect_bytes sub/target.bin "C0 FF EE"
  expect_bytes sub/later.bin "C0 FF EE"
  # A link into a folder that is not there: refused, and still a link.
  ln -s no/such/out.bin nowhere.bin
  run_tool in.txt nowhere.bin
  expect_failure "hextab: nowhere.bin: No such file or directory"
  [ -L nowhere.bin ] || fail "nowhere.bin is no longer a symbolic link"
  expect_listing in.txt sub link.bin dangling.bin nowhere.bin
}

t_pipe_output() {
  posix_only "/dev/stdout as a file name is POSIX"
  printf 'AB 00 FF\n' >in.txt
  "${HEXTAB[@]}" in.txt /dev/stdout 2>"$CAP/stderr" | od -An -tx1 >"$CAP/od"
  STATUS=${PIPESTATUS[0]}
  expect_status 0
  expect_stderr_empty
  [ "$(tr -d ' \n' <"$CAP/od")" = ab00ff ] || fail "the pipe got: $(cat "$CAP/od")"
  expect_listing in.txt
}

t_fifo_output() {
  posix_only "FIFOs are POSIX"
  printf '12 34\n56\n' >in.txt
  mkfifo out.fifo
  cat out.fifo >"$CAP/got" &
  local reader=$!
  run_tool in.txt out.fifo
  wait $reader
  expect_success
  hex_to_file "12 34 56" "$CAP/expected"
  same_bytes "$CAP/got" "$CAP/expected" "bytes read from the FIFO"
  [ -p out.fifo ] || fail "out.fifo is no longer a FIFO"
  expect_listing in.txt out.fifo
}

# A name of one of the tool's own descriptors is written through that
# descriptor, where it stands: what the caller wrote before and after stays,
# and two runs in a row both land. Each row: the name, how the descriptor is
# opened on image.bin (as the shell writes it), what the table gives.
# Other spellings of the same names (repeated slashes, ".", "..", a link to
# the folder) lead to the same descriptor, and are written through it too.
descriptor_cases=(
  '/dev/stdout|1>>image.bin'
  '/dev/stderr|2>>image.bin'
  '/dev/stdin|0>>image.bin'
  '/dev/fd/3|3>>image.bin'
  '/proc/self/fd/3|3>>image.bin'
  'link.bin|1>>image.bin'
  '//dev/fd/1|1>>image.bin'
  '/dev/fd/./3|3>>image.bin'
  '/dev/fd/../fd/3|3>>image.bin'
  '/proc/self/fd//3|3>>image.bin'
  '/proc/self/./fd/3|3>>image.bin'
  '/proc/thread-self/fd/3|3>>image.bin'
  '/proc/thread-self//fd/3|3>>image.bin'
  '//dev/stdout|1>>image.bin'
  'fds/3|3>>image.bin'
)

t_descriptor_output() {
  posix_only "/dev/stdout and /dev/fd are POSIX"
  local name=$1 redirection=$2
  [[ $name != /proc/* ]] || [ -d /proc/self/fd ] || skip "no /proc/self/fd"
  [[ $name != /proc/thread-self/* ]] || [ -d /proc/thread-self/fd ] || skip "no /proc/thread-self"
  printf '0A 1B 2C\n' >a.txt
  printf 'DD\n' >b.txt
  ln -s /dev/stdout link.bin
  [[ $name != fds/* ]] || ln -s /dev/fd fds
  printf 'HDR:' >image.bin
  # The descriptor opened by eval, so that its number comes from the row.
  eval "{ printf 'A:' >>image.bin; \"\${HEXTAB[@]}\" a.txt \"\$name\" >\"\$CAP/stdout\" 2>\"\$CAP/stderr\" $redirection; echo \$? >\"\$CAP/status\"; printf ':Z' >>image.bin; }"
  STATUS=$(cat "$CAP/status")
  [ "$redirection" = '2>>image.bin' ] || expect_stderr_empty
  expect_status 0
  printf 'HDR:A:\x0a\x1b\x2c:Z' >"$CAP/expected"
  same_bytes image.bin "$CAP/expected" "image.bin after a run between two other writes"
  local first
  eval "{ \"\${HEXTAB[@]}\" a.txt \"\$name\"; first=\$?; \"\${HEXTAB[@]}\" b.txt \"\$name\"; } $redirection" >"$CAP/stdout" 2>"$CAP/stderr"
  STATUS=$?
  [ "$first" -eq 0 ] || fail "the first of two runs exited with status $first"
  expect_status 0
  [ "$redirection" = '2>>image.bin' ] || expect_stderr_empty
  expect_stdout_empty
  printf 'HDR:A:\x0a\x1b\x2c:Z\x0a\x1b\x2c\xdd' >"$CAP/expected"
  same_bytes image.bin "$CAP/expected" "image.bin after two runs in a row"
  [ -L link.bin ] || fail "link.bin is no longer a symbolic link"
  if [[ $name == fds/* ]]; then expect_listing a.txt b.txt image.bin link.bin fds; else expect_listing a.txt b.txt image.bin link.bin; fi
}

# A descriptor that is not open, or open only for reading, cannot take the
# bytes: the run fails before reading, and the file it reads is left alone.
t_descriptor_not_writable() {
  posix_only "/dev/fd is POSIX"
  printf 'AB\n' >in.txt
  "${HEXTAB[@]}" in.txt /dev/fd/7 >"$CAP/stdout" 2>"$CAP/stderr" 7>&-
  STATUS=$?
  expect_failure "hextab: /dev/fd/7: Bad file descriptor"
  "${HEXTAB[@]}" in.txt /dev/fd/3 >"$CAP/stdout" 2>"$CAP/stderr" 3<in.txt
  STATUS=$?
  expect_failure "hextab: /dev/fd/3: Bad file descriptor"
  expect_bytes in.txt "41 42 0A"
  expect_listing in.txt
}

# A link whose target is longer than lstat says (a /proc link says 64) is
# read whole. The folder is sized, where the case folder allows, so that a
# target cut to 65 characters would name an existing file beside the output.
t_long_link_target() {
  posix_only "/proc links are Linux's"
  [ -d /proc/$BASHPID/fd ] || skip "no /proc/PID/fd"
  local pad=$((58 - ${#PWD} - 1))
  [ $pad -ge 1 ] || pad=80
  local folder
  folder=$PWD/$(printf '%*s' $pad '' | tr ' ' d)
  mkdir "$folder"
  printf 'C0 FF EE\n' >in.txt
  old_output "$folder/output.bin"
  old_output "$folder/output"
  exec 5>>"$folder/output.bin"
  run_tool in.txt /proc/$BASHPID/fd/5
  exec 5>&-
  expect_success
  expect_bytes "$folder/output.bin" "C0 FF EE"
  expect_old "$folder/output"
}

# A reader that stops early: the write fails, and the run says so.
t_closed_pipe() {
  posix_only "/dev/stdout as a file name is POSIX"
  # 300 KB of bytes, more than a pipe holds.
  yes 'AB CD EF' | head -n 100000 >big.txt
  "${HEXTAB[@]}" big.txt /dev/stdout 2>"$CAP/stderr" | head -c 1 >/dev/null
  STATUS=${PIPESTATUS[0]}
  expect_status 255
  expect_stderr "hextab: /dev/stdout: Broken pipe"
  expect_listing big.txt
}

# wait_in_read PID : waits for the temporary file and, where /proc tells,
# for the tool to be asleep: it then waits in its read, past everything that
# comes before. Fails (and kills the tool) if it never gets there.
wait_in_read() {
  local tool=$1
  waiting_in_read() {
    [ -n "$(find . -maxdepth 1 -name '.hextab-*')" ] &&
      { [ ! -r /proc/$tool/stat ] || [ "$(sed 's/.*) //' /proc/$tool/stat | cut -d' ' -f1)" = S ]; }
  }
  if ! wait_for 200 waiting_in_read; then
    kill -KILL "$tool" 2>/dev/null
    fail "the tool never came to wait in its read with its temporary file made"
  fi
}

# The tool blocks reading a FIFO that this shell keeps open: it is surely
# between creating its temporary file and committing it when the signal comes.
t_signal() {
  posix_only "signals are POSIX"
  local signal=$1 number ignored
  number=$(kill -l "$signal")
  # A signal ignored by whoever started the tests (nohup) stays ignored in
  # the tool, by design.
  ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/$BASHPID/status 2>/dev/null)
  if [ -n "$ignored" ] && (((0x$ignored >> (number - 1)) & 1)); then
    skip "SIG$signal is ignored by the caller"
  fi
  # A shell starts a background job with SIGINT and SIGQUIT ignored; a
  # terminal's Ctrl-C and Ctrl-\ reach a foreground one, as this one is
  # started.
  local as_started=()
  case $signal in
    INT | QUIT)
      env --default-signal="$signal" true 2>/dev/null || skip "env has no --default-signal (coreutils 8.31)"
      as_started=(env --default-signal="$signal")
      ;;
  esac
  # SIGQUIT dumps core by default: none here, to leave only the files.
  ulimit -c 0
  mkfifo in.fifo
  old_output out.bin
  # Opened for reading and writing, the FIFO never blocks this shell.
  exec 3<>in.fifo
  "${as_started[@]}" "${HEXTAB[@]}" in.fifo out.bin >"$CAP/stdout" 2>"$CAP/stderr" 3>&- &
  local tool=$!
  printf 'AB CD\n' >&3
  wait_in_read $tool
  kill -"$signal" $tool
  # Closed before waiting: a tool that outlived the signal reads to the end.
  exec 3>&-
  wait $tool
  STATUS=$?
  expect_status $((128 + number))
  expect_old out.bin
  expect_listing in.fifo out.bin
}

# Started with SIGTERM ignored (as under nohup for SIGHUP), the tool keeps it
# ignored while it holds its temporary file: the signal changes nothing and
# the run converts the whole table.
t_signal_ignored() {
  posix_only "signals are POSIX"
  mkfifo in.fifo
  old_output out.bin
  exec 3<>in.fifo
  (trap '' TERM && exec "${HEXTAB[@]}" in.fifo out.bin >"$CAP/stdout" 2>"$CAP/stderr" 3>&-) &
  local tool=$!
  printf 'AB CD\n' >&3
  wait_in_read $tool
  kill -TERM $tool
  printf 'EF\n' >&3
  exec 3>&-
  wait $tool
  STATUS=$?
  expect_success
  expect_bytes out.bin "AB CD EF"
  expect_listing in.fifo out.bin
}

# Started with descriptors 0 to 2 closed, the tool runs as with each on
# /dev/null: the output holds its bytes alone, and /dev/stdout takes them.
t_streams_closed() {
  # Under Wine a closed descriptor is not a missing handle: Wine puts one of
  # its own there before the program starts.
  posix_only "Wine fills a closed descriptor before the program starts"
  printf 'AB CD\n' >t.txt
  "${HEXTAB[@]}" t.txt out.bin <&- >&- 2>&-
  STATUS=$?
  expect_status 0
  expect_bytes out.bin "AB CD"
  "${HEXTAB[@]}" t.txt /dev/stdout >&- 2>"$CAP/stderr" </dev/null
  STATUS=$?
  expect_status 0
  expect_stderr_empty
  expect_listing t.txt out.bin
}

group_case safety permission-bits-kept-and-umask t_permissions
group_case safety symbolic-link-output t_symlink_output
group_case safety pipe-output t_pipe_output
group_case safety fifo-output t_fifo_output
for row in "${descriptor_cases[@]}"; do
  IFS='|' read -r name redirection <<<"$row"
  group_case safety "descriptor-output $name" t_descriptor_output "$name" "$redirection"
done
group_case safety descriptor-not-writable t_descriptor_not_writable
group_case safety long-proc-link-target t_long_link_target
group_case safety closed-pipe-is-a-failure t_closed_pipe
group_case safety standard-streams-closed t_streams_closed
group_case safety sigterm-while-reading t_signal TERM
group_case safety sighup-while-reading t_signal HUP
group_case safety sigint-while-reading t_signal INT
group_case safety sigquit-while-reading t_signal QUIT
group_case safety ignored-sigterm-stays-ignored t_signal_ignored

# ----------------------------------------------------------------- limits --
# Tables at the line-read limit, made here: 'AB' lines, a few MB each.

ab_lines() { yes AB | head -n "$1"; }
ab_bytes() { head -c "$1" /dev/zero | tr '\0' '\253'; }

t_limit_accepted() {
  ab_lines $((LIMIT - 1)) >t.txt
  run_tool t.txt out.bin
  expect_success
  ab_bytes $((LIMIT - 1)) >"$CAP/expected"
  same_bytes out.bin "$CAP/expected" out.bin
}

t_limit_rejected() {
  ab_lines $LIMIT >t.txt
  old_output out.bin
  run_tool t.txt out.bin
  expect_status 255
  expect_message $TABLE_TOO_LONG
  expect_stderr_empty
  expect_old out.bin
  expect_listing t.txt out.bin
}

t_limit_last_without_lf() {
  { ab_lines $((LIMIT - 1)); printf 'AB'; } >t.txt
  run_tool t.txt out.bin
  expect_success
  ab_bytes $LIMIT >"$CAP/expected"
  same_bytes out.bin "$CAP/expected" out.bin
}

# The last read of 98 characters meets the end; one of 99 does not, so the
# 99-character table needs one more read than the limit allows.
t_limit_last_piece() {
  local length=$1 verdict=$2
  { ab_lines $((LIMIT - 1)); printf '%*sCD' $((length - 2)) ''; } >t.txt
  old_output out.bin
  run_tool t.txt out.bin
  if [ "$verdict" = accepted ]; then
    expect_success
    { ab_bytes $((LIMIT - 1)); printf '\315'; } >"$CAP/expected"
    same_bytes out.bin "$CAP/expected" out.bin
  else
    expect_status 255
    expect_message $TABLE_TOO_LONG
    expect_stderr_empty
    expect_old out.bin
  fi
}

# Too long, with a descriptor on a regular file as the output: not a byte
# is added to what the file held.
t_limit_descriptor() {
  posix_only "/dev/fd is POSIX"
  ab_lines $LIMIT >t.txt
  printf 'HDR' >image.bin
  "${HEXTAB[@]}" t.txt /dev/fd/3 >"$CAP/stdout" 2>"$CAP/stderr" 3>>image.bin
  STATUS=$?
  expect_status 255
  expect_message $TABLE_TOO_LONG
  expect_bytes image.bin 484452
  expect_listing t.txt image.bin
}

# Too long, with standard output as the output, under any name that leads
# there: the message goes to standard error, so that what standard output
# holds (HDR here) gets nothing added, not even the message.
t_limit_standard_output() {
  posix_only "/dev/stdout is POSIX"
  ab_lines $LIMIT >t.txt
  ln -s /dev/stdout link.bin
  local name
  for name in /dev/stdout /dev/fd/1 /dev/fd/./1 /proc/self/fd//1 link.bin; do
    printf 'HDR' >image.bin
    "${HEXTAB[@]}" t.txt "$name" >>image.bin 2>"$CAP/stderr" </dev/null
    STATUS=$?
    expect_status 255
    expect_bytes image.bin 484452
    hex_to_file $TABLE_TOO_LONG "$CAP/expected"
    printf '%s' "$NL" >>"$CAP/expected"
    same_bytes "$CAP/stderr" "$CAP/expected" "stderr, with $name as the output"
  done
  expect_listing t.txt image.bin link.bin
}

# Too long, read at a UTF-8 terminal: the same message in UTF-8, and no
# usage line.
t_limit_on_terminal() {
  posix_only "a pseudo-terminal for the Linux program"
  locale -a 2>/dev/null | grep -qix c.utf8 || skip "no C.UTF-8 locale"
  ab_lines $LIMIT >t.txt
  on_terminal C.UTF-8 tty tty "${HEXTAB[@]}" t.txt out.bin
  expect_status 255
  expect_bytes "$CAP/stdout" E69687E4BBB6E8B685E995BFEFBC810A
  expect_stderr_empty
  expect_listing t.txt
}

# Too long, with a pipe as the output: nothing at all goes into the pipe.
t_limit_pipe() {
  posix_only "pipes as file names are POSIX"
  ab_lines $LIMIT >t.txt
  { "${HEXTAB[@]}" t.txt /dev/fd/3 >"$CAP/stdout" 2>"$CAP/stderr"; echo $? >"$CAP/status"; } 3>&1 |
    cat >"$CAP/got"
  STATUS=$(cat "$CAP/status")
  expect_status 255
  expect_message $TABLE_TOO_LONG
  [ ! -s "$CAP/got" ] || fail "the pipe got $(wc -c <"$CAP/got") bytes"
  expect_listing t.txt
}

# CR LF lines count as LF lines, also where a CR LF straddles the tool's
# 256 KiB reads: a 98-character line whose CR is byte 262143 of the file is
# one read only if that CR is dropped. Exactly at the limit, so one read more
# would reject the table.
t_limit_crlf() {
  python3 - "$LIMIT" <<'EOF' >t.txt
import sys
limit = int(sys.argv[1])
# 1 + 3 * 87348 = 262045 bytes before the long line; its CR is byte 262143.
text = ["\n", "AB\n" * 87348, " " * 96 + "CD\r\n"]
pieces = 1 + 87348 + 1
text.append("AB\r\n" * (limit - 1 - pieces))
sys.stdout.write("".join(text))
EOF
  [ "$(head -c 262144 t.txt | tail -c 1 | od -An -tx1 | tr -d ' ')" = 0d ] || fail "generated table: byte 262143 is not the CR"
  run_tool t.txt out.bin
  expect_success
  { ab_bytes 87348; printf '\315'; ab_bytes $((LIMIT - 1 - 87350)); } >"$CAP/expected"
  same_bytes out.bin "$CAP/expected" out.bin
}

group_case limits 1999999-lines-accepted t_limit_accepted
group_case limits 2000000-lines-rejected t_limit_rejected
group_case limits 2000000-lines-last-without-lf t_limit_last_without_lf
group_case limits last-piece-of-98-accepted t_limit_last_piece 98 accepted
group_case limits last-piece-of-99-rejected t_limit_last_piece 99 rejected
group_case limits too-long-writes-nothing-to-pipe t_limit_pipe
group_case limits too-long-on-a-terminal t_limit_on_terminal
group_case limits too-long-adds-nothing-through-a-descriptor t_limit_descriptor
group_case limits too-long-with-standard-output-as-output t_limit_standard_output
group_case limits crlf-lines-across-reads t_limit_crlf

# ----------------------------------------------------------------- corpus --
# Real tables (SOURCES.md in the corpus folder). Each expectation is worked
# out without the tool: clean tables through xxd -r -p, the others by
# reasoning about the rule with grep, sed or a small tokenizer.

corpus_file() {
  corpus_table "$1"
  cp "$CORPUS_TABLE" table.txt
  # Every line fits in one line read (98 characters and its line end), so
  # no line is cut into pieces.
  local longest
  longest=$(tr -d '\r' <table.txt | awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }')
  [ "$longest" -le 98 ] || fail "$1 has a line of $longest characters"
}

convert_corpus() {
  run_tool table.txt out.bin
  expect_success
}

expect_size() {
  local size
  size=$(wc -c <out.bin)
  [ "$size" -eq "$1" ] || fail "out.bin has $size bytes, expected $1"
}

# Tables of nothing but upper-case pairs, single spaces and line ends.
t_corpus_clean() {
  local file=$1 size=$2
  corpus_file "$file"
  LC_ALL=C grep -qvE '^([0-9A-F]{2} +)*[0-9A-F]{2}$' table.txt && fail "$file is not a clean table"
  convert_corpus
  xxd -r -p table.txt >"$CAP/expected"
  same_bytes out.bin "$CAP/expected" out.bin
  expect_size "$size"
}

# Lower-case letters are no digits: of its tokens, only those of two decimal
# digits survive.
t_corpus_lowercase() {
  corpus_file coreboot-link-lowercase.spd.hex
  LC_ALL=C grep -qvE '^([0-9a-f]{2} )*[0-9a-f]{2}$' table.txt && fail "a token is not two lower-case or decimal digits"
  tr ' ' '\n' <table.txt | LC_ALL=C grep -E '^[0-9]{2}$' | xxd -r -p >"$CAP/expected"
  local kept
  kept=$(wc -c <"$CAP/expected")
  [ "$kept" -gt 0 ] && [ "$kept" -lt 256 ] || fail "$kept decimal tokens: the table is not what this case expects"
  convert_corpus
  same_bytes out.bin "$CAP/expected" out.bin
}

# A '#' comment line ('# Hynix H5ANAG6NCMR-XNC': no pair in it is closed by a
# separator), double spaces and no final LF: the data lines give 512 bytes.
t_corpus_kahlee() {
  corpus_file coreboot-kahlee-hynix.spd.hex
  [ "$(head -n 1 table.txt)" = "# Hynix H5ANAG6NCMR-XNC" ] || fail "first line is not the comment line"
  [ -n "$(tail -c 1 table.txt)" ] || fail "the table ends in a line feed"
  convert_corpus
  LC_ALL=C grep -v '^#' table.txt | xxd -r -p >"$CAP/expected"
  same_bytes out.bin "$CAP/expected" out.bin
  expect_size 512
}

# Comments whose words can hold pairs ('0x13 ' gives 13, '128' nothing).
# The expectation comes from the rule restated as a tokenizer: a maximal run
# of upper-case hex digits gives the byte of its last two digits when its
# length leaves 2 modulo 3 and a space, CR or LF follows it (or the text
# ends); anything else gives nothing. Valid because no line is cut into
# pieces and the table has no NUL, CR or Ctrl-Z.
t_corpus_apu2() {
  corpus_file coreboot-apu2-commented.spd.hex
  LC_ALL=C grep -q $'[\r\x1a]' table.txt && fail "the table has a CR or a Ctrl-Z"
  python3 - table.txt "$CAP/expected" <<'EOF' || fail "tokenizer failed"
import re, sys
text = open(sys.argv[1], "rb").read()
assert b"\0" not in text
out = bytearray()
for run in re.finditer(rb"(?<![0-9A-F])[0-9A-F]+(?=[ \r\n]|\Z)", text):
    digits = run.group()
    if len(digits) % 3 == 2:
        out.append(int(digits[-2:], 16))
open(sys.argv[2], "wb").write(out)
EOF
  # The data lines (clean pairs) hold the 128 bytes of the image; the
  # comments add more, '0x13 = Revision 1.3' giving the 13 before the 13.
  LC_ALL=C grep -vE '^#|^$' table.txt >"$CAP/data.txt"
  LC_ALL=C grep -qvE '^([0-9A-F]{2} )*[0-9A-F]{2}$' "$CAP/data.txt" && fail "a data line is not clean pairs"
  local data
  data=$(xxd -r -p "$CAP/data.txt" | wc -c)
  [ "$data" -eq 128 ] || fail "the data lines give $data bytes, not 128"
  [ "$(wc -c <"$CAP/expected")" -gt 128 ] || fail "no comment gives a byte: not the table this case expects"
  [ "$(head -c 3 "$CAP/expected" | od -An -tx1 | tr -d ' ')" = 011313 ] ||
    fail "the tokenizer does not begin with 01 13 13"
  convert_corpus
  same_bytes out.bin "$CAP/expected" out.bin
}

# CR LF program images with '@address' lines: '@' drops nothing, then 8
# digits give the byte of their last two. Data lines are pairs, one trailing
# space allowed.
t_corpus_address() {
  local file=$1
  corpus_file "$file"
  tr -d '\r' <table.txt >"$CAP/lf.txt"
  [ "$(tr -cd '\r' <table.txt | wc -c)" -eq "$(wc -l <table.txt)" ] || fail "not every line ends in CR LF"
  LC_ALL=C grep -qvE '^(@[0-9A-F]{8}|([0-9A-F]{2} )*[0-9A-F]{2} ?)$' "$CAP/lf.txt" && fail "unexpected line shape"
  local addresses
  addresses=$(grep -c '^@' "$CAP/lf.txt")
  [ "$addresses" -ge 1 ] || fail "no address line"
  sed -E 's/^@[0-9A-F]{6}([0-9A-F]{2})$/\1/' "$CAP/lf.txt" | xxd -r -p >"$CAP/expected"
  local pairs
  pairs=$(LC_ALL=C grep -v '^@' "$CAP/lf.txt" | tr -s ' ' '\n' | grep -c .)
  [ "$(wc -c <"$CAP/expected")" -eq $((pairs + addresses)) ] || fail "expectation is not one byte per pair and address"
  convert_corpus
  same_bytes out.bin "$CAP/expected" out.bin
}

group_case corpus lp5-spd-512-bytes t_corpus_clean coreboot-lp5-spd-1.hex 512
group_case corpus glados-no-final-lf-256-bytes t_corpus_clean coreboot-glados-samsung.spd.hex 256
group_case corpus link-lower-case t_corpus_lowercase
group_case corpus kahlee-comment-line t_corpus_kahlee
group_case corpus apu2-comments t_corpus_apu2
group_case corpus veer-el2-crlf-addresses t_corpus_address veer-el2-cmark.hex
group_case corpus veer-eh2-crlf-addresses t_corpus_address veer-eh2-dhry.hex
group_case corpus e200-crlf-trailing-space t_corpus_address e200-coremark4sim.verilog

# ------------------------------------------------------------------- end --

groups_end
