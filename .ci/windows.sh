#!/usr/bin/env bash
# The 32-bit Windows program: cross-builds it with MinGW-w64 into build-win,
# checks that it needs no MinGW DLL, and runs every test under Wine in a Wine
# prefix of its own (build-win/wine-prefix unless WINEPREFIX is set).
# Installs what is missing from Debian's archive; needs nothing else online.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-win

# nlohmann-json3-dev: header-only, the language server's JSON on both builds;
# libtomlplusplus-dev, the same for hextab-check's configuration file.
packages=(cmake make file googletest locales g++-mingw-w64-i686 g++-mingw-w64-i686-posix
          binutils-mingw-w64-i686 wine wine32:i386 nlohmann-json3-dev libtomlplusplus-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A GBK locale, so that Wine runs with code page 936 where a test asks for it.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.gbk'; then
  localedef -i zh_CN -f GBK zh_CN.GBK
fi

# HEXTAB_REQUIRE_CORPUS=ON in the environment (as .ci/run sets it): the
# corpus tests must run, not skip; the configure reads it from there.
cmake --preset windows
# As many jobs as the processors, unless CMAKE_BUILD_PARALLEL_LEVEL (and
# below CTEST_PARALLEL_LEVEL) says how many: the machine's share.
cmake --build --preset windows -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

for program in $build/hextab.exe $build/hextab-check.exe $build/hextab-dump.exe $build/hextab-lsp.exe; do
  described=$(file -b "$program")
  echo "$program: $described"
  case $described in
    "PE32 executable (console) Intel 80386"*) ;;
    *) echo "error: $program is not a 32-bit Windows console program" >&2; exit 1 ;;
  esac
  imports=$(i686-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "$program imports:" $imports
  if grep -qiE 'libgcc|libstdc|pthread' <<<"$imports"; then
    echo "error: $program needs MinGW runtime DLLs beside it" >&2
    exit 1
  fi
done

export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine-prefix}
export WINEDEBUG=-all
# Wine's first start builds the prefix, which takes a while: once, here,
# without offering to download Mono or Gecko, rather than inside a test.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX"
  WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init
  wineserver --wait
fi

status=0
ctest --preset windows --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" || status=$?
# The Wine server of this prefix ends by itself once its programs have ended.
wineserver --wait || true
exit $status
