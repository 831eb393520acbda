#!/usr/bin/env bash
# The layers of src/ point one way: programs use system and table, system
# uses table, and table uses neither, nor the operating system, and never
# prints or opens a file. Fails naming each include or call that breaks this.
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

refuse table '#include "(system|programs)/' "table includes a higher layer"
refuse table '#include <(unistd|fcntl|windows|io|direct|signal)\.h>|#include <sys/' \
  "table includes an operating-system header"
refuse table '\b(std::)?(printf|fprintf|puts|fputs|fwrite|fopen|perror)\s*\(|std::cout|std::cerr|\bstdout\b|\bstderr\b' \
  "table prints or opens a file"
refuse system '#include "programs/' "system includes a program"

[ $status -eq 0 ] && echo "ok: table, system and programs keep their layers"
exit $status
