// CTempFile: a file of the test's own in the temporary folder ($TMPDIR or
// /tmp; under Windows the system's), removed with the object. It starts
// empty or with chosen bytes; a test may replace its contents, append to it
// while a reader follows its length, or append a recording in pieces (on a
// thread of its own, or doing something between pieces) while a graph plays
// it. Writes go through the file's own handle, which lets readers in,
// stays with the file when its name is moved or removed, and is not
// inherited by programs the test starts, as a recorder's handle is; a
// recorder that is done closes it. A file that cannot be made or written
// fails the running test.
// Built for both targets; what depends on the system is in
// temp_file_posix.cpp and temp_file_win32.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qor_test {

class CTempFile {
 public:
  // An empty file whose name ends in `suffix` (UTF-8; say, a name outside
  // ASCII).
  explicit CTempFile(const std::string& suffix = "");
  // A file holding `bytes`.
  explicit CTempFile(const std::vector<uint8_t>& bytes, const std::string& suffix = "");
  // Joins the writer thread and removes the file (whatever its name then
  // stands for).
  ~CTempFile();
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;

  // Whether the file was made and every write so far went through.
  bool Ok() const { return m_bCreated && !m_bFailed.load(); }
  // The name, in UTF-8.
  const std::string& Path() const { return m_path; }
  // The name as the platform's file functions take it (under POSIX, the
  // UTF-8 bytes widened one by one).
  const std::wstring& WidePath() const { return m_widePath; }
  // Bytes in the file so far.
  size_t Size() const { return m_cbWritten.load(); }

  void Append(const uint8_t* p, size_t cb);
  void Append(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
  // Appends `bytes` from the file's current size on, in pieces of the given
  // sizes (cycled), pausing `pauseUs` microseconds after each and calling
  // between(n) after the n-th piece (from 0), when given.
  void AppendInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces, int pauseUs,
                      const std::function<void(size_t)>& between = {});
  // The same on a thread of its own, which then closes the file, as a
  // recorder does when the recording is finished; `bytes` must live until
  // Join. Nothing else may write the file meanwhile.
  void AppendOnThread(const std::vector<uint8_t>& bytes, std::vector<size_t> pieces, int pauseUs,
                      std::function<void(size_t)> between = {});
  // Waits for AppendOnThread's writer to finish.
  void Join();
  // Closes the file (after the writer, if any): no writer has it open any
  // more. The name stays until the object goes; nothing more can be written.
  void Close();
  // Replaces the whole contents (same file).
  void Replace(const std::vector<uint8_t>& bytes);
  // Makes the file cb bytes long without writing (a sparse file where the
  // file system allows), then writes `bytes` at `offset`; false when either
  // fails.
  bool SparseTo(uint64_t cb, uint64_t offset, const std::vector<uint8_t>& bytes);

 private:
  static constexpr intptr_t kNoHandle = -1;  // no file (an invalid descriptor and handle alike)

  // Per target: makes the file, setting the names and the handle; closes
  // the handle; removes the name; writes at an offset (the bytes written);
  // sets the length, sparse where it can.
  bool Create(const std::string& suffix);
  void CloseFile();
  void RemoveFile();
  size_t WriteAt(uint64_t offset, const uint8_t* p, size_t cb);
  bool Resize(uint64_t cb);
  // Closes the handle, if it is open.
  void Shut();

  std::string m_path;                    // the file's name; removed by the destructor
  std::wstring m_widePath;               // the same for the platform's file functions
  bool m_bCreated = false;               // the file was made (its name is ours to remove)
  intptr_t m_handle = kNoHandle;         // open for writing: a descriptor or a HANDLE; kNoHandle once closed
  std::atomic<size_t> m_cbWritten{0};    // bytes in the file; appends go there
  std::atomic<bool> m_bFailed{false};    // a write fell short
  std::thread m_writer;                  // AppendOnThread's writer
};

// The whole contents of a file; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace qor_test
