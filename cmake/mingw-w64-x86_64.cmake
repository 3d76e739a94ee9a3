# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix), run under Wine for the tests:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model gives std::thread, std::mutex and
# std::condition_variable; everything is linked statically, so an
# executable imports only the DLLs of Windows itself. A program whose entry
# is wWinMain or wmain links with -municode (target_link_options).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DVOJSTOPA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DVOJSTOPA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DVOJSTOPA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DVOJSTOPA_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DVOJSTOPA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Executables built here run under Wine, with a watchdog and a Wine prefix
# inside the build folder (tests/win32/wine-run.sh).
get_filename_component(DVOJSTOPA_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DVOJSTOPA_WINE_RUN})
