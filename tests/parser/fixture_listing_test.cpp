// Every recording among the fixtures gives exactly the pins, media types,
// bytes and time stamps recorded in tests/data/listing/parser_fixtures.txt.
// The listing was recorded from the parser before its detectors learned to
// look inside payloads; a change in it is a change of behaviour on a file
// that worked, and must be a deliberate one.
//
// QOR_WRITE_PARSER_LISTING=FILE writes the listing of every fixture found
// to FILE (to record a new fixture), besides comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tests/parser/fixture_listing.h"

namespace qor_test {
namespace {

namespace fs = std::filesystem;

const char kListing[] = "tests/data/listing/parser_fixtures.txt";
// Folders that hold recordings, relative to the source tree.
const char* const kFixtureFolders[] = {"tests/data/recording", "tests/data/streams", "host/sample",
                                       "fuzz/corpus/parser", "fuzz/corpus/splitter"};
const char kSectionMark[] = "== ";

std::string SourcePath(const std::string& relative) { return std::string(QOR_SOURCE_DIR) + "/" + relative; }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every recording in the fixture folders, relative to the source tree.
std::vector<std::string> FixtureFiles() {
  std::vector<std::string> out;
  for (const char* folder : kFixtureFolders) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SourcePath(folder), ec)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".vob" || ext == ".mpg") out.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The recorded listing: fixture -> its text.
std::map<std::string, std::string> RecordedListing() {
  std::ifstream in(SourcePath(kListing));
  std::map<std::string, std::string> out;
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind(kSectionMark, 0) == 0) {
      current = line.substr(sizeof(kSectionMark) - 1);
      out[current];
    } else if (!current.empty()) {
      out[current] += line + "\n";
    }
  }
  return out;
}

TEST(FixtureListing, EveryRecordingGivesWhatWasRecorded) {
  const std::vector<std::string> files = FixtureFiles();
  ASSERT_FALSE(files.empty());
  const std::map<std::string, std::string> recorded = RecordedListing();
  std::ostringstream written;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Bytes bytes = ReadFile(SourcePath(file));
    ASSERT_FALSE(bytes.empty());
    const std::string listing = ListParserOutput(bytes);
    written << kSectionMark << file << "\n" << listing;
    const auto it = recorded.find(file);
    if (it == recorded.end()) {
      ADD_FAILURE() << "not in " << kListing << "; record it with QOR_WRITE_PARSER_LISTING";
      continue;
    }
    EXPECT_EQ(it->second, listing);
  }
  // A fixture that is gone is a guard that is gone.
  for (const auto& entry : recorded) {
    EXPECT_TRUE(std::find(files.begin(), files.end(), entry.first) != files.end()) << entry.first << " is missing";
  }
  if (const char* path = std::getenv("QOR_WRITE_PARSER_LISTING")) {
    std::ofstream out(path);
    out << written.str();
  }
}

}  // namespace
}  // namespace qor_test
