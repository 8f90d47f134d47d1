# The IFO reader over an image in memory: the same steps as a load from a
# file, plus the chain decoder driven straight from bytes.
qor_fuzz_target(ifo_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ifo_fuzz.cpp
  LIBS qor_ifo
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/ifo
  SECONDS 20)
