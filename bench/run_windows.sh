#!/usr/bin/env bash
# Measures the 32-bit Windows program under Wine against the Linux program,
# on this machine, in one command:
#
#   bash bench/run_windows.sh
#
# Builds the Linux program (build-bench) and the Windows program with its
# scan timing main (build-win-bench), writes the tables into a temporary
# folder, checks that both programs give the same bytes, and times them in
# alternating rounds beside Wine's own start (the Windows program on a tiny
# table). Then the scanning core of the 32-bit build under Wine, on every
# path the processor runs, and where the Windows program's time goes: samples
# of `perf` by where they fall (hextab's own code, Wine's DLLs, Wine's Unix
# side, the kernel) and the CPU time of the Wine server. Nothing here is a
# test: it prints numbers and whether each goal is met, and never fails on a
# goal.
#
# ROUNDS (default 15) and SCAN_REPETITIONS (default 10) set how many runs;
# WINEPREFIX, if set, names the Wine prefix to use (else one is made in
# build-win-bench, or build-win's is taken if there is one).
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scan_repetitions=${SCAN_REPETITIONS:-10}

need_package wine wine
need_package i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
[[ -f /usr/include/benchmark/benchmark.h ]] || need_package /nonexistent libbenchmark-dev

show_machine "$(wine --version); $(i686-w64-mingw32-g++-posix --version | head -1)"

echo "== build (Release: build-bench, and build-win-bench for the Windows program)"
build_bench hextab
cmake -S "$root" -B "$root/build-win-bench" --toolchain "$root/cmake/i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DHEXTAB_TESTS=OFF -DHEXTAB_BENCHMARKS=ON >/dev/null
cmake --build "$root/build-win-bench" --target hextab hextab_scan_timing -j "$jobs" >/dev/null
linux=$root/build-bench/hextab
windows=$root/build-win-bench/hextab.exe
scan_timing=$root/build-win-bench/bench/hextab_scan_timing.exe

if [[ -z ${WINEPREFIX:-} ]]; then
  WINEPREFIX=$root/build-win-bench/wine-prefix
  [[ -f $root/build-win/wine-prefix/system.reg ]] && WINEPREFIX=$root/build-win/wine-prefix
fi
export WINEPREFIX WINEDEBUG=-all
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "== creating the Wine prefix $WINEPREFIX"
  WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init
  wineserver --wait
fi
# One Wine server for the whole run, as on a desktop where it is already up:
# otherwise the first run of each round would pay for starting it. One that
# is already running is used, and left running.
started_server=false
wineserver -p 2>/dev/null && started_server=true
wine=$(command -v wine)

work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-bench-windows.XXXXXX")
trap '$started_server && wineserver -k; rm -rf "$work"' EXIT
echo "== tables in $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
python3 "$here/make_table.py" "$work/big_lf.txt" 1999999
python3 "$here/make_table.py" "$work/big_crlf.txt" 1999999 --line-end crlf
python3 "$here/make_table.py" "$work/tiny_lf.txt" 4 --pairs 8
for table in "$work"/*.txt; do
  printf '  %-14s %11d bytes\n' "$(basename "$table")" "$(stat -c %s "$table")"
done
big=$work/big_lf.txt

echo "== same bytes from both programs"
"$linux" "$big" "$work/out.linux"
"$wine" "$windows" "$big" "$work/out.windows"
"$wine" "$windows" "$work/big_crlf.txt" "$work/out.windows_crlf"
cmp "$work/out.linux" "$work/out.windows" && echo "  Windows = Linux ($(stat -c %s "$work/out.linux") bytes)"
cmp "$work/out.linux" "$work/out.windows_crlf" && echo "  Windows on the CR LF table = Linux on the LF table"

echo "== wall time, largest table, $rounds alternating rounds, each into a new file"
echo "   (outputs removed, tables read, sync, before each run)"
warm="cat $big $work/big_crlf.txt $work/tiny_lf.txt >/dev/null"
python3 "$here/alternate.py" --rounds "$rounds" --warmup 1 --json "$work/times.json" \
  --prepare "sh -c 'rm -f $work/out.*; $warm; sync'" --base linux \
  "linux=$linux $big $work/out.linux" \
  "linux_crlf=$linux $work/big_crlf.txt $work/out.linux_crlf" \
  "windows=$wine $windows $big $work/out.windows" \
  "windows_crlf=$wine $windows $work/big_crlf.txt $work/out.windows_crlf" \
  "wine_start=$wine $windows $work/tiny_lf.txt $work/out.tiny"
python3 - "$work/times.json" <<'GOAL'
import json, sys
t = {name: entry["median"] for name, entry in json.load(open(sys.argv[1])).items()}
start = t["wine_start"]
print(f"  Wine's start (the Windows program on the tiny table): {start * 1e3:.1f} ms")
for windows, linux in (("windows", "linux"), ("windows_crlf", "linux_crlf")):
    own = t[windows] - start
    ratio = own / t[linux]
    verdict = "met" if ratio <= 2 else "NOT MET"
    print(f"  {windows} less Wine's start: {own * 1e3:.1f} ms = {ratio:.2f}x {linux} "
          f"({t[linux] * 1e3:.1f} ms); goal at most 2x: {verdict}")
GOAL

echo "== scanning core of the 32-bit build under Wine ($scan_repetitions repetitions of each)"
"$wine" "$scan_timing" "$scan_repetitions" | tee "$work/scan.txt"
python3 - "$work/scan.txt" <<'GOAL'
import sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 5 and "/" in parts[0]:
        rows[parts[0]] = float(parts[1])
for table in ("table_lf", "table_crlf"):
    rate = rows.get(f"{table}/best")
    if rate is not None:
        verdict = "met" if rate >= 1.5 else "NOT MET"
        print(f"  {table} on the path the program takes: {rate:.2f} GB/s (best), "
              f"goal 1.5 GB/s: {verdict}")
GOAL

echo "== where the Windows program's time goes (largest table, into a new file)"
# The Wine server of a prefix runs in a folder named for the prefix's device
# and inode: that tells it from the servers of other prefixes.
server_folder=$(stat -c '%d %i' "$WINEPREFIX" | awk '{printf "server-%x-%x", $1, $2}')
server_ticks() {  # user + system clock ticks of this prefix's Wine server so far
  local pid
  for pid in $(pgrep -u "$(id -u)" -x 'wineserver(32|64)?'); do
    if [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == */"$server_folder" ]]; then
      awk '{print $14 + $15}' "/proc/$pid/stat"
      return
    fi
  done
  echo 0
}
tick=$(getconf CLK_TCK)
rm -f "$work/out.windows"
before=$(server_ticks)
/usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$wine" "$windows" "$big" "$work/out.windows"
after=$(server_ticks)
read -r wall user system <"$work/time.txt"
echo "  hextab.exe with Wine's start: ${wall} s wall, ${user} s user, ${system} s system"
echo "  Wine server: $(((after - before) * 1000 / tick)) ms of CPU during that run"
if perf record -q -o "$work/perf.data" -F 4999 -- "$wine" "$windows" "$big" "$work/out.windows" \
  >/dev/null 2>&1; then
  perf report -i "$work/perf.data" --no-children --sort dso --stdio 2>/dev/null |
    python3 -c '
import re, sys
own, windows_side, unix_side, kernel = ("hextab, its own code", "Wine, Windows side (ntdll.dll, kernel32, msvcrt)",
                                        "Wine, Unix side (ntdll.so, libc, loader, vdso)", "Linux kernel (file data, faults)")
shares = dict.fromkeys((own, windows_side, unix_side, kernel), 0.0)
for line in sys.stdin:
    m = re.match(r"\s*([\d.]+)%\s+(.*\S)", line)
    if not m:
        continue
    share, dso = float(m.group(1)), m.group(2)
    if dso.startswith("[kernel"):
        shares[kernel] += share
    elif dso.startswith("[JIT]"):
        shares[own] += share
    elif dso.endswith(".dll"):
        shares[windows_side] += share
    else:
        shares[unix_side] += share
for name, share in shares.items():
    print(f"  {share:5.1f} %  {name}")
'
  echo "  (perf samples of the process; its code shows as [JIT]: perf cannot read a PE file)"
else
  echo "  perf cannot record here (kernel.perf_event_paranoid?): no breakdown"
fi
