# The Windows build: 32-bit (x86) or 64-bit (x64), MinGW-w64, run under
# Wine. Included by the top-level CMakeLists.txt when the toolchain file
# targets Windows (cmake/toolchain-mingw32.cmake or toolchain-mingw64.cmake).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QOR_WINDOWS_BITS 32)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QOR_WINDOWS_BITS 64)
else()
  message(FATAL_ERROR "A Windows build for ${CMAKE_SIZEOF_VOID_P}-byte pointers is not one we make: "
                      "use cmake/toolchain-mingw32.cmake or cmake/toolchain-mingw64.cmake")
endif()

find_package(Threads REQUIRED)

# Module resources (version information, dialogs, strings) go through windres.
enable_language(RC)

# What the base classes and the product call of Windows itself.
set(QOR_WINDOWS_SYSTEM_LIBS strmiids ole32 oleaut32 uuid user32 gdi32 advapi32)

# Modules and test programs carry their C and C++ run time with them, so that
# a machine (or a Wine prefix) needs nothing but the system's own DLLs.
set(QOR_WINDOWS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# GoogleTest, built from the sources Debian's googletest package installs.
set(QOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${QOR_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found at ${QOR_GTEST_SOURCE_DIR}: "
                      "apt-get install -y googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QOR_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Wine runs every test in a prefix of its own under the build folder, with
# the loader of the build's bitness (the runner finds it).
set(QOR_WINE_RUNNER ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh)
set(QOR_WINE_PREFIXES ${CMAKE_BINARY_DIR}/wine)

# qor_add_module(<target> SOURCES ... LIBS ...): an in-process server module
# <target>.ax whose exports are exactly the four Dll* entry points, with the
# ordinals of module_exports.def, and nothing else.
set(QOR_MODULE_EXPORTS_DEF ${CMAKE_CURRENT_LIST_DIR}/module_exports.def)
set(QOR_MODULE_EXPORTS_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_module_exports_pe.cmake)
find_program(QOR_OBJDUMP NAMES ${CMAKE_OBJDUMP} ${QOR_MINGW_PREFIX}-objdump)

function(qor_add_module target)
  cmake_parse_arguments(QM "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${QM_SOURCES} ${QOR_MODULE_EXPORTS_DEF})
  qor_warnings(${target})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".ax")
  target_link_libraries(${target} PRIVATE ${QM_LIBS})
  # The .def file names the exports; --enable-stdcall-fixup lets its plain
  # names stand for the __stdcall functions (_DllCanUnloadNow@0 ...).
  target_link_options(${target} PRIVATE ${QOR_WINDOWS_STATIC_RUNTIME} -Wl,--enable-stdcall-fixup)
  if(QOR_OBJDUMP)
    add_test(NAME ${target}_exports
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QOR_OBJDUMP} -DMODULE=$<TARGET_FILE:${target}>
                     -P ${QOR_MODULE_EXPORTS_CHECK})
  endif()
endfunction()

# qor_windows_test(<name> SOURCES ... LIBS ... [ARGS ...]): a GoogleTest
# program run under Wine as one ctest test, in a fresh prefix of its own.
# Its main() comes from the LIBS (tests/windows/test_environment.cpp).
function(qor_windows_test name)
  cmake_parse_arguments(QT "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  qor_warnings(${name})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} gtest)
  target_link_options(${name} PRIVATE ${QOR_WINDOWS_STATIC_RUNTIME})
  add_test(NAME ${name}
           COMMAND ${QOR_WINE_RUNNER} ${QOR_WINDOWS_BITS} ${QOR_WINE_PREFIXES}/${name} $<TARGET_FILE:${name}>
                   ${QT_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS "windows;windows${QOR_WINDOWS_BITS}")
endfunction()
