// Every VTS IFO among the fixtures fills the stream-description table of
// each of its program chains exactly as recorded in
// tests/data/listing/ifo_fixtures.txt (which chain, entries, flags and
// palette), and an index that names no chain as well. A change in it is a
// change of what a real disc's table shows, and must be a deliberate one.
//
// QOR_WRITE_IFO_LISTING=FILE writes the listing of every fixture found to
// FILE (to record a new fixture), besides comparing.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "ifo/ifo_file.h"
#include "load_helpers.h"
#include "tests/support/recorded_listing.h"

namespace {

std::string TableText(const StreamInfoTable& t) {
  std::ostringstream out;
  out << "  audio " << t.audioCount << "\n";
  for (const AudioEntry& a : ListedAudio(t)) {
    char line[160];
    std::snprintf(line, sizeof(line), "    %02x/%02x kind %d %d ch %d kHz \"%s\"\n", a.streamId, a.substreamId, a.kind,
                  a.channels, a.sampleRateKHz, a.label.c_str());
    out << line;
  }
  out << "  subpictures " << t.subpictureCount << "\n";
  for (const SubpictureEntry& s : ListedSubpictures(t)) {
    char line[80];
    std::snprintf(line, sizeof(line), "    %02x/%02x \"%s\"\n", s.streamId, s.substreamId, s.label.c_str());
    out << line;
  }
  out << "  hasAc3 " << int(t.hasAc3) << " hasLpcm " << int(t.hasLpcm) << " palette";
  for (const YCrCbColour& c : t.palette) {
    char colour[8];
    std::snprintf(colour, sizeof(colour), " %02x%02x%02x", c.y, c.cr, c.cb);
    out << colour;
  }
  return out.str() + "\n";
}

std::string ListIfo(const std::string& path) {
  IfoFile* ifo = OpenIfo(path.c_str());
  const int32_t count = GetProgramChainCount(ifo);
  CloseIfo(ifo);
  std::string out = "chains " + std::to_string(count) + (ifo == nullptr ? " (not opened)" : "") + "\n";
  // One index before and one after the chains: both describe the first.
  for (int32_t index = -1; index <= count; ++index) {
    auto table = NewTable();
    const std::string error = LoadPath(path.c_str(), table.get(), index);
    out += "index " + std::to_string(index) + (error.empty() ? "" : " error " + error.substr(0, error.find('"'))) + "\n";
    out += TableText(*table);
  }
  return out;
}

TEST(IfoFixtureListing, EveryIfoGivesWhatWasRecorded) {
  const qor_test::RecordedListing listing{QOR_SOURCE_DIR,
                                          "tests/data/listing/ifo_fixtures.txt",
                                          {"tests/data/ifo", "host/sample", "fuzz/corpus/ifo"},
                                          {".ifo"},
                                          "QOR_WRITE_IFO_LISTING"};
  qor_test::ExpectAsRecorded(listing, ListIfo);
}

}  // namespace
