#!/usr/bin/env python3
"""Writes a table of upper-case hex pairs for the benchmarks.

    make_table.py OUTPUT LINES [--pairs N] [--line-end lf|crlf|cr] [--seed S]

Every line holds N pairs ("0A 1B ... FF") and ends with the chosen line end;
the bytes come from a seeded generator, so the same arguments always give the
same file. Built column by column with stepped slices, so even the largest
table (1,999,999 lines, about 192 MB) takes a second or two.
"""

import argparse
import random
import sys

LINE_ENDS = {"lf": b"\n", "crlf": b"\r\n", "cr": b"\r"}
DIGITS = b"0123456789ABCDEF"
HIGH_DIGIT = bytes(DIGITS[b >> 4] for b in range(256))
LOW_DIGIT = bytes(DIGITS[b & 15] for b in range(256))


def make_table(lines: int, pairs: int, line_end: bytes, seed: int) -> bytes:
    data = random.Random(seed).randbytes(lines * pairs)
    line_length = 3 * pairs - 1 + len(line_end)
    table = bytearray(b" " * (lines * line_length))
    for column in range(pairs):
        values = data[column::pairs]
        table[3 * column::line_length] = values.translate(HIGH_DIGIT)
        table[3 * column + 1::line_length] = values.translate(LOW_DIGIT)
    for k, end_byte in enumerate(line_end):
        table[3 * pairs - 1 + k::line_length] = bytes([end_byte]) * lines
    return bytes(table)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("lines", type=int)
    parser.add_argument("--pairs", type=int, default=32)
    parser.add_argument("--line-end", choices=sorted(LINE_ENDS), default="lf")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.lines < 0 or args.pairs < 1:
        parser.error("need LINES >= 0 and --pairs >= 1")
    with open(args.output, "wb") as output:
        output.write(make_table(args.lines, args.pairs, LINE_ENDS[args.line_end], args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
