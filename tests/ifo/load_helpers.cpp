/*
 * Test helpers that make an initialised table and load an IFO into it, returning the captured
 * standard error so that callers can compare messages.
 */
#include "load_helpers.h"

#include <gtest/gtest.h>

#include <ostream>

#include "ifo/stream_info_loader.h"
#include "tests/support/temp_file.h"

using qor_test::CTempFile;

std::unique_ptr<StreamInfoTable> NewTable() {
  auto table = std::make_unique<StreamInfoTable>();
  InitStreamInfoTable(table.get());
  return table;
}

std::string LoadPath(const char* path, StreamInfoTable* table, int32_t index) {
  ::testing::internal::CaptureStderr();
  LoadStreamInfo(path, table, index);
  return ::testing::internal::GetCapturedStderr();
}

std::string LoadImage(const std::vector<uint8_t>& image, StreamInfoTable* table, int32_t index) {
  // The temporary file must stay in scope until LoadPath returns.
  CTempFile file(image);
  return LoadPath(file.Path().c_str(), table, index);
}

