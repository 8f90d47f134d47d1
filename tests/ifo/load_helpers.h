// Loading test images into stream-description tables, and reading back
// what a load wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ifo/stream_info_table.h"
#include "tests/support/stream_info_listing.h"

// A new table, as the filter makes it.
std::unique_ptr<StreamInfoTable> NewTable();

// Writes `image` to a temporary file and loads chain `index` of it into
// `table`; returns what the load wrote to standard error.
std::string LoadImage(const std::vector<uint8_t>& image, StreamInfoTable* table, int32_t index = 0);

// LoadStreamInfo on `path`; returns what it wrote to standard error.
std::string LoadPath(const char* path, StreamInfoTable* table, int32_t index = 0);

// Listing what a load wrote.
using qor_test::AudioEntry;
using qor_test::ListedAudio;
using qor_test::ListedSubpictures;
using qor_test::SubpictureEntry;
