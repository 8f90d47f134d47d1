/*
 * Runs one recording through two separately probed parsers and writes down what comes out. The
 * first parser keeps its pins on bare payloads, the second has its PES-capable pins connected as
 * PES, and both are then fed the whole file in filter-sized steps. Types and first samples are
 * written out, while sample data, stamps and search results are folded into FNV hashes, which
 * keeps the text short yet sensitive to a changed byte. Connections have to be set between probing
 * and feeding, since the probe creates the pins and feeding fills their sinks.
 */
#include "tests/parser/fixture_listing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "tests/parser/parser_harness.h"
#include "tests/support/fnv_hash.h"

namespace qor_test {
namespace {

// The filter's input buffers, and the step between the seek search's trial
// windows here (finer than the buffers, so windows start mid-packet too).
constexpr size_t kFeed = 65536;
constexpr size_t kSearchWindow = 65536;
// A quarter of the window, so neighbouring windows overlap and most bytes are searched from
// several starting points.
constexpr size_t kWindowStep = 16384;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  // Longer text is cut at 511 characters without notice, so anything of unbounded length has to be
  // appended piece by piece, as TypeText does with the format block.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

std::string GuidText(const GUID& g) {
  return Printf("%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", uint32_t(g.Data1), g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Each wide character is simply narrowed to a char, which keeps only ASCII names intact.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::string TypeText(const CMediaType& mt) {
  std::string out = "major " + GuidText(mt.majortype) + " sub " + GuidText(mt.subtype) + " format " +
                    GuidText(mt.formattype) + Printf(" fixed %d temporal %d size %lu unk %d bytes %lu", mt.bFixedSizeSamples,
                                                      mt.bTemporalCompression, static_cast<unsigned long>(mt.lSampleSize),
                                                      mt.pUnk != nullptr, static_cast<unsigned long>(mt.cbFormat));
  if (mt.cbFormat > 0) out += " ";
  // A type with a length but a null block still lists its cbFormat, just with no hex behind it.
  for (ULONG i = 0; i < mt.cbFormat && mt.pbFormat != nullptr; ++i) out += Printf("%02x", mt.pbFormat[i]);
  return out;
}

// Feeds the whole file in the filter's buffers, keeping the unconsumed tail.
size_t FeedAsTheFilterDoes(CMpegPsParser* parser, const Bytes& file) {
  size_t offset = 0, available = 0;
  // The loop ends when all bytes have been offered, not consumed, so a parser that stops consuming
  // cannot hang it. For a 100000-byte file whose first call takes 65000 of 65536 bytes, the second
  // call gets the 35000 bytes from offset 65000.
  while (available < file.size()) {
    available = std::min(file.size(), available + kFeed);
    LONG consumed = 0;
    parser->ParseBuffer(file.data() + offset, LONG(available - offset), &consumed);
    offset += size_t(consumed);
  }
  return offset;
}

std::string DeliveryText(const char* mode, const CRecordingStreamSink* sink) {
  const std::vector<DeliveredSample> samples = sink->Samples();
  uint64_t bytesFnv = kFnvOffset, timesFnv = kFnvOffset;
  size_t bytes = 0, untimed = 0;
  for (const DeliveredSample& s : samples) {
    bytes += s.bytes.size();
    bytesFnv = Fnv1a64(s.bytes, bytesFnv);
    // An invalid time is hashed as 0, so whatever value stands beside it cannot change the
    // listing; the second element still tells it from a valid time of 0.
    const int64_t stamp[2] = {s.timeValid ? int64_t(s.time) : 0, int64_t(s.timeValid)};
    timesFnv = Fnv1a64(stamp, sizeof(stamp), timesFnv);
    // Each sample's length too: the same bytes cut differently are another output.
    const uint64_t length = s.bytes.size();
    timesFnv = Fnv1a64(&length, sizeof(length), timesFnv);
    if (!s.timeValid) ++untimed;
  }
  std::string out = Printf("  %s: samples %zu bytes %zu fnv %016" PRIx64 " untimed %zu samples-fnv %016" PRIx64, mode,
                           samples.size(), bytes, bytesFnv, untimed, timesFnv);
  if (!samples.empty()) {
    out += Printf(" first %zu@%" PRId64 "%s", samples.front().bytes.size(), int64_t(samples.front().time),
                  samples.front().timeValid ? "" : "?");
  }
  return out + "\n";
}

// Whole packets for every pin that offers them, as a pin connected with its
// MPEG-2 PES type would receive them.
void ConnectAsPes(const ParserHarness& h) {
  for (size_t i = 0; i < h.factory.PinCount(); ++i) {
    for (const CMediaType& mt : h.factory.Pin(i)->MediaTypes()) {
      if (mt.majortype == MEDIATYPE_MPEG2_PES) h.factory.Pin(i)->SetConnectionMajorType(MEDIATYPE_MPEG2_PES);
    }
  }
  // Has to follow the loop, because the parser takes over the new connection types here.
  h.parser->UpdateDeliveryModes();
}

std::string TimeStampText(CMpegPsParser* parser, const Bytes& file) {
  size_t windows = 0, found = 0;
  uint64_t fnv = kFnvOffset;
  for (size_t at = 0; at < file.size(); at += kWindowStep) {
    // Windows near the end shrink to what is left: a 70000-byte file gives five, the last of 4464
    // bytes at 65536.
    const LONG cb = LONG(std::min(file.size() - at, kSearchWindow));
    LONG consumed = -1;
    REFERENCE_TIME t = 0;
    const BOOL bFound = parser->FindTimeStamp(file.data() + at, cb, &consumed, &t);
    ++windows;
    if (bFound) ++found;
    // The time counts only when one was found, but consumed counts either way, so a failed search
    // that skips a different distance also shows.
    const int64_t result[3] = {int64_t(bFound), bFound ? int64_t(t) : 0, int64_t(consumed)};
    fnv = Fnv1a64(result, sizeof(result), fnv);
  }
  return Printf("time stamps: windows %zu found %zu fnv %016" PRIx64 "\n", windows, found, fnv);
}

}  // namespace

std::string ListParserOutput(const Bytes& file) {
  ParserHarness h;
  const HRESULT hr = h.Probe(file);
  // A failed probe is listed, not asserted, so a recording the parser rejects has a listing too.
  // The base and first ids are read before feeding and show the state the probe left.
  std::string out = Printf("probe %08" PRIX32 " base %d %09" PRIx64 " first-audio %02x first-video %02x\n",
                           uint32_t(hr), h.parser->IsBaseSet(), uint64_t(h.parser->BasePts()),
                           h.parser->FirstAudioStreamId(), h.parser->FirstVideoStreamId());
  ParserHarness pes;
  pes.Probe(file);
  ConnectAsPes(pes);
  const size_t consumed = FeedAsTheFilterDoes(h.parser.get(), file);
  FeedAsTheFilterDoes(pes.parser.get(), file);
  for (size_t i = 0; i < h.factory.PinCount(); ++i) {
    const CRecordingStreamSink* sink = h.factory.Pin(i);
    out += Printf("pin %zu %s\n", i, Narrow(sink->Name()).c_str());
    const std::vector<CMediaType> types = sink->MediaTypes();
    for (size_t t = 0; t < types.size(); ++t) out += Printf("  type %zu ", t) + TypeText(types[t]) + "\n";
    out += DeliveryText("payloads", sink);
    // Pins are paired by index, which works because both parsers probed the same bytes.
    if (i < pes.factory.PinCount()) out += DeliveryText("packets", pes.factory.Pin(i));
  }
  BYTE ac3 = 0, lpcm = 0, subpicture = 0;
  h.parser->GetSelectedSubstreams(&ac3, &lpcm, &subpicture);
  out += Printf("selected %02x %02x %02x\nconsumed %zu of %zu\n", ac3, lpcm, subpicture, consumed, file.size());
  return out + TimeStampText(h.parser.get(), file);
}

}  // namespace qor_test
