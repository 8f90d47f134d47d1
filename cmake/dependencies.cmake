find_package(Threads REQUIRED)

# The program and the module need nothing but the compiler; the tests,
# benchmarks and fuzz targets need GoogleTest. Without it only the former
# are built (make demo), unless the tests are required (make test).
option(QOR_REQUIRE_TESTS "Fail when GoogleTest is missing instead of building without the tests" OFF)
find_package(GTest QUIET)
set(QOR_HAVE_TESTS ${GTest_FOUND})
if(NOT GTest_FOUND)
  if(QOR_REQUIRE_TESTS)
    message(FATAL_ERROR
      "GoogleTest not found: install the Debian packages googletest and libgtest-dev "
      "(apt-get install -y googletest libgtest-dev libgmock-dev)")
  endif()
  message(STATUS
    "GoogleTest not found: building the program and the module only, without tests, benchmarks "
    "or fuzz targets (apt-get install -y googletest libgtest-dev libgmock-dev)")
endif()

find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  message(STATUS
    "Google Benchmark not found: benchmarks are skipped "
    "(apt-get install -y libbenchmark-dev)")
endif()

# Test helper: qor_test(<name> SOURCES ... LIBS ...) builds one GoogleTest
# binary and registers its cases with ctest.
function(qor_test name)
  cmake_parse_arguments(QT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  qor_warnings(${name})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
