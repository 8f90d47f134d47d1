/*
 * Parses a whitespace-separated text file line by line into lookups keyed by recording; a file
 * that cannot be opened yields an empty result.
 */
#include "tests/timeshift/extraction_reference_support.h"

#include <fstream>
#include <sstream>

#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {

ExtractionReference ReadExtractionReference(const std::string& relative) {
  ExtractionReference out;
  std::ifstream in(DataPath(relative));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, name;
    if (!(words >> tag >> name)) continue;
    if (tag == "stream") {
      std::string kind, sizeWord, fnvWord, fnv;
      ExtractionReference::Stream s;
      // The words before the size and the hash must be present, but their text is not checked.
      if (!(words >> kind >> sizeWord >> s.size >> fnvWord >> fnv)) continue;
      s.fnv = std::stoull(fnv, nullptr, 16);
      // Gives keys such as "dts_dvd.vob 0x80"; a repeated line replaces the earlier one.
      out.streams[name + " " + kind] = s;
    } else if (tag == "base") {
      uint64_t pts = 0;
      if (words >> pts) out.base[name] = pts;
    } else if (tag == "pts") {
      std::string kind;
      if (!(words >> kind)) continue;
      // Creates the entry even when no number follows.
      std::set<int64_t>& set = out.pts[name + " " + kind];
      int64_t pts = 0;
      while (words >> pts) set.insert(pts);
    }
  }
  return out;
}

}  // namespace qor_test
