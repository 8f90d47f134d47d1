// The decoding that lets an IFO path outside the ANSI code page be opened
// on Windows: well-formed UTF-8 becomes its UTF-16 name; anything else is
// refused, so the bytes are taken in the code page instead.
#include <gtest/gtest.h>

#include <string>

#include "ifo/utf8_decode.h"

namespace {

struct DecodeCase {
  const char* name;
  const char* text;
  bool valid;
  std::u16string expected;  // when valid
};

const DecodeCase kCases[] = {
    {"empty", "", true, u""},
    {"ascii path", "C:\\Videos\\VTS_01_0.IFO", true, u"C:\\Videos\\VTS_01_0.IFO"},
    {"two-byte letter", "Z\xC3\xBCrich", true, u"Z\u00FCrich"},
    {"three-byte ideographs", "\xE9\x8C\xB2\xE7\x94\xBB", true, u"\u9332\u753B"},
    {"four-byte, a surrogate pair", "\xF0\x9F\x8E\xAC.ifo", true, u"\U0001F3AC.ifo"},
    {"highest code point", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
    // What the ANSI code page (1252) writes for "Zürich": a lone 0xFC.
    {"code page byte", "Z\xFCrich", false, u""},
    {"stray continuation", "a\x80", false, u""},
    {"cut at the end", "\xE9\x8C", false, u""},
    {"cut by the next letter", "\xE9\x8C" "a", false, u""},
    {"overlong slash", "\xC0\xAF", false, u""},
    {"overlong three-byte", "\xE0\x80\xAF", false, u""},
    {"surrogate", "\xED\xA0\x80", false, u""},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, u""},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", false, u""},
};

TEST(Utf8Decode, DecodesWellFormedTextAndRefusesTheRest) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::u16string out = u"left over";
    EXPECT_EQ(c.valid, DecodeUtf8ToUtf16(c.text, &out));
    if (c.valid) {
      EXPECT_EQ(c.expected, out);
    }
  }
}

TEST(Utf8Decode, RefusesNullArguments) {
  std::u16string out;
  EXPECT_FALSE(DecodeUtf8ToUtf16(nullptr, &out));
  EXPECT_FALSE(DecodeUtf8ToUtf16("a", nullptr));
}

}  // namespace
