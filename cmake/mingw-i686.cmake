# Cross build for 32-bit Windows with Debian's mingw-w64 (i686), using the
# -posix compilers: the -win32 variants have no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PELLORIN_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PELLORIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLORIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLORIN_MINGW_PREFIX}-windres)
set(CMAKE_AR ${PELLORIN_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PELLORIN_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the mingw sysroot only; programs (cmake,
# ninja, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PELLORIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test executables under Wine, in a prefix private to the
# build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix=${CMAKE_BINARY_DIR}/wineprefix)
