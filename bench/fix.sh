#!/usr/bin/env bash
# Measures hextab-check --fix against its goals, in one command:
#
#   bash bench/fix.sh
#
# Builds the Release benchmark tree (build-bench), writes the largest table
# (1,999,999 lines of 32 pairs) all in lower case into a temporary folder,
# checks that --fix gives the upper-case table and that --diff applied by
# patch gives the same, then times --fix on a fresh copy of the lower-case
# table and --diff of it into a file, beside `tr a-f A-F` writing the same
# into a new file, in alternating rounds, and the plain check of a clean
# table beside hextab's conversion, and measures peak resident memory.
# Goals: --fix takes at most 1.5x tr's time, --diff at most 3x, each with a
# peak under 16 MiB; the check of the lower-case table (39 million findings,
# 100 shown), plain and under -q, at most 1.5x --fix's time on it. It prints
# numbers and whether each goal is met, and never fails on a goal.
#
# ROUNDS (default 15) sets how many runs. BASELINE_CHECK, the path of
# another build of hextab-check (main's, say), times that one too, in the
# same rounds, on the clean and the lower-case table.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [[ ! -x /usr/bin/time ]]; then need_package /usr/bin/time time; fi
need_package patch patch

show_machine "$(g++ --version | head -1)"

echo "== build (Release, build-bench)"
build_bench hextab hextab-check
hextab=$root/build-bench/hextab
check=$root/build-bench/hextab-check

work=$(mktemp -d "${TMPDIR:-/tmp}/hextab-fix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/make_table.py" "$work/upper.txt" 1999999
tr A-F a-f <"$work/upper.txt" >"$work/lower.txt"
printf '  %-10s %11d bytes\n' lower.txt "$(stat -c %s "$work/lower.txt")"

echo "== --fix gives the upper-case table, and so does --diff through patch"
cp "$work/lower.txt" "$work/fixed.txt"
"$check" -q --fix "$work/fixed.txt" && cmp -s "$work/fixed.txt" "$work/upper.txt" &&
  echo "  --fix: the upper-case table" || echo "  --fix: DIFFERS"
cp "$work/lower.txt" "$work/patched.txt"
(cd "$work" && "$check" --diff patched.txt >fixes.diff || true)
(cd "$work" && patch -s -p1 <fixes.diff) && cmp -s "$work/patched.txt" "$work/upper.txt" &&
  echo "  --diff through patch -p1: the upper-case table" || echo "  --diff: DIFFERS"
rm -f "$work/fixes.diff" "$work/patched.txt" "$work/fixed.txt"

echo "== the check of the lower-case table counts every finding"
{ "$check" "$work/lower.txt" || true; } | tail -n 2 | sed 's/^/  /'

# (hextab-check exits with 1 on a table with warnings: the runs of the
# lower-case table's check go through sh, which checks that status.)
baseline=()
if [[ -n ${BASELINE_CHECK:-} ]]; then
  baseline=("check_baseline=$BASELINE_CHECK $work/upper.txt"
    "lower_baseline=sh -c '$BASELINE_CHECK $work/lower.txt >$work/out.lower; test \$? = 1'")
fi
echo "== wall time, $rounds alternating rounds (the table copied afresh, outputs removed, sync, before each run)"
python3 "$here/alternate.py" --rounds "$rounds" --warmup 1 --json "$work/times.json" \
  --prepare "sh -c 'rm -f $work/out.*; cp $work/lower.txt $work/fix.txt; sync'" --base tr \
  "tr=sh -c 'tr a-f A-F <$work/lower.txt >$work/out.tr'" \
  "fix=$check --fix $work/fix.txt" \
  "diff=sh -c 'cd $work && $check --diff lower.txt >out.diff; test \$? = 1'" \
  "lower=sh -c '$check $work/lower.txt >$work/out.lower; test \$? = 1'" \
  "lower_quiet=sh -c '$check -q $work/lower.txt >$work/out.lower; test \$? = 1'" \
  "hextab=$hextab $work/upper.txt $work/out.hextab" \
  "check=$check $work/upper.txt" \
  ${baseline[@]+"${baseline[@]}"}
python3 - "$work/times.json" "$here" <<'RATIOS'
import json, sys
sys.path.insert(0, sys.argv[2])
from alternate import round_ratio
times = {name: run["seconds"] for name, run in json.load(open(sys.argv[1])).items()}
ratio = round_ratio(times, "fix", "tr")
print(f"goal: --fix on the lower-case table in at most 1.5x tr a-f A-F into a new file: "
      f"{ratio:.2f}x, {'met' if ratio <= 1.5 else 'NOT MET'}")
ratio = round_ratio(times, "diff", "tr")
print(f"goal: --diff of the lower-case table in at most 3x tr a-f A-F into a new file: "
      f"{ratio:.2f}x, {'met' if ratio <= 3 else 'NOT MET'}")
for name, what in (("lower", "the check"), ("lower_quiet", "the check under -q")):
    ratio = round_ratio(times, name, "fix")
    print(f"goal: {what} of the lower-case table in at most 1.5x --fix's time on it: "
          f"{ratio:.2f}x, {'met' if ratio <= 1.5 else 'NOT MET'}")
check = round_ratio(times, "check", "hextab")
print(f"the plain check of the clean table: {check:.2f}x hextab's conversion")
if "check_baseline" in times:
    print(f"beside BASELINE_CHECK in the same rounds: the clean table's check "
          f"{round_ratio(times, 'check', 'check_baseline'):.2f}x its time, the lower-case "
          f"table's {round_ratio(times, 'lower', 'lower_baseline'):.2f}x")
RATIOS

echo "== peak resident memory (/usr/bin/time -v, maximum resident set size)"
peak_kib() { { /usr/bin/time -v "$@" 2>&1 >/dev/null || true; } | awk -F': ' '/Maximum resident set size/ {print $2}'; }
cp "$work/lower.txt" "$work/fix.txt"
kib=$(peak_kib "$check" --fix "$work/fix.txt")
verdict=$([[ $kib -lt 16384 ]] && echo "under 16 MiB: met" || echo "16 MiB or more: NOT MET")
printf '  hextab-check --fix  lower.txt %8d KiB  (%s)\n' "$kib" "$verdict"
kib=$(peak_kib "$check" --fix "$work/upper.txt")
printf '  hextab-check --fix  upper.txt %8d KiB  (nothing to fix)\n' "$kib"
kib=$(peak_kib "$check" -q "$work/lower.txt")
printf '  hextab-check -q     lower.txt %8d KiB\n' "$kib"
if [[ -n ${BASELINE_CHECK:-} ]]; then
  kib=$(peak_kib "$BASELINE_CHECK" -q "$work/lower.txt")
  printf '  BASELINE_CHECK -q   lower.txt %8d KiB\n' "$kib"
fi
kib=$(cd "$work" && peak_kib sh -c "exec '$check' --diff lower.txt >out.diff")
verdict=$([[ $kib -lt 16384 ]] && echo "under 16 MiB: met" || echo "16 MiB or more: NOT MET")
printf '  hextab-check --diff lower.txt %8d KiB  (%s)\n' "$kib" "$verdict"
