// A recorded listing of what every fixture of a kind gives, compared on each
// run: the guard that a change of behaviour on a file that worked shows up,
// and is made on purpose. The listing file holds one section per fixture,
// "== <path relative to the source tree>" followed by its lines; lines
// before the first section are comments.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qor_test {

struct RecordedListing {
  std::string sourceDir;                 // the source tree
  std::string listing;                   // the listing file, relative to it
  std::vector<std::string> folders;      // where the fixtures are, relative to it
  std::vector<std::string> extensions;   // of the fixture files (".vob")
  const char* writeVariable;             // names a file to write the listing of every fixture found to
};

namespace recorded_listing_detail {

constexpr char kSectionMark[] = "== ";

inline std::vector<std::string> Fixtures(const RecordedListing& r) {
  std::vector<std::string> out;
  for (const std::string& folder : r.folders) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(r.sourceDir + "/" + folder, ec)) {
      const std::string ext = entry.path().extension().string();
      if (std::find(r.extensions.begin(), r.extensions.end(), ext) != r.extensions.end()) {
        out.push_back(folder + "/" + entry.path().filename().string());
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::map<std::string, std::string> Sections(const std::string& path) {
  std::ifstream in(path);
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

}  // namespace recorded_listing_detail

// Lists every fixture with list(full path) and expects each listing to be
// the one recorded for it; a fixture without a recorded section, and a
// recorded fixture that is gone, fail too.
inline void ExpectAsRecorded(const RecordedListing& r, const std::function<std::string(const std::string&)>& list) {
  using namespace recorded_listing_detail;
  const std::vector<std::string> files = Fixtures(r);
  ASSERT_FALSE(files.empty());
  const std::map<std::string, std::string> recorded = Sections(r.sourceDir + "/" + r.listing);
  std::ostringstream written;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string listing = list(r.sourceDir + "/" + file);
    written << kSectionMark << file << "\n" << listing;
    const auto it = recorded.find(file);
    if (it == recorded.end()) {
      ADD_FAILURE() << "not in " << r.listing << "; record it with " << r.writeVariable << "=FILE";
      continue;
    }
    EXPECT_EQ(it->second, listing);
  }
  // A fixture that is gone is a guard that is gone.
  for (const auto& entry : recorded) {
    EXPECT_TRUE(std::find(files.begin(), files.end(), entry.first) != files.end()) << entry.first << " is missing";
  }
  if (const char* path = std::getenv(r.writeVariable)) {
    std::ofstream out(path);
    out << written.str();
  }
}

}  // namespace qor_test
