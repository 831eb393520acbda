# 32-bit Windows through Debian's MinGW-w64 (g++-mingw-w64-i686); programs
# built here run under Wine, so ctest runs the tests there.
#   cmake -S . -B build-win --toolchain cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(HEXTAB_MINGW_TRIPLE i686-w64-mingw32)

# Debian ships two variants. The posix one has the whole C++ thread library
# (GoogleTest uses it); its winpthread links statically like libgcc and
# libstdc++, so neither variant needs a DLL beside the program.
find_program(CMAKE_C_COMPILER NAMES ${HEXTAB_MINGW_TRIPLE}-gcc-posix ${HEXTAB_MINGW_TRIPLE}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${HEXTAB_MINGW_TRIPLE}-g++-posix ${HEXTAB_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${HEXTAB_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HEXTAB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc_s_dw2-1.dll, libstdc++-6.dll or libwinpthread-1.dll at run time,
# for every program of the build (the tool, the tests, try_run checks).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(HEXTAB_WINE NAMES wine DOC "Wine, to run the Windows programs of this build")
if(HEXTAB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HEXTAB_WINE})
endif()
