#include "ifo/utf8_decode.h"

#include <cstdint>

namespace {

// The sequence's length from its lead byte (0 for a byte that cannot lead)
// and the smallest code point it may carry (anything less is overlong).
struct LeadByte {
  int length;
  uint32_t minimum;
};

LeadByte ReadLead(uint8_t b) {
  if (b < 0x80) return {1, 0};
  if ((b & 0xE0) == 0xC0) return {2, 0x80};
  if ((b & 0xF0) == 0xE0) return {3, 0x800};
  if ((b & 0xF8) == 0xF0) return {4, 0x10000};
  return {0, 0};
}

}  // namespace

bool DecodeUtf8ToUtf16(const char* text, std::u16string* pOut) {
  if (text == nullptr || pOut == nullptr) return false;
  pOut->clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  while (*p != 0) {
    const LeadByte lead = ReadLead(*p);
    if (lead.length == 0) return false;
    // The lead byte's payload bits: 7, 5, 4 or 3 of them.
    uint32_t c = lead.length == 1 ? *p : (*p & (0x7Fu >> lead.length));
    for (int i = 1; i < lead.length; ++i) {
      // A terminating null is not a continuation byte, so a cut sequence
      // stops here without reading past the end.
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < lead.minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x10000) {
      pOut->push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      pOut->push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
      pOut->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
    p += lead.length;
  }
  return true;
}
