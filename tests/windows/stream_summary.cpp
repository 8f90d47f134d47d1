/*
 * Condenses what a pin delivers into one line of text that can be compared with a stored
 * reference. SummarizeType sets the type fields, SummarizeSample adds each sample to the running
 * counts and hashes, and FormatSummary prints the result. The hashes continue from call to call,
 * so samples must be given in delivery order. ReadReference fetches the expected lines of one
 * scenario.
 */
#include "tests/windows/stream_summary.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string HashText(uint64_t h) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Hashes the value's bytes, least significant first, whatever the host's order.
uint64_t HashLittleEndian(uint64_t value, int cb, uint64_t h) {
  // For value 0x0102 and cb 2 this hashes the byte 02, then 01.
  for (int i = 0; i < cb; ++i) {
    const BYTE b = static_cast<BYTE>(value >> (8 * i));
    h = Fnv1a64(&b, 1, h);
  }
  return h;
}

}  // namespace

uint64_t Fnv1a64(const void* pv, size_t cb, uint64_t h) {
  const BYTE* p = static_cast<const BYTE*>(pv);
  // Passing an earlier result as h continues that hash, so hashing two pieces in turn equals
  // hashing them joined. With cb 0, h comes back unchanged.
  for (size_t i = 0; i < cb; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

void SummarizeType(const wchar_t* pszName, const AM_MEDIA_TYPE& mt, StreamSummary* pSummary) {
  pSummary->name.clear();
  // Spaces are replaced too, which keeps the name a single word in the line: "Audio 1" becomes
  // "Audio?1".
  for (const wchar_t* p = pszName; p && *p; ++p) pSummary->name += (*p > 0x20 && *p < 0x7F) ? char(*p) : '?';
  pSummary->majortype = mt.majortype;
  pSummary->subtype = mt.subtype;
  pSummary->formattype = mt.formattype;
  pSummary->cbFormat = mt.cbFormat;
  pSummary->formatFnv = Fnv1a64(mt.pbFormat, mt.pbFormat ? mt.cbFormat : 0);
}

void SummarizeSample(const BYTE* pb, size_t cb, HRESULT hrTime, REFERENCE_TIME rtStart, REFERENCE_TIME rtStop,
                     BOOL bSyncPoint, BOOL bDiscontinuity, StreamSummary* pSummary) {
  pSummary->samples++;
  pSummary->bytes += cb;
  pSummary->bytesFnv = Fnv1a64(pb, pb ? cb : 0, pSummary->bytesFnv);
  // Each sample adds 4 + 8 + 8 = 20 bytes to the times hash. The times count even when hrTime is a
  // failure, so callers must then pass fixed values.
  uint64_t h = HashLittleEndian(static_cast<uint32_t>(hrTime), 4, pSummary->timesFnv);
  h = HashLittleEndian(static_cast<uint64_t>(rtStart), 8, h);
  pSummary->timesFnv = HashLittleEndian(static_cast<uint64_t>(rtStop), 8, h);
  if (bSyncPoint) pSummary->syncPoints++;
  if (bDiscontinuity) pSummary->discontinuities++;
}

std::string FormatSummary(const StreamSummary& s) {
  return "pin " + s.name + " type " + GuidText(s.majortype) + " " + GuidText(s.subtype) + " format " +
         GuidText(s.formattype) + " " + std::to_string(s.cbFormat) + " " + HashText(s.formatFnv) + " samples " +
         std::to_string(s.samples) + " bytes " + std::to_string(s.bytes) + " " + HashText(s.bytesFnv) +
         " times " + HashText(s.timesFnv) + " sync " + std::to_string(s.syncPoints) + " discontinuity " +
         std::to_string(s.discontinuities);
}

std::vector<std::string> ReadReference(const std::string& path, const std::string& scenario) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // The trailing space makes the whole first word match: "seek" does not pick up lines of "seek2".
  // A file that cannot be opened gives an empty list, just as an unknown scenario does.
  const std::string prefix = scenario + " ";
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

