// CChildProcess: a program a benchmark starts and measures as a user's shell
// would run it: the arguments, standard output into a file (/dev/null, say)
// or a pipe the benchmark reads, standard error kept for a failure's
// message; and when it ends, its status, the wall time from start to end
// and its peak resident memory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qor_bench {

class CChildProcess {
 public:
  struct Usage {
    int status = -1;        // exit status, or 128 + signal; -1 when it never ran
    double seconds = 0;     // from the start to the end
    double peakMiB = 0;     // peak resident memory
  };

  CChildProcess() = default;
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Starts argv[0] (looked up on PATH without a slash); standard output into
  // stdoutPath, or a pipe (StdoutFd) when it is empty. False if it could not.
  bool Start(const std::vector<std::string>& argv, const std::string& stdoutPath);
  // The read end of standard output's pipe, or -1.
  int StdoutFd() const { return m_fdOut; }
  // Waits for the end.
  Usage Wait();
  // What it wrote to standard error, after Wait.
  std::string ErrorText() const;

 private:
  pid_t m_pid = -1;         // the child, until waited for
  int m_fdOut = -1;         // read end of its standard output, or -1
  std::string m_errPath;    // its standard error, a temporary file
  double m_startSeconds = 0;  // the monotonic clock at the start
};

// Runs a program to its end with standard output into stdoutPath; on a
// status other than 0 its standard error goes to *pError.
CChildProcess::Usage RunMeasured(const std::vector<std::string>& argv, const std::string& stdoutPath,
                                 std::string* pError);
// Whether a tool is on PATH.
bool OnPath(const std::string& tool);
// The qor-timeshift this build made (with the module next to it).
std::string HostProgram();

}  // namespace qor_bench
