/*
 * Creates a uniquely named file through mkstemp, fills it by path and removes it on destruction; a
 * separate helper reads a file back whole.
 */
#include "temp_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

CTempFile::CTempFile(const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/ifo_test_XXXXXX";
  // mkstemp replaces the X's in place, so it needs a writable, zero-terminated copy; the finished
  // name is read back from that buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  m_path = name.data();
  Write(bytes);
}

CTempFile::~CTempFile() { std::remove(m_path.c_str()); }

void CTempFile::Write(const std::vector<uint8_t>& bytes) const {
  std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
