# The splitter's data path: the filter's own step (input allocator, parser,
# zero-copy output samples) fed as the pull reader feeds it, with short
# buffers, flushes and restart jumps, on one thread, checked against the
# parser over a flat copy of the stream. splitter_fuzz_corpus writes the
# seeds of its corpus.
if(TARGET qor_splitter)
  qor_fuzz_target(splitter_data_path_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/splitter_data_path_fuzz.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/splitter_fuzz_data_path.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/splitter_fuzz_holder.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/splitter_fuzz_output_sink.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/splitter_fuzz_pin_factory.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/splitter_fuzz_reference_pins.cpp
    LIBS qor_splitter qor_parser qor_test_support
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/splitter
    SECONDS 20)

  add_executable(splitter_fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/splitter_fuzz_corpus.cpp)
  qor_warnings(splitter_fuzz_corpus)
  target_link_libraries(splitter_fuzz_corpus PRIVATE qor_test_support)
endif()
