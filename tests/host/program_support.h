// What the tests of qor-timeshift share: running the built program as a
// user would (arguments, exit status, both output streams), temporary
// folders, the bundled sample and its reference checksums.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fnv_hash.h"
#include "tests/support/temp_file.h"

namespace host_test {

using qor_test::Fnv1a64;
using qor_test::ReadWholeFile;

// What one run of the program gave.
struct ProgramResult {
  int status = -1;         // exit status, or 128 + signal
  std::string out;         // standard output
  std::string err;         // standard error
  bool timedOut = false;   // it had to be killed
};

// How to start a program, beyond its arguments.
struct RunOptions {
  std::string program;               // empty: qor-timeshift; else a tool looked up on PATH
  std::string stdoutPath;            // standard output to this file instead of captured
  bool closeStdout = false;          // standard output a pipe whose reader has gone
  std::vector<std::string> env;      // NAME=VALUE entries added to (or replacing in) the environment
};

// The program, started with its output streams captured.
class CRunningProgram {
 public:
  // Starts the program with these arguments (not counting its name);
  // standard output goes to `stdoutPath` when given.
  explicit CRunningProgram(const std::vector<std::string>& args, const std::string& stdoutPath = "");
  CRunningProgram(const std::vector<std::string>& args, const RunOptions& options);
  ~CRunningProgram();
  CRunningProgram(const CRunningProgram&) = delete;
  CRunningProgram& operator=(const CRunningProgram&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  void Signal(int signal);
  // Waits for the end (killing it after timeoutMs), collecting its output.
  ProgramResult Wait(int timeoutMs = 120000);

 private:
  pid_t m_pid = -1;    // the child
  int m_fdOut = -1;    // read end of its standard output, -1 when redirected
  int m_fdErr = -1;    // read end of its standard error
  bool m_bWaited = false;
};

// Runs the program to its end.
ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath = "");
ProgramResult RunProgram(const std::vector<std::string>& args, const RunOptions& options);
// Whether some thread of process `pid` is blocked in a write to its
// descriptor `fd` now (what the kernel shows of the call it sleeps in):
// a write that waits for a pipe's reader, whatever the pipe holds.
bool BlockedWriting(pid_t pid, int fd);
// Waits up to `timeoutMs` for BlockedWriting.
bool WaitUntilBlockedWriting(pid_t pid, int fd, int timeoutMs);
// Whether a tool (ffmpeg, ffprobe) is on PATH; tests that need one skip
// with a message without it.
bool HaveTool(const std::string& name);

// A folder of its own, removed with its contents.
class CTempDir {
 public:
  CTempDir();
  // In `parent` ("/dev/shm" for a tmpfs) instead of /tmp.
  explicit CTempDir(const std::string& parent);
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;  // made by mkdtemp
};

std::string SamplePath(const std::string& name);
// A fixture under tests/data ("ifo/vts_recording.ifo").
std::string DataPath(const std::string& relative);
// Writes a finished recording (or any file): its modification time is set an
// hour back, as a recording finished long ago, which a run takes as
// finished at once.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// One "stream" line of reference.txt.
struct ReferenceStream {
  uint64_t size = 0;
  uint64_t fnv = 0;
};
// The sample's streams by PES id as reference.txt writes it ("0xE0", "0xBD/0x80").
std::map<std::string, ReferenceStream> ReadReference();

// One "cut" line of a reference of cut recordings: a piece of a committed
// recording (under tests/data, or beside the reference), and a number that
// says where it is cut (the bytes kept, or where the cut begins).
struct ReferenceCut {
  std::string name;
  std::string file;
  size_t at = 0;
};
// The "cut" lines of tests/data/<relative> in order, and its "stream" lines
// ("stream <name> <kind> size <bytes> fnv1a64 0x<hex>") by "<name> <kind>".
void ReadCutReference(const std::string& relative, std::vector<ReferenceCut>* pCuts,
                      std::map<std::string, ReferenceStream>* pStreams);

// A recording that is still being written, as a recorder writes it: a
// temporary file that a thread of its own fills in odd-sized pieces a few
// milliseconds apart, keeping it open until it is done and then closing it
// (and, if asked, pausing once on the way).
class CGrowingFile {
 public:
  // Writes the first `initial` bytes at once, the rest on the thread; once
  // `pauseAt` bytes are written it waits `pauseMs` (or until Resume) before
  // going on.
  CGrowingFile(const std::vector<uint8_t>& bytes, size_t initial, size_t pauseAt = 0, int pauseMs = 0);
  ~CGrowingFile();
  CGrowingFile(const CGrowingFile&) = delete;
  CGrowingFile& operator=(const CGrowingFile&) = delete;
  const std::string& Path() const { return m_file.Path(); }
  // Bytes written so far.
  size_t Size() const { return m_file.Size(); }
  // Waits until everything is written and the file closed.
  void Join();
  // Whether the writer is in its pause now.
  bool Pausing() const { return m_bPausing.load(); }
  // Ends the pause now (or makes it end at once when it comes).
  void Resume();

 private:
  // On the writer's thread after each piece: the pause, when it is due.
  void AfterPiece();

  const std::vector<uint8_t> m_bytes;    // the whole recording
  const size_t m_pauseAt;                // where the pause comes
  const int m_pauseMs;                   // how long it lasts at most; 0: none
  bool m_bPaused = false;                // the pause is over (the writer's thread only)
  std::atomic<bool> m_bPausing{false};   // see Pausing
  std::mutex m_lock;                     // guards m_bResumed
  std::condition_variable m_cvResume;    // Resume was called
  bool m_bResumed = false;               // see Resume
  qor_test::CTempFile m_file;            // the recording's file; its thread writes it
};

// The file in `dir` whose name ends with `suffix` ("-Video.m2v"), or empty.
std::string FindOutput(const std::string& dir, const std::string& suffix);

// One row of an index file (.tsv).
struct IndexRow {
  std::string start, stop;
  long length = 0;
  int sync = 0;
};
// An index file's rows after its header line, which goes to *pHeader.
std::vector<IndexRow> ReadIndex(const std::string& path, std::string* pHeader);

// The lines of a text.
std::vector<std::string> Lines(const std::string& text);
bool Contains(const std::string& text, const std::string& part);

// Whether the program and its tests run under a sanitizer (slow).
constexpr bool kSanitized = QOR_HOST_TESTS_SANITIZED != 0;

}  // namespace host_test
