" Vim compiler file
" Compiler:	hextab-check, what tables of hex byte pairs lose to hextab
"
" :compiler hextab-check, then :make % (or :make tables/*.hex): each finding
" in the quickfix list, warnings typed W and notes N. hextab-check's columns
" count bytes from 1, as %c takes them (a tab is one, a UTF-8 character as
" many as its bytes; on the first line from after a byte order mark, which
" Vim keeps out of the buffer too).

if exists("current_compiler")
  finish
endif
let current_compiler = "hextab-check"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=hextab-check

" The findings; after each table its summary ("t.hex: 4 bytes, ...") and,
" past the cap, how many findings were left out, which are no findings; a
" line of hextab-check's own (a table that cannot be read) as it is.
CompilerSet errorformat=
      \%W%f:%l:%c:\ warning:\ %m,
      \%N%f:%l:%c:\ note:\ %m,
      \%-G%f:\ %\\d%\\+\ byte%.%#,
      \%-G%f:\ %\\d%\\+\ more\ finding%.%#,
      \%+Ghextab-check:\ %m

let &cpo = s:cpo_save
unlet s:cpo_save
