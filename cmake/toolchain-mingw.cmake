# What the two Windows toolchain files share: cross-compiling with
# MinGW-w64 for the target that QOR_MINGW_PREFIX names (i686-w64-mingw32 or
# x86_64-w64-mingw32). The "posix" flavour of the compiler is preferred: its
# C++ run time has std::thread and std::mutex, which the "win32" flavour of
# this compiler version lacks.
set(CMAKE_SYSTEM_NAME Windows)

find_program(QOR_MINGW_CXX NAMES ${QOR_MINGW_PREFIX}-g++-posix ${QOR_MINGW_PREFIX}-g++)
find_program(QOR_MINGW_CC NAMES ${QOR_MINGW_PREFIX}-gcc-posix ${QOR_MINGW_PREFIX}-gcc)
if(NOT QOR_MINGW_CXX OR NOT QOR_MINGW_CC)
  message(FATAL_ERROR "${QOR_MINGW_PREFIX}-g++ not found: apt-get install -y ${QOR_MINGW_PACKAGE}")
endif()
set(CMAKE_C_COMPILER ${QOR_MINGW_CC})
set(CMAKE_CXX_COMPILER ${QOR_MINGW_CXX})
set(CMAKE_RC_COMPILER ${QOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
