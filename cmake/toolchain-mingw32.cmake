# Cross-compiles the module and its Windows tests for 32-bit (x86) Windows
# with MinGW-w64 (Debian: g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QOR_MINGW_PREFIX i686-w64-mingw32)
set(QOR_MINGW_PACKAGE g++-mingw-w64-i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
