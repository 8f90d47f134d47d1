/*
 * Finds the version note in a 64-bit little-endian ELF file and decodes its descriptor, working on
 * the file's bytes without loading the module. ReadModuleVersion reads the whole file into memory
 * and passes it to ParseModuleVersion, which walks the note segments and gives the first matching
 * note to ParseDescriptor. Offsets and sizes come from the file itself, so each is checked against
 * the enclosing range before its bytes are used. On false the output may be partly filled.
 */
#include "version_note_reader.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A bounded view of the file: every read checks its range first and fails
// without reading when it falls outside.
class CFileView {
 public:
  explicit CFileView(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {}

  bool Contains(uint64_t offset, uint64_t size) const {
    // Subtracting keeps a huge size from wrapping the sum: with 100 bytes, offset 96 and size 8
    // fail because 8 > 4.
    return offset <= m_bytes.size() && size <= m_bytes.size() - offset;
  }
  template <class T>
  bool Read(uint64_t offset, T* out) const {
    if (!Contains(offset, sizeof(T))) return false;
    std::memcpy(out, m_bytes.data() + offset, sizeof(T));
    return true;
  }
  // Checks nothing: the caller must have shown that the range lies in the file.
  const unsigned char* At(uint64_t offset) const { return m_bytes.data() + offset; }

 private:
  const std::vector<unsigned char>& m_bytes;  // the whole file; borrowed
};

// Rounds up to a multiple of 4, so 5 gives 8 and 4 stays 4. The 64-bit parameter keeps a 32-bit
// size near its maximum from wrapping to 0.
uint64_t Align4(uint64_t n) { return (n + 3) & ~static_cast<uint64_t>(3); }

bool Fail(std::string* pError, const char* reason) {
  if (pError) *pError = reason;
  return false;
}

bool ParseDescriptor(const unsigned char* p, uint64_t size, ModuleVersionInfo* pInfo, std::string* pError) {
  const uint64_t head = sizeof(VERSION_FIXED_INFO) + 2 * sizeof(WORD);
  if (size < head) return Fail(pError, "version descriptor too short");
  std::memcpy(&pInfo->fixed, p, sizeof(VERSION_FIXED_INFO));
  std::memcpy(&pInfo->wLanguage, p + sizeof(VERSION_FIXED_INFO), sizeof(WORD));
  std::memcpy(&pInfo->wCodePage, p + sizeof(VERSION_FIXED_INFO) + sizeof(WORD), sizeof(WORD));
  const char* text = reinterpret_cast<const char*>(p + head);
  const char* const end = reinterpret_cast<const char*>(p + size);
  pInfo->strings.clear();
  // Each text must end before the descriptor does.
  auto next = [&](std::string* out) {
    const void* zero = std::memchr(text, '\0', static_cast<size_t>(end - text));
    if (zero == nullptr) return false;
    out->assign(text, static_cast<const char*>(zero));
    text = static_cast<const char*>(zero) + 1;
    return true;
  };
  // Keys and values alternate until an empty key; an empty value is valid. "A\0\0\0" gives A with
  // an empty value, then ends.
  for (;;) {
    std::string key, value;
    if (!next(&key)) return Fail(pError, "string table not terminated");
    if (key.empty()) return true;
    if (!next(&value)) return Fail(pError, "string value not terminated");
    pInfo->strings.emplace_back(std::move(key), std::move(value));
  }
}

}  // namespace

bool ParseModuleVersion(const std::vector<unsigned char>& file, ModuleVersionInfo* pInfo, std::string* pError) {
  CFileView view(file);
  Elf64_Ehdr ehdr;
  if (!view.Read(0, &ehdr) || std::memcmp(ehdr.e_ident, ELFMAG, SELFMAG) != 0) return Fail(pError, "not an ELF file");
  if (ehdr.e_ident[EI_CLASS] != ELFCLASS64 || ehdr.e_ident[EI_DATA] != ELFDATA2LSB) {
    return Fail(pError, "not a 64-bit little-endian object");
  }
  // The loop below steps by sizeof(Elf64_Phdr), so the file's entry size must match.
  if (ehdr.e_phentsize != sizeof(Elf64_Phdr)) return Fail(pError, "unexpected program header size");
  for (uint16_t i = 0; i < ehdr.e_phnum; ++i) {
    Elf64_Phdr phdr;
    if (!view.Read(ehdr.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr), &phdr)) return Fail(pError, "program headers cut off");
    if (phdr.p_type != PT_NOTE) continue;
    if (!view.Contains(phdr.p_offset, phdr.p_filesz)) return Fail(pError, "note segment outside the file");
    uint64_t at = phdr.p_offset;
    const uint64_t end = phdr.p_offset + phdr.p_filesz;
    while (end - at >= sizeof(Elf64_Nhdr)) {
      Elf64_Nhdr nhdr;
      // Cannot fail: the segment lies in the file and the loop condition leaves room for a header.
      view.Read(at, &nhdr);
      const uint64_t name = at + sizeof(Elf64_Nhdr);
      const uint64_t desc = name + Align4(nhdr.n_namesz);
      if (desc > end || Align4(nhdr.n_descsz) > end - desc) return Fail(pError, "note runs past its segment");
      // The name's size counts its terminating zero.
      if (nhdr.n_type == kVersionNoteType && nhdr.n_namesz == sizeof(QOR_VERSION_NOTE_NAME) &&
          std::memcmp(view.At(name), QOR_VERSION_NOTE_NAME, sizeof(QOR_VERSION_NOTE_NAME)) == 0) {
        // Passes the unpadded size, so alignment bytes are not taken for text.
        return ParseDescriptor(view.At(desc), nhdr.n_descsz, pInfo, pError);
      }
      at = desc + Align4(nhdr.n_descsz);
    }
  }
  return Fail(pError, "no version note");
}

bool ReadModuleVersion(const std::string& path, ModuleVersionInfo* pInfo, std::string* pError) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(pError, "cannot open the file");
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseModuleVersion(bytes, pInfo, pError);
}
