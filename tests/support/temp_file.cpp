/*
 * Keeps a test's file growing at its end: the count of bytes written doubles as the offset of the
 * next append, and an append that falls short marks the object failed and fails the test. One
 * writer at a time is assumed, so replacing, resizing or closing first waits for the background
 * writer.
 */
#include "tests/support/temp_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace qor_test {

CTempFile::CTempFile(const std::string& suffix) {
  m_bCreated = Create(suffix);
  if (!m_bCreated) ADD_FAILURE() << "cannot make a temporary file ending in \"" << suffix << "\"";
}

CTempFile::CTempFile(const std::vector<uint8_t>& bytes, const std::string& suffix) : CTempFile(suffix) {
  Append(bytes);
}

CTempFile::~CTempFile() {
  Close();
  if (m_bCreated) RemoveFile();
}

void CTempFile::Append(const uint8_t* p, size_t cb) {
  const size_t done = m_handle == kNoHandle ? 0 : WriteAt(m_cbWritten.load(), p, cb);
  m_cbWritten += done;
  if (done < cb) {
    m_bFailed = true;
    ADD_FAILURE() << "writing " << cb << " bytes to " << m_path << " stopped after " << done;
  }
}

void CTempFile::AppendInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces, int pauseUs,
                               const std::function<void(size_t)>& between) {
  // Bytes already in the file count as the front of `bytes`. With 5 of 12 present and pieces {4,
  // 2}, the writes are 4, 2 and 1. Ok() ends the loop after a short write, and `pieces` must not
  // be empty.
  for (size_t n = 0; Size() < bytes.size() && Ok(); ++n) {
    const size_t at = Size();
    Append(bytes.data() + at, std::min(pieces[n % pieces.size()], bytes.size() - at));
    if (between) between(n);
    if (pauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
  }
}

void CTempFile::AppendOnThread(const std::vector<uint8_t>& bytes, std::vector<size_t> pieces, int pauseUs,
                               std::function<void(size_t)> between) {
  Join();
  m_writer = std::thread([this, &bytes, pieces, pauseUs, between] {
    AppendInPieces(bytes, pieces, pauseUs, between);
    // Not Close, which would make this thread join itself.
    Shut();
  });
}

void CTempFile::Join() {
  if (m_writer.joinable()) m_writer.join();
}

void CTempFile::Close() {
  Join();
  Shut();
}

void CTempFile::Shut() {
  if (m_handle == kNoHandle) return;
  CloseFile();
  m_handle = kNoHandle;
}

void CTempFile::Replace(const std::vector<uint8_t>& bytes) {
  Join();
  if (m_handle != kNoHandle && !Resize(0)) {
    m_bFailed = true;
    ADD_FAILURE() << "cannot empty " << m_path;
    return;
  }
  m_cbWritten = 0;
  Append(bytes);
}

bool CTempFile::SparseTo(uint64_t cb, uint64_t offset, const std::vector<uint8_t>& bytes) {
  Join();
  if (m_handle == kNoHandle || !Resize(cb)) return false;
  if (WriteAt(offset, bytes.data(), bytes.size()) != bytes.size()) return false;
  // An end beyond cb lengthens the file: cb 100 with 20 bytes at 90 gives 110.
  m_cbWritten = static_cast<size_t>(std::max<uint64_t>(cb, offset + bytes.size()));
  return true;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qor_test
