// Names of the languages a DVD marks its streams with: two-letter codes, as
// the IFO attributes carry them, mapped to the names shown to the user.
#pragma once

#include <cstdint>

struct LanguageName {
  char code[2];      // the two code bytes, not terminated
  const char* name;  // the name shown for the code
};

constexpr int kLanguageNameCount = 144;

// Rows in search order: two spaces ("Not Specified") first, two zero bytes
// ("???") last.
extern const LanguageName LanguageNames[kLanguageNameCount];

// Name of the first row whose code equals the two bytes exactly (case
// matters); an empty text when no row matches. Never null.
const char* LookupLanguageName(uint8_t first, uint8_t second);
