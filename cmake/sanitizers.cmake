if(QOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(QOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
elseif(NOT QOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QOR_SANITIZE must be empty, address or thread")
endif()

# Coverage-guided fuzzing with libFuzzer (clang only): every library is
# instrumented for coverage, so the fuzzer sees into the code it drives; the
# fuzz targets themselves link libFuzzer's main (fuzz/CMakeLists.txt).
option(QOR_LIBFUZZER "Build fuzz targets with libFuzzer (clang only)" OFF)
if(QOR_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
