// A failure's HRESULT in the words a user reads, with its name and code.
#include <gtest/gtest.h>

#include "host/common/host_errors.h"

namespace {

TEST(HostErrors, HresultsInWords) {
  const std::pair<HRESULT, const char*> kCases[] = {
      {E_UNEXPECTED, "the filter was in no state for this (E_UNEXPECTED 0x8000FFFF)"},
      {E_NOINTERFACE, "the object does not offer that interface (E_NOINTERFACE 0x80004002)"},
      {VFW_E_NOT_CONNECTED, "the pin is not connected (VFW_E_NOT_CONNECTED 0x80040209)"},
      {static_cast<HRESULT>(0x80001234), "error 0x80001234"},
  };
  for (const auto& c : kCases) EXPECT_EQ(HresultWords(c.first), c.second);
  EXPECT_EQ(HresultText(E_FAIL), "0x80004005");
}

}  // namespace
