// page: the filter's property page for a connected recording, as text: the
// dialog's controls in tab order, each list with its entries (the current
// one starred, hidden or disabled lists marked). Each --pick picks a list
// entry as a user would; the page is then shown again, with the pins and
// the sub-streams they now carry.
#include <cstdio>

#include "host/commands.h"
#include "host/filter_session.h"
#include "host/host_errors.h"
#include "host/page_view.h"
#include "host/substream_selection.h"

namespace {

void PrintPage(const CPageView& view) {
  std::printf("page \"%s\"\n", view.Title().c_str());
  for (const std::string& line : view.DescribeControls()) std::printf("  %s\n", line.c_str());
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
