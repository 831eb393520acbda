#!/usr/bin/env bash
# compiler/hextab-check.vim under the editors it is for: Neovim (nvim) and,
# when it is installed, Vim. :compiler hextab-check, then :make on a table
# whose findings come after a byte order mark, a CR LF line end, a tab and
# a UTF-8 character: the quickfix list holds each finding, typed W or N, at
# the line and byte column whose text the finding names, and no summary.
# Then where `cmake --install` puts the file, each editor finds it with no
# setting of its own (Neovim through XDG_DATA_DIRS, Vim under $VIM).
#
#   run_compiler_tests.sh REPOSITORY HEXTAB_CHECK CMAKE BUILD_DIR
#
# Exits 77 (skipped) without nvim, unless HEXTAB_REQUIRE_NVIM=1.
set -u
if [ $# -ne 4 ]; then
  echo "usage: $0 REPOSITORY HEXTAB_CHECK CMAKE BUILD_DIR" >&2
  exit 2
fi
repository=$(cd "$1" && pwd)
check_dir=$(cd "$(dirname "$2")" && pwd)
cmake=$3
build=$(cd "$4" && pwd)
if ! command -v nvim >/dev/null; then
  echo "no nvim (Debian's neovim)"
  [ "${HEXTAB_REQUIRE_NVIM:-0}" = 1 ] && exit 1
  exit 77
fi
editors=(nvim)
command -v vim >/dev/null && editors+=(vim)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
export PATH=$check_dir:$PATH
failed=0
fail() {
  echo "FAIL  $*"
  failed=1
}

# The quickfix list, an entry a line: type|valid|line|column (a screen
# column, not a byte one, marked v)|the two bytes of the buffer at that
# byte column|text.
cat >probe.vim <<'VIM'
execute 'edit' g:table
compiler hextab-check
silent make! %
let s:lines = []
for s:e in getqflist()
  let s:at = s:e.bufnr > 0 && s:e.lnum > 0
        \ ? strpart(getbufline(s:e.bufnr, s:e.lnum)[0], s:e.col - 1, 2) : ''
  call add(s:lines, join([s:e.type, s:e.valid, s:e.lnum, s:e.col . (s:e.vcol ? 'v' : ''), s:at,
        \ s:e.text], '|'))
endfor
call writefile(s:lines, 'qf.txt')
qa!
VIM

# quickfix EDITOR TABLE [RTP] : the list, into qf.txt.
quickfix() {
  local editor=$1 table=$2 rtp=${3:-}
  rm -f qf.txt
  local setting=()
  [ -n "$rtp" ] && setting=(--cmd "set rtp^=$rtp")
  case $editor in
    nvim) nvim --headless -u NONE -i NONE "${setting[@]}" --cmd "let g:table='$table'" -S probe.vim ;;
    vim) vim -u NONE -i NONE -N -es "${setting[@]}" --cmd "let g:table='$table'" -S probe.vim ;;
  esac >/dev/null 2>&1 </dev/null
  [ -f qf.txt ] || : >qf.txt
}

printf '\xEF\xBB\xBFAB\tCD 0c\r\n\xC3\xA9 AB 0d\r\nAB CD' >t.hex
printf 'AB CD\n' >clean.hex
lower='lower case is not a digit'
expected=$(cat <<TEXT
N|1|1|1|AB|the table begins with a UTF-8 byte order mark: hextab gives the same bytes as without it, and the columns of this line count from after it [utf-8-bom]
W|1|1|1|AB|'AB\tCD' gives only CD: a tab is not a separator [tab]
W|1|1|7|0c|'0c' gives no byte: $lower [lower-case]
W|1|2|1|$(printf '\xC3\xA9')|'\xC3\xA9' gives no byte: a byte above 0x7F is not a separator [non-ascii]
W|1|2|7|0d|'0d' gives no byte: $lower (no fix: the line holds '\xC3\xA9', which is not a hex word) [lower-case]
N|1|3|6||the last line has no line feed: hextab still gives its last byte, CD, but tools that need a line end after every pair drop it [no-final-line-feed]
TEXT
)
for editor in "${editors[@]}"; do
  quickfix "$editor" t.hex "$repository"
  [ "$(cat qf.txt)" = "$expected" ] || fail "$editor: the findings of t.hex:
$(cat qf.txt)"
  quickfix "$editor" clean.hex "$repository"
  [ ! -s qf.txt ] || fail "$editor: a clean table's summary is in the list: $(cat qf.txt)"
  # A table that cannot be read: hextab-check's line, as it is, untyped and
  # at no place.
  quickfix "$editor" missing.hex "$repository"
  [[ $(cat qf.txt) =~ ^\|[01]\|0\|0\|\|"hextab-check: missing.hex: No such file or directory"$ ]] ||
    fail "$editor: a missing table: $(cat qf.txt)"
  echo "ok    $editor"
done

# Installed, found: by Neovim in DATADIR/nvim/site (on its runtimepath
# through XDG_DATA_DIRS, as /usr/share is), by Vim in $VIM/vimfiles (Debian's
# /usr/share/vim/vimfiles).
"$cmake" --install "$build" --prefix "$work/prefix" >install.log 2>&1 || fail "cmake --install: $(tail -n 3 install.log)"
for file in share/nvim/site/compiler/hextab-check.vim share/vim/vimfiles/compiler/hextab-check.vim; do
  cmp -s "$work/prefix/$file" "$repository/compiler/hextab-check.vim" || fail "not installed: $file"
done
XDG_DATA_DIRS=$work/prefix/share quickfix nvim t.hex
[ "$(cat qf.txt)" = "$expected" ] || fail "nvim does not find the installed file: $(head -c 300 qf.txt)"
if command -v vim >/dev/null; then
  runtime=$(vim -u NONE -i NONE -N -es -c 'put =$VIMRUNTIME' -c 'w! /dev/stdout' -c 'q!' 2>/dev/null | tail -n 1)
  VIM=$work/prefix/share/vim VIMRUNTIME=$runtime quickfix vim t.hex
  [ "$(cat qf.txt)" = "$expected" ] || fail "vim does not find the installed file: $(head -c 300 qf.txt)"
fi
[ "$failed" = 0 ] && echo "ok    installed"
exit "$failed"
