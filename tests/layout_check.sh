#!/usr/bin/env bash
# The rooms of src/ point one way, and table uses neither the operating
# system nor a printer: fails naming each include or call that breaks this.
#
# The rooms, lowest first: an include goes to the includer's own room or to
# a lower one, never to a higher one nor sideways (fix and dump know nothing
# of each other). A folder of src/table/ that is not listed has no place yet
# and fails too: a new room is placed here.
#   table (the top of src/table: what every room shares)
#   read  threads  check  fix dump  system  programs/config
#   programs/report programs/lsp programs/dump  programs/check  programs
# (programs/config, the configuration file that hextab-check reads, is
# below the programs' other rooms: they take its settings, and it takes
# nothing of theirs. The report formats are below hextab-check's modes,
# which write them; the mains at the top of programs/ dispatch to all.)
# And no unit (a .cpp with its header, or a header alone) includes another
# that includes it back, directly or round a circle.
set -uo pipefail
src=${1:?usage: layout_check.sh SRC_FOLDER}
status=0

refuse() {  # refuse FOLDER PATTERN WHY
  local hits
  hits=$(grep -rnE "$2" "$src/$1" --include='*.cpp' --include='*.hpp')
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits" | sed "s|^|layout: $3: |" >&2
    status=1
  fi
}

refuse table '#include <(unistd|fcntl|windows|io|direct|signal)\.h>|#include <sys/' \
  "table includes an operating-system header"
refuse table '\b(std::)?(printf|fprintf|puts|fputs|fwrite|fopen|perror)\s*\(|std::cout|std::cerr|\bstdout\b|\bstderr\b' \
  "table prints or opens a file"

# Every file of src/, a line each, then every include of one by another,
# as "FILE LINE INCLUDED": paths from src/.
edges=$(cd "$src" && find . -name '*.cpp' -o -name '*.hpp' | sed 's|^\./||' | sort &&
  grep -rnE '^#include "[^"]+"' --include='*.cpp' --include='*.hpp' . |
  sed -E 's|^\./||; s|^([^:]+):([0-9]+):#include "([^"]+)".*|\1 \2 \3|' |
  while read -r file line included; do
    [ -f "$included" ] && printf '%s %s %s\n' "$file" "$line" "$included"
  done)

if ! printf '%s\n' "$edges" | awk '
  function room(path, parts, n) {
    n = split(path, parts, "/")
    if (parts[1] == "programs" && n > 2) return "programs/" parts[2]
    if (parts[1] != "table") return parts[1]
    return n == 2 ? "table" : parts[2]
  }
  function unit(path) { sub(/\.(cpp|hpp)$/, "", path); return path }
  BEGIN {
    split("table read threads check fix dump system programs/config " \
          "programs/report programs/lsp programs/dump programs/check programs", order, " ")
    split("0 1 2 3 4 4 5 6 7 7 7 8 9", ranks, " ")
    for (i in order) rank[order[i]] = ranks[i]
    failed = 0
  }
  NF == 1 && !(room($1) in rank) {
    if (!(room($1) in unplaced)) {
      print "layout: a room with no place in the order: " room($1) " (" $1 ")" > "/dev/stderr"
    }
    unplaced[room($1)] = failed = 1
  }
  NF == 3 {
    from = room($1); to = room($3)
    if ((from in rank) && (to in rank) && from != to && rank[to] >= rank[from]) {
      printf "layout: %s includes %s, a room that is not below it: %s:%s: %s\n",
             from, to, $1, $2, $3 > "/dev/stderr"
      failed = 1
    }
    a = unit($1); b = unit($3)
    if (a != b && !((a, b) in edge)) {
      edge[a, b] = 1
      next_of[a] = next_of[a] " " b
      units[a] = units[b] = 1
    }
  }
  # The shortest way from `start` back to itself, as "a -> b -> a", or "".
  function circle_through(start,   queue, head, tail, seen, parent, at, n, nexts, i, b, way) {
    head = tail = 0
    queue[tail++] = start
    while (head < tail) {
      at = queue[head++]
      n = split(next_of[at], nexts, " ")
      for (i = 1; i <= n; ++i) {
        b = nexts[i]
        if (b == start) {
          way = start
          for (; at != start; at = parent[at]) way = at " -> " way
          return start " -> " way
        }
        if (!(b in seen)) {
          seen[b] = 1
          parent[b] = at
          queue[tail++] = b
        }
      }
    }
    return ""
  }
  END {
    for (u in units) {
      if (u in on_circle) continue
      way = circle_through(u)
      if (way == "") continue
      # Told from its least unit, so that the same circle reads the same.
      n = split(way, members, " -> ") - 1
      least = 1
      for (i = 2; i <= n; ++i) if (members[i] < members[least]) least = i
      way = members[least]
      for (i = 1; i <= n; ++i) {
        way = way " -> " members[(least + i - 1) % n + 1]
        on_circle[members[i]] = 1
      }
      print "layout: units include each other round a circle: " way > "/dev/stderr"
      failed = 1
    }
    exit failed
  }'; then
  status=1
fi

[ $status -eq 0 ] && echo "ok: the rooms of src/ include one way, with no circle, and table stays silent"
exit $status
