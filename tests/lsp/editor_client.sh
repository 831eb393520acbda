# shellcheck shell=bash
# What the tests of hextab-lsp under an editor's own client share
# (neovim/run_neovim_test.sh, node/run_node_test.sh). Sourced, not run, by
# a script whose arguments are HEXTAB_LSP HEXTAB_CHECK:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../editor_client.sh" || exit 2
#
# It checks that there are two arguments (else the usage, status 2).

[ $# -eq 2 ] || { echo "usage: $(basename "$0") HEXTAB_LSP HEXTAB_CHECK" >&2; exit 2; }

# missing WHY : the client, or what it needs, is not on this machine: the
# test is skipped (status 77), or fails (status 1) when
# HEXTAB_REQUIRE_EDITOR_CLIENTS=1 asks for it, as CI does.
missing() {
  if [ "${HEXTAB_REQUIRE_EDITOR_CLIENTS:-0}" = 1 ]; then
    echo "FAIL: $1, and HEXTAB_REQUIRE_EDITOR_CLIENTS asks for it" >&2
    exit 1
  fi
  echo "skipped: $1" >&2
  exit 77
}
