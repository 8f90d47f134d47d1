find_package(Threads REQUIRED)

find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(FATAL_ERROR
    "GoogleTest not found: install the Debian packages googletest and libgtest-dev "
    "(apt-get install -y googletest libgtest-dev libgmock-dev)")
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
