#include "host/player/player_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/common/stop_signal.h"

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool OnPath(const std::string& path, const std::string& name) {
  size_t at = 0;
  for (;;) {
    const size_t colon = path.find(':', at);
    std::string dir = path.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    // An empty entry is the current directory, as the shell reads PATH.
    if (dir.empty()) dir = ".";
    if (IsExecutableFile(dir + "/" + name)) return true;
    if (colon == std::string::npos) return false;
    at = colon + 1;
  }
}

}  // namespace

CPlayerProcess::~CPlayerProcess() {
  CloseInput();
  if (m_pid > 0) {
    std::string why;
    Wait(&why);
  }
}

std::vector<std::string> CPlayerProcess::DefaultCommand(const std::string& path) {
  // ffplay keeps its window open at the end of its input unless told.
  if (OnPath(path, "ffplay")) return {"ffplay", "-autoexit", "-"};
  if (OnPath(path, "mpv")) return {"mpv", "-"};
  return {};
}

bool CPlayerProcess::Start(const std::vector<std::string>& command, std::string* pError) {
  if (command.empty() || command[0].empty()) {
    *pError = "no player to start";
    return false;
  }
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *pError = std::string("cannot make a pipe for the player: ") + std::strerror(errno);
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the new descriptor without close-on-exec; both ends of the
  // pipe themselves close at exec.
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // The player gets the signals as a shell would give them, whatever the
  // host's own mask and dispositions are (blocked stop signals while a
  // CStopSignal exists, an ignored SIGPIPE, or what its parent left it).
  posix_spawnattr_t attributes;
  bool bAttributes = posix_spawnattr_init(&attributes) == 0;
  if (bAttributes && !CStopSignal::SpawnSignalDefaults(&attributes)) {
    posix_spawnattr_destroy(&attributes);
    bAttributes = false;
  }
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, argv[0], &actions, bAttributes ? &attributes : nullptr, argv.data(), environ);
  if (bAttributes) posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (err != 0) {
    close(fds[1]);
    *pError = "cannot start the player " + command[0] + ": " + std::strerror(err);
    return false;
  }
  m_pid = pid;
  m_fdInput = fds[1];
  m_name = command[0];
  return true;
}

void CPlayerProcess::CloseInput() {
  if (m_fdInput >= 0) close(m_fdInput);
  m_fdInput = -1;
}

void CPlayerProcess::Terminate() {
  if (m_pid > 0) kill(m_pid, SIGTERM);
}

int CPlayerProcess::Wait(std::string* pWhy) {
  if (m_pid <= 0) return 0;
  int status = 0;
  pid_t got = -1;
  do {
    got = waitpid(m_pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  m_pid = -1;
  if (got < 0) {
    *pWhy = "cannot wait for the player " + m_name + ": " + std::strerror(errno);
    return -1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  if (WIFEXITED(status)) {
    *pWhy = "the player " + m_name + " ended with status " + std::to_string(WEXITSTATUS(status));
    return WEXITSTATUS(status);
  }
  *pWhy = "the player " + m_name + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
          strsignal(WTERMSIG(status)) + ")";
  return 128 + WTERMSIG(status);
}
