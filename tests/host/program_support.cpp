/*
 * Starts a child process with its output on pipes, drains them and turns the way it ended into a
 * ProgramResult; the other helpers prepare input for such runs and read back what they leave. A
 * CRunningProgram spawns in its constructor, can be signalled while it runs, and is reaped by Wait
 * or, failing that, by its destructor; RunProgram does both steps in one call. CGrowingFile works
 * the other side: a writer thread extends a file while the child reads it, and the test's thread
 * steers its one pause through Resume.
 */
#include "program_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace host_test {

CRunningProgram::CRunningProgram(const std::vector<std::string>& args, const std::string& stdoutPath)
    : CRunningProgram(args, RunOptions{"", stdoutPath, false, {}}) {}

// Errors are not thrown: if a pipe or the spawn fails, m_pid stays or becomes -1, Started() is
// false and Wait returns a default result with status -1.
CRunningProgram::CRunningProgram(const std::vector<std::string>& args, const RunOptions& options) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (options.stdoutPath.empty() && pipe(out) != 0) return;
  if (pipe(err) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as its input, a child that reads gets end of file at once instead of waiting on
  // the test's own terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.stdoutPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child must not keep a read end of its own: while it held one, its writes would still
    // have a reader after the parent closed its end.
    posix_spawn_file_actions_addclose(&actions, out[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  const std::string program = options.program.empty() ? QOR_HOST_PROGRAM : options.program;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // The pointers lead into the strings of argv, so argv must not change from here until the spawn;
  // the same holds for env and envp below.
  for (std::string& a : argv) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  // The environment, with the given entries in place of any of the same name.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& mine : options.env) {
      // The comparison takes in the '=', so only a whole name matches: "PATH=/x" compares five
      // characters and replaces "PATH=/usr/bin", but leaves "PATHS=1" alone.
      if (entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  const int spawned = options.program.empty()
                          ? posix_spawn(&m_pid, program.c_str(), &actions, nullptr, pointers.data(), envp.data())
                          : posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, pointers.data(), envp.data());
  if (spawned != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write ends once the child has them; if it kept one, Wait would not see
  // end of file on that pipe after the child exits.
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  m_fdOut = out[0];
  m_fdErr = err[0];
  // A reader that has gone: the program's writes to standard output fail.
  if (options.closeStdout && m_fdOut >= 0) {
    close(m_fdOut);
    m_fdOut = -1;
  }
}

CRunningProgram::~CRunningProgram() {
  // Once Wait has reaped the child, its pid may belong to another process, so neither this nor
  // Signal may use it again.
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
  // These are copies: -1 here only means that a stream has ended, while the members keep the
  // descriptors for the destructor to close.
  int fds[2] = {m_fdOut, m_fdErr};
  // Read both streams to their ends, so that a full pipe never blocks it.
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The count is cut to whole milliseconds, so less than one left counts as expired. A poll that
    // times out finds no events and comes back to this check.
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
      // Remembers which stream each slot holds, as ended ones are left out: once standard output
      // is done, slot 0 is standard error and which[0] is 1.
      which[n++] = i;
    }
    // A poll interrupted by a signal is simply repeated, with the time left worked out afresh.
    if (poll(polls, n, static_cast<int>(left.count())) < 0) continue;
    for (nfds_t k = 0; k < n; ++k) {
      // Any event leads to a read, not just POLLIN: a hang-up with nothing left to read gives 0
      // bytes, which marks the end of the stream below.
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
  // As a shell reports it: exit 3 gives 3, death by SIGTERM (15) gives 143, and the SIGKILL (9)
  // sent at a timeout gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath) {
  CRunningProgram program(args, stdoutPath);
  return program.Wait();
}

ProgramResult RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
  CRunningProgram program(args, options);
  return program.Wait();
}

bool BlockedWriting(pid_t pid, int fd) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (d == nullptr) return false;
  bool bBlocked = false;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    // "NR ARG1 ..." while the thread sleeps in a call; "running" otherwise.
    std::ifstream in(tasks + "/" + e->d_name + "/syscall");
    long number = -1;
    std::string first;
    // Skips a thread that is "running", which does not parse as a number, and one that ended after
    // the folder was listed, whose file cannot be read.
    if (!(in >> number >> first)) continue;
    const bool bWrite = number == SYS_write || number == SYS_writev || number == SYS_pwrite64;
    // The first argument of these calls is the descriptor, shown in hex: "0x1" is standard output.
    if (bWrite && std::stol(first, nullptr, 16) == fd) bBlocked = true;
  }
  closedir(d);
  return bBlocked;
}

bool WaitUntilBlockedWriting(pid_t pid, int fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!BlockedWriting(pid, fd)) {
    // The deadline is looked at only after a check has failed, so even a timeout of 0 checks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

CTempDir::CTempDir() : CTempDir("/tmp") {}

CTempDir::CTempDir(const std::string& parent) {
  std::string dir = parent + "/qor-host-test-XXXXXX";
  // mkdtemp replaces the X's in place, so dir then holds the real name. On failure m_path stays
  // empty, and the destructor has nothing to remove.
  if (mkdtemp(&dir[0]) != nullptr) m_path = dir;
}

CTempDir::~CTempDir() {
  if (m_path.empty()) return;
  const std::string command = "rm -rf '" + m_path + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", m_path.c_str());
}

std::string SamplePath(const std::string& name) { return std::string(QOR_SAMPLE_DIR) + "/" + name; }

std::string DataPath(const std::string& relative) { return std::string(QOR_TEST_DATA_DIR) + "/" + relative; }

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  {
    // The inner block closes the stream before the times are set; a flush after utimes would bring
    // the modification time back to now.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  // Finished an hour ago: nothing changed for longer than any grace.
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  return utimes(path.c_str(), times) == 0;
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
    // The index, codec and label words are read only to reach the fields behind them. A line that
    // lacks a field is skipped, and a repeated id keeps its last line.
    if (!(fields >> index >> id >> codec >> sizeWord >> stream.size >> fnvWord >> fnv)) continue;
    stream.fnv = std::stoull(fnv, nullptr, 16);
    streams[id] = stream;
  }
  return streams;
}

// Adds to what *pCuts and *pStreams already hold, without clearing them. Lines with another tag or
// too few fields are passed over.
void ReadCutReference(const std::string& relative, std::vector<ReferenceCut>* pCuts,
                      std::map<std::string, ReferenceStream>* pStreams) {
  std::ifstream in(DataPath(relative));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "cut") {
      ReferenceCut cut;
      if (words >> cut.name >> cut.file >> cut.at) pCuts->push_back(cut);
    } else if (tag == "stream") {
      std::string name, kind, sizeWord, fnvWord, fnv;
      ReferenceStream s;
      if (!(words >> name >> kind >> sizeWord >> s.size >> fnvWord >> fnv)) continue;
      s.fnv = std::stoull(fnv, nullptr, 16);
      (*pStreams)[name + " " + kind] = s;
    }
  }
}

CGrowingFile::CGrowingFile(const std::vector<uint8_t>& bytes, size_t initial, size_t pauseAt, int pauseMs)
    : m_bytes(bytes),
      m_pauseAt(pauseAt),
      m_pauseMs(pauseMs),
      m_file(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(std::min(initial, bytes.size())))) {
  // Odd piece sizes, so that the file's end seldom falls on a buffer's.
  m_file.AppendOnThread(m_bytes, {40961, 7, 90001, 33333}, 3000, [this](size_t) { AfterPiece(); });
}

CGrowingFile::~CGrowingFile() {
  // Resume has to come first, or Join would sit out whatever is left of the pause.
  Resume();
  Join();
}

void CGrowingFile::AfterPiece() {
  // The pause comes once, after the first piece that ends at or beyond m_pauseAt, so more than
  // that may be written by then: with m_pauseAt equal to the initial size, one piece has been
  // added already.
  if (m_bPaused || m_pauseMs <= 0 || m_file.Size() < m_pauseAt) return;
  m_bPaused = true;
  m_bPausing.store(true);
  std::unique_lock<std::mutex> hold(m_lock);
  // Waiting releases the lock, so Resume can take it. The predicate ignores spurious wake-ups and
  // returns at once if Resume was called earlier.
  m_cvResume.wait_for(hold, std::chrono::milliseconds(m_pauseMs), [this] { return m_bResumed; });
  m_bPausing.store(false);
}

void CGrowingFile::Resume() {
  // Setting the flag under the lock keeps it from falling between the writer's test of the
  // predicate and its sleep, where the notification would be lost.
  std::lock_guard<std::mutex> hold(m_lock);
  m_bResumed = true;
  m_cvResume.notify_all();
}

void CGrowingFile::Join() { m_file.Join(); }

std::string FindOutput(const std::string& dir, const std::string& suffix) {
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The name must be longer than the suffix: "00-Video.m2v" (12 characters) is compared from
      // position 2 with "-Video.m2v" (10). If several names match, the last one readdir gives
      // wins.
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        found = dir + "/" + name;
      }
    }
    closedir(d);
  }
  return found;
}

std::vector<IndexRow> ReadIndex(const std::string& path, std::string* pHeader) {
  std::vector<IndexRow> rows;
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
  // An empty file gives no rows and leaves *pHeader as it was.
  if (lines.empty()) return rows;
  *pHeader = lines.front();
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    IndexRow row;
    // Fields are split at any white space. A short line still gives a row, with its missing
    // numbers 0, so the row count is the line count less the header.
    fields >> row.start >> row.stop >> row.length >> row.sync;
    rows.push_back(row);
  }
  return rows;
}

// A final newline adds no empty line, but blank lines inside count: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace host_test
