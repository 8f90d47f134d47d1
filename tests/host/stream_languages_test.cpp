// The language codes the host writes (probe's JSON tags, the VobSub index)
// from the names the filter's stream table gives.
#include <gtest/gtest.h>

#include "host/inspect/stream_languages.h"

namespace {

TEST(StreamLanguages, CodesOfNames) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"English", "en"}, {"Deutsch", "de"},
      // Listed under a withdrawn code as well: the current one.
      {"Hebrew", "he"}, {"Indonesian", "id"}, {"Yiddish", "yi"},
      {"", ""}, {"Klingon", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageCodeOfName(c.name), c.code) << c.name;
}

}  // namespace
