// page: the filter's property page for a connected recording, as text: the
// dialog's controls in tab order, each list with its entries (the current
// one starred, hidden or disabled lists marked). Each --pick picks a list
// entry as a user would; the page is then shown again, with the pins and
// the sub-streams they now carry. --json prints the same as one object.
#include <cstdio>

#include "host/commands/commands.h"
#include "host/common/host_errors.h"
#include "host/common/json_writer.h"
#include "host/graph/filter_session.h"
#include "host/inspect/page_view.h"
#include "host/inspect/substream_selection.h"

namespace {

void PrintPage(const CPageView& view) {
  std::printf("page \"%s\"\n", view.Title().c_str());
  for (const std::string& line : view.DescribeControls()) std::printf("  %s\n", line.c_str());
}

void WritePageJson(CJsonWriter& json, const CPageView& view) {
  json.BeginObject();
  json.Key("title").String(view.Title());
  json.Key("lists");
  CPageView::WriteListsJson(json, view.Lists());
  json.EndObject();
}

void WritePinsJson(CJsonWriter& json, CHostGraph& graph) {
  json.Key("pins").BeginArray();
  for (const HostOutputPin& output : graph.Outputs()) {
    json.BeginObject();
    json.Key("index").Int(output.index);
    json.Key("name").String(output.name);
    json.EndObject();
  }
  json.EndArray();
  json.Key("substreams");
  SubstreamSelection::Read(graph.Control()).WriteJson(json);
}

int RunPageJson(const HostOptions& options, CFilterSession& session, CPageView& view) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("page");
  WritePageJson(json, view);
  std::string error;
  json.Key("picks").BeginArray();
  for (const PagePick& pick : options.picks) {
    if (!view.Pick(pick.list, pick.index, &error)) return ReportFailure(error);
    json.BeginObject();
    json.Key("list").String(pick.list);
    json.Key("index").Int(pick.index);
    json.EndObject();
  }
  json.EndArray();
  if (!options.picks.empty()) {
    json.Key("page_after");
    WritePageJson(json, view);
  }
  WritePinsJson(json, session.Graph());
  json.EndObject();
  std::fputs(json.Text().c_str(), stdout);
  return kExitOk;
}

}  // namespace

int RunPage(const HostOptions& options) {
  CFilterSession session;
  int status = session.Open(options);
  if (status == kExitOk) status = session.LoadStreamInfo(options);
  if (status == kExitOk) status = session.ConnectInput(options.input);
  if (status != kExitOk) return status;

  CPageView view(session.Module());
  std::string error;
  if (!view.Open(session.Graph().Filter(), &error)) return ReportFailure(error);
  if (options.json) return RunPageJson(options, session, view);
  PrintPage(view);
  if (options.picks.empty()) return kExitOk;

  for (const PagePick& pick : options.picks) {
    if (!view.Pick(pick.list, pick.index, &error)) return ReportFailure(error);
    std::printf("picked entry %d of the %s list\n", pick.index, pick.list.c_str());
  }
  PrintPage(view);
  std::string pins;
  for (const HostOutputPin& output : session.Graph().Outputs()) {
    pins += (pins.empty() ? "" : ", ") + std::to_string(output.index) + " " + output.name;
  }
  std::printf("pins: %s\n", pins.empty() ? "none" : pins.c_str());
  std::printf("sub-streams: %s\n", SubstreamSelection::Read(session.Graph().Control()).Text().c_str());
  return kExitOk;
}
