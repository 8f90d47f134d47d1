#include "program_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace host_test {

CRunningProgram::CRunningProgram(const std::vector<std::string>& args, const std::string& stdoutPath) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (stdoutPath.empty() && pipe(out) != 0) return;
  if (pipe(err) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> argv = {QOR_HOST_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  if (posix_spawn(&m_pid, QOR_HOST_PROGRAM, &actions, nullptr, pointers.data(), environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  m_fdOut = out[0];
  m_fdErr = err[0];
}

CRunningProgram::~CRunningProgram() {
  if (m_pid > 0 && !m_bWaited) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_fdOut >= 0) close(m_fdOut);
  if (m_fdErr >= 0) close(m_fdErr);
}

void CRunningProgram::Signal(int signal) {
  if (m_pid > 0 && !m_bWaited) kill(m_pid, signal);
}

ProgramResult CRunningProgram::Wait(int timeoutMs) {
  ProgramResult result;
  if (m_pid <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string* targets[2] = {&result.out, &result.err};
  int fds[2] = {m_fdOut, m_fdErr};
  // Read both streams to their ends, so that a full pipe never blocks it.
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(m_pid, SIGKILL);
      break;
    }
    pollfd polls[2];
    nfds_t n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0) continue;
      polls[n] = {fds[i], POLLIN, 0};
      which[n++] = i;
    }
    if (poll(polls, n, static_cast<int>(left.count())) < 0) continue;
    for (nfds_t k = 0; k < n; ++k) {
      if (polls[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(polls[k].fd, buffer, sizeof(buffer));
      if (got > 0) {
        targets[which[k]]->append(buffer, static_cast<size_t>(got));
      } else {
        fds[which[k]] = -1;
      }
    }
  }
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_bWaited = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath) {
  CRunningProgram program(args, stdoutPath);
  return program.Wait();
}

CTempDir::CTempDir() {
  char dir[] = "/tmp/qor-host-test-XXXXXX";
  if (mkdtemp(dir) != nullptr) m_path = dir;
}

CTempDir::~CTempDir() {
  if (m_path.empty()) return;
  const std::string command = "rm -rf '" + m_path + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", m_path.c_str());
}

std::string SamplePath(const std::string& name) { return std::string(QOR_SAMPLE_DIR) + "/" + name; }

std::string DataPath(const std::string& relative) { return std::string(QOR_TEST_DATA_DIR) + "/" + relative; }

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::map<std::string, ReferenceStream> ReadReference() {
  std::map<std::string, ReferenceStream> streams;
  std::ifstream in(SamplePath("reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    // stream <index> <id> <codec> size <bytes> fnv1a64 0x<hex>
    std::istringstream fields(line);
    std::string word, id, codec, sizeWord, fnvWord, fnv;
    int index = 0;
    ReferenceStream stream;
    if (!(fields >> word) || word != "stream") continue;
    if (!(fields >> index >> id >> codec >> sizeWord >> stream.size >> fnvWord >> fnv)) continue;
    stream.fnv = std::stoull(fnv, nullptr, 16);
    streams[id] = stream;
  }
  return streams;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace host_test
