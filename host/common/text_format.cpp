/*
 * Formats each number with snprintf in a local buffer and returns it as a string.
 */
#include "host/common/text_format.h"

#include <cstdio>

std::string HexByte(int v) {
  char text[8];
  // The mask drops higher bits: 0x1BD gives 0xBD.
  std::snprintf(text, sizeof(text), "0x%02X", v & 0xFF);
  return text;
}

std::string HexId(unsigned v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%x", v);
  return text;
}

std::string SecondsText(REFERENCE_TIME rt) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.3f s", static_cast<double>(rt) / 1e7);
  return text;
}
