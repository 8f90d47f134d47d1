// qor-timeshift play: what `demux FILE -o - | PLAYER -` does, with the
// player started by the host itself. The run is demux's own, its standard
// output the player's pipe; the player shows where playback is, so there is
// no progress line. The run ends as demux's does, or when the player quits;
// a followed run stopped by a signal is status 0 whatever the player says.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/commands/commands.h"
#include "host/common/host_errors.h"
#include "host/common/stop_signal.h"
#include "host/graph/recording_file.h"
#include "host/player/player_process.h"

int RunPlay(const HostOptions& options) {
  // A file that cannot be played is said before a player window opens.
  std::string error;
  if (!CheckRegularFile(options.input, &error)) return ReportFailure(error);
  std::vector<std::string> command = options.player;
  if (command.empty()) {
    const char* path = std::getenv("PATH");
    command = CPlayerProcess::DefaultCommand(path != nullptr ? path : "");
    if (command.empty()) {
      return ReportFailure("no player found: neither ffplay nor mpv is on PATH; name one: play FILE PLAYER");
    }
  }
  CPlayerProcess player;
  if (!player.Start(command, &error)) return ReportFailure(error);
  // The run writes to standard output: make that the player's pipe. The
  // host's own standard output is not used by a run that writes the stream.
  if (dup2(player.InputFd(), STDOUT_FILENO) < 0) {
    player.Terminate();
    return ReportFailure("cannot hand the stream to the player");
  }
  player.CloseInput();

  HostOptions run = options;
  run.outputDir = "-";
  run.quiet = true;
  // A signal ends the player at once, as it comes: a write blocked on
  // the pipe of a player that no longer reads (paused) then fails, on
  // whichever thread it waits, and the run can see the request and stop.
  CStopSignal::ForwardTo(player.Pid());
  int signal = 0;
  const int status = RunDemux(run, &signal);
  CStopSignal::ForwardTo(0);

  // The end of the stream for the player: it plays what it holds and ends.
  std::fflush(stdout);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull >= 0) {
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
  } else {
    close(STDOUT_FILENO);
  }
  // A run that failed or was interrupted does not wait for the player to
  // play on.
  if (status != kExitOk) player.Terminate();
  std::string why;
  const int playerStatus = player.Wait(&why);
  if (status != kExitOk) return status;
  // A followed run has no other end than a signal, which the player got
  // too: what it says to that (mpv: 4) is no failure of the run.
  if (options.follow && signal != 0) return kExitOk;
  if (playerStatus != 0) return ReportFailure(why);
  return kExitOk;
}
