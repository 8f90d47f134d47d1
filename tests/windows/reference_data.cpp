/*
 * Looks up expected results in the reference text files, scanning them afresh on every call.
 */
#include "tests/windows/reference_data.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/windows/stream_summary.h"
#include "tests/windows/test_environment.h"

std::vector<std::string> LinuxReference(const char* scenario) {
  return ReadReference(SourceFileHere("tests/windows/reference/outputs.txt"), scenario);
}

LONG ReferenceSampleCount(const std::string& line) {
  const size_t at = line.find(" samples ");
  // The 9 skips " samples " itself, so "a samples 42 b" gives 42; atol stops at the first
  // non-digit.
  return at == std::string::npos ? -1 : std::atol(line.c_str() + at + 9);
}

// Lines "stream <index> <id> <codec> size <n> fnv1a64 <hash>".
bool FindDemuxedStream(const std::string& id, DemuxedStream* pStream) {
  std::ifstream in(SourceFileHere("host/sample/reference.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag, index, streamId, codec, sizeWord, fnvWord, fnv;
    // Lines of another shape fail to parse and are skipped. The size is written before the id is
    // compared, so *pStream holds a result only when true is returned.
    if (!(words >> tag >> index >> streamId >> codec >> sizeWord >> pStream->size >> fnvWord >> fnv)) continue;
    if (tag == "stream" && streamId == id) {
      pStream->fnv = std::strtoull(fnv.c_str(), nullptr, 16);
      return true;
    }
  }
  return false;
}
