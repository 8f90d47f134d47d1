// What the tests of qor-timeshift share: running the built program as a
// user would (arguments, exit status, both output streams), temporary
// folders, the bundled sample and its reference checksums.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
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

// The program, started with its output streams captured.
class CRunningProgram {
 public:
  // Starts the program with these arguments (not counting its name);
  // standard output goes to `stdoutPath` when given.
  explicit CRunningProgram(const std::vector<std::string>& args, const std::string& stdoutPath = "");
  ~CRunningProgram();
  CRunningProgram(const CRunningProgram&) = delete;
  CRunningProgram& operator=(const CRunningProgram&) = delete;

  bool Started() const { return m_pid > 0; }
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

// A folder of its own, removed with its contents.
class CTempDir {
 public:
  CTempDir();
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
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// One "stream" line of reference.txt.
struct ReferenceStream {
  uint64_t size = 0;
  uint64_t fnv = 0;
};
// The sample's streams by PES id as reference.txt writes it ("0xE0", "0xBD/0x80").
std::map<std::string, ReferenceStream> ReadReference();

// The lines of a text.
std::vector<std::string> Lines(const std::string& text);
bool Contains(const std::string& text, const std::string& part);

// Whether the program and its tests run under a sanitizer (slow).
constexpr bool kSanitized = QOR_HOST_TESTS_SANITIZED != 0;

}  // namespace host_test
