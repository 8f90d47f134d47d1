# Cross-compiles the module and its Windows tests for 64-bit (x64) Windows
# with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QOR_MINGW_PREFIX x86_64-w64-mingw32)
set(QOR_MINGW_PACKAGE g++-mingw-w64-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
