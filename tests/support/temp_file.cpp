#include "tests/support/temp_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qor_test {

CTempFile::CTempFile(const std::string& suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/qor_test_XXXXXX" + suffix;
  m_fd = mkstemps(&pattern[0], static_cast<int>(suffix.size()));
  if (m_fd < 0) {
    ADD_FAILURE() << "cannot make a temporary file like " << pattern;
    return;
  }
  m_path = pattern;
}

CTempFile::CTempFile(const std::vector<uint8_t>& bytes, const std::string& suffix) : CTempFile(suffix) {
  Append(bytes);
}

CTempFile::~CTempFile() {
  Join();
  if (m_fd < 0) return;
  close(m_fd);
  unlink(m_path.c_str());
}

void CTempFile::Append(const uint8_t* p, size_t cb) {
  size_t done = 0;
  while (m_fd >= 0 && done < cb) {
    const ssize_t n = write(m_fd, p + done, cb - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  m_cbWritten += done;
  if (done < cb) {
    m_bFailed = true;
    ADD_FAILURE() << "writing " << cb << " bytes to " << m_path << " stopped after " << done;
  }
}

void CTempFile::AppendOnThread(const std::vector<uint8_t>& bytes, std::vector<size_t> chunks, int pauseUs) {
  Join();
  m_writer = std::thread([this, &bytes, chunks, pauseUs] {
    size_t i = 0;
    for (size_t at = Size(); at < bytes.size(); ++i) {
      const size_t cb = std::min(chunks[i % chunks.size()], bytes.size() - at);
      Append(bytes.data() + at, cb);
      at += cb;
      if (pauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
  });
}

void CTempFile::Join() {
  if (m_writer.joinable()) m_writer.join();
}

void CTempFile::Replace(const std::vector<uint8_t>& bytes) {
  Join();
  if (m_fd >= 0 && (ftruncate(m_fd, 0) != 0 || lseek(m_fd, 0, SEEK_SET) != 0)) {
    m_bFailed = true;
    ADD_FAILURE() << "cannot empty " << m_path;
    return;
  }
  m_cbWritten = 0;
  Append(bytes);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qor_test
