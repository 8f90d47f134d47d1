// probe: connect a recording and list what the filter offers: its output
// pins in pin order with every media type each offers, decoded, and the
// selected sub-streams.
#include <cstdio>
#include <sys/stat.h>

#include "host/commands.h"
#include "host/filter_session.h"
#include "host/host_errors.h"
#include "host/json_writer.h"
#include "host/media_type_facts.h"
#include "host/substream_selection.h"

namespace {

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void PrintText(const std::string& path, const std::vector<HostOutputPin>& outputs, const SubstreamSelection& s) {
  std::printf("%s: %lld bytes, %zu output pin%s\n", path.c_str(), FileSize(path), outputs.size(),
              outputs.size() == 1 ? "" : "s");
  for (const HostOutputPin& output : outputs) {
    std::printf("pin %d %s\n", output.index, output.name.c_str());
    for (size_t i = 0; i < output.types.size(); ++i) {
      std::printf("  type %zu: %s\n", i, MediaTypeLine(DescribeMediaType(output.types[i])).c_str());
    }
  }
  std::printf("sub-streams: %s\n", s.Text().c_str());
}

void PrintJson(const std::string& path, const std::vector<HostOutputPin>& outputs, const SubstreamSelection& s) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("file").String(path);
  json.Key("size").Int(FileSize(path));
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
  json.Key("substreams");
  s.WriteJson(json);
  json.EndObject();
  std::fputs(json.Text().c_str(), stdout);
}

}  // namespace

int RunProbe(const HostOptions& options) {
  CFilterSession session;
  int status = session.Open(options);
  if (status == kExitOk) status = session.LoadStreamInfo(options);
  if (status == kExitOk) status = session.ConnectInput(options.input);
  if (status != kExitOk) return status;
  const std::vector<HostOutputPin> outputs = session.Graph().Outputs();
  const SubstreamSelection selection = SubstreamSelection::Read(session.Graph().Control());
  if (options.json) {
    PrintJson(options.input, outputs, selection);
  } else {
    PrintText(options.input, outputs, selection);
  }
  return kExitOk;
}
