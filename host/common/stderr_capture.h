// CStderrCapture: collects what is written to the standard error stream
// (descriptor 2) between construction and Finish, then passes it on
// unchanged. The filter reports an IFO file it cannot parse only with a
// line there (its control calls answer S_OK whatever happens), so this is
// how the host learns that a load failed.
#pragma once

#include <string>

class CStderrCapture {
 public:
  CStderrCapture();
  ~CStderrCapture();
  CStderrCapture(const CStderrCapture&) = delete;
  CStderrCapture& operator=(const CStderrCapture&) = delete;

  // Restores the stream, writes the captured text to it and returns that text.
  std::string Finish();

 private:
  int m_fdSaved = -1;    // the original descriptor 2, owned until restored
  int m_fdCapture = -1;  // the temporary file behind descriptor 2, owned
};
