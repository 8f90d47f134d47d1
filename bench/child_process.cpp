/*
 * Starts a program with redirected streams, then collects its status, wall time and peak memory.
 * Start records the clock and the child's pid, Wait reaps the child and turns both into a Usage,
 * and the destructor cleans up whatever remains. Standard error goes through a temporary file, so
 * it can be read after the child has ended without draining a second pipe.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace qor_bench {

namespace {

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CChildProcess::~CChildProcess() {
  // Wait resets m_pid, so only a child not yet waited for is killed; the waitpid then keeps it
  // from staying a zombie.
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_fdOut >= 0) close(m_fdOut);
  if (!m_errPath.empty()) unlink(m_errPath.c_str());
}

bool CChildProcess::Start(const std::vector<std::string>& argv, const std::string& stdoutPath) {
  char errPath[] = "/tmp/qor-bench-stderr-XXXXXX";
  // mkostemp replaces the X's in errPath with the name it chose. Close-on-exec keeps this
  // descriptor out of the child, which gets only the copy made by dup2.
  const int fdErr = mkostemp(errPath, O_CLOEXEC);
  if (fdErr < 0) return false;
  m_errPath = errPath;
  int out[2] = {-1, -1};
  if (stdoutPath.empty() && pipe2(out, O_CLOEXEC) != 0) {
    close(fdErr);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_adddup2(&actions, fdErr, STDERR_FILENO);
  // posix_spawnp wants mutable char pointers, so they point into this copy, which must not change
  // until the call returns. argv needs at least the program's name.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  m_startSeconds = NowSeconds();
  const int spawned = posix_spawnp(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fdErr);
  // With the parent's write end closed, reading m_fdOut reaches end of file once the child's side
  // is closed too.
  if (out[1] >= 0) close(out[1]);
  m_fdOut = out[0];
  if (spawned != 0) m_pid = -1;
  return m_pid > 0;
}

// With a pipe, read it to its end first: a child blocked on a full pipe would never exit, and this
// would wait forever.
CChildProcess::Usage CChildProcess::Wait() {
  Usage usage;
  if (m_pid <= 0) return usage;
  int status = 0;
  struct rusage ru = {};
  while (wait4(m_pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  usage.seconds = NowSeconds() - m_startSeconds;
  m_pid = -1;
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  usage.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  usage.peakMiB = double(ru.ru_maxrss) / 1024.0;  // Linux states kilobytes
  return usage;
}

std::string CChildProcess::ErrorText() const {
  std::ifstream in(m_errPath);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CChildProcess::Usage RunMeasured(const std::vector<std::string>& argv, const std::string& stdoutPath,
                                 std::string* pError) {
  CChildProcess child;
  if (!child.Start(argv, stdoutPath)) {
    *pError = "cannot start " + argv[0];
    return {};
  }
  const CChildProcess::Usage usage = child.Wait();
  // ErrorText has to be read here, because child's destructor deletes the file.
  if (usage.status != 0) *pError = argv[0] + ": status " + std::to_string(usage.status) + ": " + child.ErrorText();
  return usage;
}

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string HostProgram() { return QOR_BENCH_HOST_PROGRAM; }

}  // namespace qor_bench
