// A file with chosen contents in the temporary folder, removed again when
// the object goes away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTempFile {
 public:
  explicit CTempFile(const std::vector<uint8_t>& bytes);
  ~CTempFile();
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;

  const std::string& Path() const { return m_path; }
  // Replaces the contents (same path).
  void Write(const std::vector<uint8_t>& bytes) const;

 private:
  std::string m_path;
};

// The whole contents of a file; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
