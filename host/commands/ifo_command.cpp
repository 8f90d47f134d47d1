// ifo: load a DVD VTS IFO file into a filter and show what the filter made
// of it: the stream table (audio and subpicture entries, palette, flags)
// and the property page's three lists as they then look.
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/commands/commands.h"
#include "host/common/host_errors.h"
#include "host/common/json_writer.h"
#include "host/common/text_format.h"
#include "host/graph/filter_session.h"
#include "host/inspect/page_view.h"

namespace {

// A label of the table as text: up to its terminator, never past its field.
template <size_t N>
std::string Label(const char (&label)[N]) {
  return std::string(label, strnlen(label, N));
}

// Values other than the two named here come out as the bare number, so 33 gives "AC3 (33)" and 35
// gives just "35".
std::string KindText(int32_t kind) {
  if (kind == 33) return "AC3 (33)";
  if (kind == 34) return "LPCM (34)";
  return std::to_string(kind);
}

// Clamps a count read from the table to the range 0 to kStreamInfoEntries, because both printers
// use it as a loop bound over the table's arrays. A count of -1 gives no rows, and one above
// kStreamInfoEntries gives kStreamInfoEntries rows.
int Count(int32_t count) { return count < 0 ? 0 : count > kStreamInfoEntries ? kStreamInfoEntries : count; }

void PrintText(const HostOptions& o, const StreamInfoTable& t, const std::vector<PageList>& lists) {
  std::printf("%s, program chain %d\n", o.input.c_str(), o.programChain + 1);
  // The headline prints the count as the table holds it, while the loop below uses the clamped
  // one, so an out-of-range count shows here without the loop following it.
  std::printf("audio streams: %d\n", t.audioCount);
  for (int i = 0; i < Count(t.audioCount); ++i) {
    const AudioStreamInfo& a = t.audio[i];
    // The label is padded to 24 characters but not cut: a longer one pushes the rest of its row to
    // the right.
    std::printf("  %d: %-24s stream %s/%s  kind %-9s  %d channel%s  %d kHz\n", i, Label(a.label).c_str(),
                HexByte(a.streamId).c_str(), HexByte(a.substreamId).c_str(), KindText(a.kind).c_str(), a.channels,
                a.channels == 1 ? "" : "s", a.sampleRateKHz);
  }
  std::printf("subpicture streams: %d\n", t.subpictureCount);
  for (int i = 0; i < Count(t.subpictureCount); ++i) {
    const SubpictureStreamInfo& s = t.subpictures[i];
    std::printf("  %d: %-24s stream %s/%s\n", i, Label(s.label).c_str(), HexByte(s.streamId).c_str(),
                HexByte(s.substreamId).c_str());
  }
  std::printf("palette (Y Cr Cb):");
  for (int c = 0; c < kPaletteColours; ++c) {
    // A new row starts when c is a multiple of 4, so colours 0 to 3 share the first row and colour
    // 4 opens the second.
    std::printf("%s%2d: %3d %3d %3d", c % 4 == 0 ? "\n  " : "   ", c, t.palette[c].y, t.palette[c].cr, t.palette[c].cb);
  }
  std::printf("\nflags: hasAc3 %d, hasLpcm %d\n", t.hasAc3, t.hasLpcm);
  std::printf("page lists:\n");
  for (const std::string& line : CPageView::ListLines(lists)) std::printf("  %s\n", line.c_str());
}

// Builds the whole object in memory and writes it with one fputs at the end. Unlike the text form
// it leaves out the raw stream counts and gives the kind as a plain number; a reader takes the
// counts from the array lengths.
void PrintJson(const HostOptions& o, const StreamInfoTable& t, const std::vector<PageList>& lists) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("file").String(o.input);
  json.Key("program_chain").Int(o.programChain + 1);
  json.Key("audio").BeginArray();
  for (int i = 0; i < Count(t.audioCount); ++i) {
    const AudioStreamInfo& a = t.audio[i];
    json.BeginObject();
    json.Key("label").String(Label(a.label));
    json.Key("stream_id").Int(a.streamId);
    json.Key("substream_id").Int(a.substreamId);
    json.Key("kind").Int(a.kind);
    json.Key("channels").Int(a.channels);
    json.Key("sample_rate_khz").Int(a.sampleRateKHz);
    json.EndObject();
  }
  json.EndArray();
  json.Key("subpictures").BeginArray();
  for (int i = 0; i < Count(t.subpictureCount); ++i) {
    json.BeginObject();
    json.Key("label").String(Label(t.subpictures[i].label));
    json.Key("stream_id").Int(t.subpictures[i].streamId);
    json.Key("substream_id").Int(t.subpictures[i].substreamId);
    json.EndObject();
  }
  json.EndArray();
  json.Key("palette").BeginArray();
  for (const YCrCbColour& c : t.palette) {
    // The three numbers have no keys: their order is Y, Cr, Cb, and the position in the outer
    // array is the colour number.
    json.BeginArray().Int(c.y).Int(c.cr).Int(c.cb).EndArray();
  }
  json.EndArray();
  json.Key("has_ac3").Bool(t.hasAc3 != 0);
  json.Key("has_lpcm").Bool(t.hasLpcm != 0);
  json.Key("page_lists");
  CPageView::WriteListsJson(json, lists);
  json.EndObject();
  std::fputs(json.Text().c_str(), stdout);
}

}  // namespace

// Here options.input is the IFO itself, so no recording is connected: the session is opened, the
// IFO loaded, the table read, and the page opened last. The first step that reports a failure ends
// the command with that status.
int RunIfo(const HostOptions& options) {
  CFilterSession session;
  int status = session.Open(options);
  if (status == kExitOk) status = session.LoadStreamInfo(options.input, options.programChainGiven, options.programChain);
  if (status != kExitOk) return status;
  // 41,848 bytes: not for the stack.
  std::unique_ptr<StreamInfoTable> table(new StreamInfoTable());
  session.Graph().Control()->GetStreamInfo(table.get());

  CPageView view(session.Module());
  std::string error;
  if (!view.Open(session.Graph().Filter(), &error)) return ReportFailure(error);
  // Kept as a copy of its own, since the printing happens after the page has been closed.
  const std::vector<PageList> lists = view.Lists();
  view.Close();
  if (options.json) {
    PrintJson(options, *table, lists);
  } else {
    PrintText(options, *table, lists);
  }
  return kExitOk;
}
