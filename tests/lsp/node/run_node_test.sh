#!/usr/bin/env bash
# hextab-lsp under a client that behaves as VS Code's (hextab_lsp.test.js):
#   run_node_test.sh HEXTAB_LSP HEXTAB_CHECK
# It needs node and the modules of package.json in node_modules beside it
# (npm ci --prefix tests/lsp/node, as .ci/run does). Without them the test
# is skipped (status 77), or fails when HEXTAB_REQUIRE_EDITOR_CLIENTS=1 asks
# for it, as CI does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../editor_client.sh
source "$here/../editor_client.sh" || exit 2
command -v node >/dev/null || missing "no node (Debian's nodejs package)"
major=$(node -p 'process.versions.node.split(".")[0]')
[ "$major" -ge 18 ] || missing "node $major has no node --test (18 or later has)"
(cd "$here" && node -e 'require.resolve("vscode-jsonrpc/node"); require.resolve("vscode-languageserver-textdocument")' \
  2>/dev/null) || missing "no vscode-jsonrpc or vscode-languageserver-textdocument in $here/node_modules (npm ci --prefix $here)"

cd "$here"
HEXTAB_LSP=$1 HEXTAB_CHECK=$2 timeout 120 node --test hextab_lsp.test.js
