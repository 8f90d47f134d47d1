// qor-timeshift: plays MPEG-2 program-stream recordings through the filter
// module, the way a player application uses it.
#include <cstdio>

#include "host/cli/usage_text.h"
#include "host/commands/commands.h"
#include "host/common/host_errors.h"
#include "host/common/stop_signal.h"
#include "host/options/host_options.h"

namespace {

int RunCommand(const HostOptions& options) {
  switch (options.command) {
    case HOST_COMMAND_HELP:
      std::fputs(HelpText().c_str(), stdout);
      return kExitOk;
    case HOST_COMMAND_VERSION:
      std::fputs(VersionText().c_str(), stdout);
      return kExitOk;
    case HOST_COMMAND_PROBE:
      return RunProbe(options);
    case HOST_COMMAND_DEMUX:
      return RunDemux(options);
    case HOST_COMMAND_PLAY:
      return RunPlay(options);
    case HOST_COMMAND_IFO:
      return RunIfo(options);
    case HOST_COMMAND_PAGE:
      return RunPage(options);
    case HOST_COMMAND_INFO:
      return RunInfo(options);
    case HOST_COMMAND_DEMO:
      return RunDemo(options);
    case HOST_COMMAND_NONE:
      break;
  }
  std::fputs(UsageText().c_str(), stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: a stop signal that comes before a command takes
  // the signals waits for it instead of being lost.
  CStopSignal::HoldEarly();
  const HostOptionsResult parsed = ParseHostOptions(argc, argv);
  if (!parsed.ok) {
    CStopSignal::ReleaseEarlyHold();
    std::fprintf(stderr, "qor-timeshift: %s\n%s", parsed.error.c_str(), UsageText().c_str());
    return kExitUsage;
  }
  const HostOptions& options = parsed.options;
  // Only these take the stop signals; the others leave them as they were.
  const bool bTakesSignals = options.command == HOST_COMMAND_PROBE || options.command == HOST_COMMAND_DEMUX ||
                             options.command == HOST_COMMAND_PLAY || options.command == HOST_COMMAND_DEMO;
  if (!bTakesSignals) CStopSignal::ReleaseEarlyHold();
  const int status = RunCommand(options);
  // A command that ended before it took the signals (it failed early): one
  // that came meanwhile acts as it would have.
  CStopSignal::ReleaseEarlyHold();
  return status;
}
