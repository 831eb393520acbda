#!/usr/bin/env bash
# hextab-lsp under Neovim 0.7's own client, headless (hextab_lsp_test.lua):
#   run_neovim_test.sh HEXTAB_LSP HEXTAB_CHECK
# Without nvim the test is skipped (status 77), or fails when
# HEXTAB_REQUIRE_EDITOR_CLIENTS=1 asks for it, as CI does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../editor_client.sh
source "$here/../editor_client.sh" || exit 2
command -v nvim >/dev/null || missing "no nvim (Debian's neovim package: apt-get install neovim)"
version=$(nvim --version | sed -n '1s/^NVIM v\([0-9]*\.[0-9]*\).*/\1/p')
case "$version" in
  0.[0-6] | "") missing "nvim ${version:-of no known version} is older than 0.7" ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Headless, with no configuration, no shada file and no swap files; a hung
# client or server ends with the timeout.
status=0
HEXTAB_LSP=$1 HEXTAB_CHECK=$2 HEXTAB_WORK=$work timeout 120 \
  nvim --headless -u NONE -i NONE -n -c "luafile $here/hextab_lsp_test.lua" </dev/null || status=$?
[ "$status" -ne 124 ] || echo "FAIL: nvim did not finish within 120 s" >&2
exit "$status"
