// probe: connect a recording and list what the filter offers: its output
// pins in pin order with every media type each offers, decoded, and the
// selected sub-streams.
#include <cstdio>

#include "host/commands.h"
#include "host/filter_session.h"
#include "host/host_errors.h"
#include "host/json_writer.h"
#include "host/media_type_facts.h"
#include "host/recording_file.h"
#include "host/substream_selection.h"

namespace {

// What the filter's probe looks at: the first 256 KiB.
constexpr long long kProbeWindow = 262144;

void PrintText(const std::string& path, long long size, const std::vector<HostOutputPin>& outputs,
               const SubstreamSelection& s) {
  std::printf("%s: %lld bytes, %zu output pin%s\n", path.c_str(), size, outputs.size(),
              outputs.size() == 1 ? "" : "s");
  // A negative size, which marks a length that could not be read, gets no note. At 262143 bytes
  // the note appears; at 262144 the window is full and it does not.
  if (size >= 0 && size < kProbeWindow) {
    std::printf("the probe read all %lld bytes, less than its %lld-byte window: streams that start later are not listed\n",
                size, kProbeWindow);
  }
  for (const HostOutputPin& output : outputs) {
    std::printf("pin %d %s\n", output.index, output.name.c_str());
    for (size_t i = 0; i < output.types.size(); ++i) {
      std::printf("  type %zu: %s\n", i, MediaTypeLine(DescribeMediaType(output.types[i])).c_str());
    }
  }
  std::printf("sub-streams: %s\n", s.Text().c_str());
}

void PrintJson(const std::string& path, long long size, const std::vector<HostOutputPin>& outputs,
               const SubstreamSelection& s) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("file").String(path);
  json.Key("size").Int(size);
  // Worked out from the size, not reported by the filter: -1 gives 0, 100000 gives 100000 and
  // 1000000 gives 262144.
  json.Key("probe_read").Int(size < 0 ? 0 : size < kProbeWindow ? size : kProbeWindow);
  json.Key("pins").BeginArray();
  for (const HostOutputPin& output : outputs) {
    json.BeginObject();
    json.Key("index").Int(output.index);
    json.Key("name").String(output.name);
    json.Key("types").BeginArray();
    for (const CMediaType& type : output.types) WriteMediaTypeJson(json, DescribeMediaType(type));
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  // The key has no value yet; WriteJson supplies it, so nothing may be written in between.
  json.Key("substreams");
  s.WriteJson(json);
  json.EndObject();
  std::fputs(json.Text().c_str(), stdout);
}

}  // namespace

// The host opens the recording itself first, so a FIFO or device is refused with a reason before a
// filter session exists. The descriptor stays open until return, so the size read later belongs to
// the file checked here.
int RunProbe(const HostOptions& options) {
  CRecordingFile file;
  std::string error;
  if (!file.Open(options.input, &error)) return ReportFailure(error);
  CFilterSession session;
  // Each step runs only while the one before it returned kExitOk; the first other status becomes
  // the result.
  int status = session.Open(options);
  if (status == kExitOk) status = session.LoadStreamInfo(options);
  if (status == kExitOk) status = session.ConnectInput(options.input);
  if (status != kExitOk) return status;
  // Read after ConnectInput, because the filter probes the file, and so finds its pins, when the
  // input connects.
  const std::vector<HostOutputPin> outputs = session.Graph().Outputs();
  const SubstreamSelection selection = SubstreamSelection::Read(session.Graph().Control());
  const long long size = file.Size();
  if (options.json) {
    PrintJson(options.input, size, outputs, selection);
  } else {
    PrintText(options.input, size, outputs, selection);
  }
  // A recording the filter accepts but makes no pin for has nothing to play.
  if (outputs.empty()) {
    // The listing is already printed, so with JSON the caller still gets a whole document, with an
    // empty pins array, besides the failure status.
    return ReportFailure(options.input + ": nothing to play: the filter found no stream it can output in the first 256 KiB");
  }
  return kExitOk;
}
