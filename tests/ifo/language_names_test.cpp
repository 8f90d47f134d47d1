/*
 * Pins the language table's shape and the lookup that searches it by two code bytes. The first
 * test fixes the row count, the special rows at both ends and the order of the codes between them.
 * The second checks that lookup matches exactly and answers unknown codes with an empty string.
 */
#include "ifo/language_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(LanguageNames, HasAllRowsInOrder) {
  ASSERT_EQ(sizeof(LanguageNames) / sizeof(LanguageNames[0]), 144u);
  EXPECT_EQ(std::memcmp(LanguageNames[0].code, "  ", 2), 0);
  EXPECT_STREQ(LanguageNames[0].name, "Not Specified");
  EXPECT_EQ(std::memcmp(LanguageNames[1].code, "aa", 2), 0);
  EXPECT_EQ(std::memcmp(LanguageNames[142].code, "zu", 2), 0);
  EXPECT_EQ(LanguageNames[143].code[0], '\0');
  EXPECT_EQ(LanguageNames[143].code[1], '\0');
  EXPECT_STREQ(LanguageNames[143].name, "???");
  // The letter codes are in alphabetical order and each appears once.
  std::set<std::string> seen;
  // Rows 0 and 143 are the blank and zero codes, outside the alphabetical run.
  for (int i = 1; i < 143; ++i) {
    std::string code(LanguageNames[i].code, 2);
    EXPECT_TRUE(seen.insert(code).second) << code;
    if (i > 1) {
      EXPECT_LT(std::string(LanguageNames[i - 1].code, 2), code);
    }
    EXPECT_LE(std::strlen(LanguageNames[i].name), 16u) << code;
  }
}

TEST(LookupLanguageName, MatchesBothBytesExactly) {
  struct Case {
    const char code[3];
    const char* name;
  };
  // Some languages answer to two codes, such as "he" and "iw". Upper case and half-blank codes
  // find nothing.
  const Case cases[] = {
      {"en", "English"},       {"de", "Deutsch"},          {"fr", "Francais"},     {"es", "Espanol"},
      {"cs", "Czech(Ceske)"},  {"bn", "Bengali; Bangla"},  {"lv", "Latvian, Lettish"},
      {"om", "(Afan) Oromo"},  {"he", "Hebrew"},           {"iw", "Hebrew"},       {"id", "Indonesian"},
      {"in", "Indonesian"},    {"ji", "Yiddish"},          {"yi", "Yiddish"},      {"aa", "Afar"},
      {"zu", "Zulu"},          {"  ", "Not Specified"},    {"EN", ""},             {"En", ""},
      {"xx", ""},              {"e ", ""},                 {" e", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(LookupLanguageName(static_cast<uint8_t>(c.code[0]), static_cast<uint8_t>(c.code[1])), c.name);
  }
  // Two zero bytes match the last row, but a single zero byte matches none.
  EXPECT_STREQ(LookupLanguageName(0, 0), "???");
  EXPECT_STREQ(LookupLanguageName('e', 0), "");
  EXPECT_STREQ(LookupLanguageName(0xFF, 0xFF), "");
}

}  // namespace
