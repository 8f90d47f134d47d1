// CTempFile: a file of the test's own in the temporary folder ($TMPDIR, or
// /tmp), removed with the object. It starts empty or with chosen bytes; a
// test may replace its contents, append to it while a reader follows its
// length, or have a thread append a recording in chunks while a graph plays
// it. A file that cannot be made or written fails the running test.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qor_test {

class CTempFile {
 public:
  // An empty file whose name ends in `suffix` (say, a name outside ASCII).
  explicit CTempFile(const std::string& suffix = "");
  // A file holding `bytes`.
  explicit CTempFile(const std::vector<uint8_t>& bytes, const std::string& suffix = "");
  // Joins the writer thread and removes the file.
  ~CTempFile();
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;

  // Whether the file was made and every write so far went through.
  bool Ok() const { return m_fd >= 0 && !m_bFailed.load(); }
  const std::string& Path() const { return m_path; }
  // The path widened byte by byte, as the platform's file functions take
  // an ASCII name.
  std::wstring WidePath() const { return std::wstring(m_path.begin(), m_path.end()); }
  // Bytes in the file so far.
  size_t Size() const { return m_cbWritten.load(); }

  void Append(const uint8_t* p, size_t cb);
  void Append(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
  // Appends `bytes` from the file's current size on, on a thread, in chunks
  // of the given sizes (cycled), pausing `pauseUs` microseconds after each.
  // `bytes` must live until Join.
  void AppendOnThread(const std::vector<uint8_t>& bytes, std::vector<size_t> chunks, int pauseUs);
  // Waits for AppendOnThread's writer to finish.
  void Join();
  // Replaces the whole contents (same path).
  void Replace(const std::vector<uint8_t>& bytes);

 private:
  std::string m_path;                   // the file; removed by the destructor
  int m_fd = -1;                        // open for writing at its end
  std::atomic<size_t> m_cbWritten{0};   // bytes in the file
  std::atomic<bool> m_bFailed{false};   // a write fell short
  std::thread m_writer;                 // AppendOnThread's writer
};

// The whole contents of a file; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace qor_test
