/*
 * Turns the labels of the filter's stream table back into a language name and its two-letter code.
 * FindStreamLanguage picks the entry of a stream, cuts the name out of its label and hands it to
 * Named, which gets the code from LanguageCodeOfName. A stream without an entry gives an empty
 * result.
 */
#include "host/inspect/stream_languages.h"

#include <cstring>

#include "ifo/language_names.h"

namespace {

// strnlen stops at the end of the field, so a label that fills its array without a closing zero
// stays in bounds.
std::string Label(const char* label, size_t size) { return std::string(label, strnlen(label, size)); }

StreamLanguage Named(const std::string& name) {
  StreamLanguage l;
  l.name = name;
  l.code = LanguageCodeOfName(name);
  return l;
}

}  // namespace

std::string LanguageCodeOfName(const std::string& name) {
  if (name.empty()) return "";
  // Hebrew, Indonesian and Yiddish are listed under their withdrawn codes
  // too (iw, in, ji); the code a player looks for is the current one.
  std::string found;
  for (const LanguageName& row : LanguageNames) {
    if (row.name != name || row.code[0] < 'a' || row.code[0] > 'z') continue;
    found.assign(row.code, 2);
    // A withdrawn code is kept only until a later row of the same name replaces it; with no such
    // row it is the answer.
    if (found != "iw" && found != "in" && found != "ji") break;
  }
  return found;
}

StreamLanguage FindStreamLanguage(const StreamInfoTable& table, uint8_t streamId, uint8_t substreamId) {
  const int audio = table.audioCount < 0 ? 0 : table.audioCount > kStreamInfoEntries ? kStreamInfoEntries : table.audioCount;
  for (int i = 0; i < audio; ++i) {
    const AudioStreamInfo& a = table.audio[i];
    // Private-stream entries name their sub-stream; MPEG audio entries
    // (stream id 0) their stream id.
    const bool bMatch = streamId == 0xBD ? a.streamId == 0xBD && a.substreamId == substreamId
                                         : a.streamId == 0 && a.substreamId == streamId;
    if (!bMatch) continue;
    const std::string label = Label(a.label, sizeof(a.label));
    // In "AC3[0x80] - English" the separator is at 9, so the name starts at 12.
    const size_t dash = label.find(" - ");
    return Named(dash == std::string::npos ? "" : label.substr(dash + 3));
  }
  // Only private stream 1 goes on to the subpictures.
  if (streamId != 0xBD) return StreamLanguage();
  const int subpictures =
      table.subpictureCount < 0 ? 0 : table.subpictureCount > kStreamInfoEntries ? kStreamInfoEntries : table.subpictureCount;
  for (int i = 0; i < subpictures; ++i) {
    const SubpictureStreamInfo& s = table.subpictures[i];
    if (s.substreamId != substreamId) continue;
    const std::string label = Label(s.label, sizeof(s.label));
    return Named(label.substr(0, label.find('[')));
  }
  return StreamLanguage();
}
