// Every recording among the fixtures gives exactly the pins, media types,
// bytes and time stamps recorded in tests/data/listing/parser_fixtures.txt.
// The listing was recorded from the parser before its detectors learned to
// look inside payloads; a change in it is a change of behaviour on a file
// that worked, and must be a deliberate one.
//
// QOR_WRITE_PARSER_LISTING=FILE writes the listing of every fixture found
// to FILE (to record a new fixture), besides comparing.
#include <gtest/gtest.h>

#include "tests/parser/fixture_listing.h"
#include "tests/support/recorded_listing.h"
#include "tests/support/temp_file.h"

namespace qor_test {
namespace {

TEST(FixtureListing, EveryRecordingGivesWhatWasRecorded) {
  const RecordedListing listing{QOR_SOURCE_DIR,
                                "tests/data/listing/parser_fixtures.txt",
                                {"tests/data/recording", "tests/data/streams", "tests/data/probe", "tests/data/mpeg1_system", "tests/data/dts", "host/sample", "fuzz/corpus/parser",
                                 "fuzz/corpus/splitter"},
                                {".vob", ".mpg"},
                                "QOR_WRITE_PARSER_LISTING"};
  ExpectAsRecorded(listing, [](const std::string& path) {
    const Bytes bytes = ReadWholeFile(path);
    EXPECT_FALSE(bytes.empty());
    return ListParserOutput(bytes);
  });
}

}  // namespace
}  // namespace qor_test
