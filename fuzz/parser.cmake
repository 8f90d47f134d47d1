# The program-stream parser over untrusted bytes: the probe and its
# detectors, ParseBuffer cut at fuzzed points (checked against one call over
# everything), and the time-stamp search. parser_fuzz_corpus rewrites the
# seed corpus from the stream builder.
foreach(target parser_probe_fuzz parser_parse_fuzz parser_timestamp_fuzz)
  qor_fuzz_target(${target}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp
    LIBS qor_parser qor_test_support
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/parser
    SECONDS 20)
endforeach()

add_executable(parser_fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/parser_fuzz_corpus.cpp)
qor_warnings(parser_fuzz_corpus)
target_link_libraries(parser_fuzz_corpus PRIVATE qor_test_support)
