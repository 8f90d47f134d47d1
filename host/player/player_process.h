// CPlayerProcess: the player `play` starts, reading the stream from its
// standard input, which is a pipe whose write end the host keeps. The
// player is started without a shell, from its own command line, and
// inherits the host's standard output and error streams.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CPlayerProcess {
 public:
  CPlayerProcess() = default;
  ~CPlayerProcess();
  CPlayerProcess(const CPlayerProcess&) = delete;
  CPlayerProcess& operator=(const CPlayerProcess&) = delete;

  // The player used when none is named: the first of ffplay (told to end
  // at the end of its input) and mpv found in the directories of `path`
  // (a PATH value); empty when neither is there.
  static std::vector<std::string> DefaultCommand(const std::string& path);

  // Starts `command` (command[0] looked up on PATH) with a new pipe as its
  // standard input; false with a one-line reason.
  bool Start(const std::vector<std::string>& command, std::string* pError);
  // The player's process id, -1 before Start and once waited for.
  pid_t Pid() const { return m_pid; }
  // The pipe's write end, -1 before Start or after CloseInput.
  int InputFd() const { return m_fdInput; }
  // The player sees the end of its input.
  void CloseInput();
  // Asks the player to end now (SIGTERM).
  void Terminate();
  // Waits for the player to end; 0 when it ended with status 0, otherwise
  // a one-line reason ("the player mpv ended with status 3").
  int Wait(std::string* pWhy);

 private:
  pid_t m_pid = -1;     // the player, until waited for
  int m_fdInput = -1;   // write end of its standard input
  std::string m_name;   // command[0], for messages
};
