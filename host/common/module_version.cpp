/*
 * Finds the version note in the bytes of an ELF file and decodes it. Read loads the whole file and
 * hands it to Parse, which checks the ELF header, walks the program headers and steps through the
 * notes of each PT_NOTE segment. The first note whose type and name match goes to ParseDescriptor,
 * and its result is final: no later note is tried if it fails.
 */
#include "host/common/module_version.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Returns false so that a caller can set the reason and give up in one return statement.
bool Fail(std::string* pError, const char* reason) {
  *pError = reason;
  return false;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. Working in 64 bits keeps a 32-bit note
// length near its maximum from wrapping to 0.
uint64_t Align4(uint64_t n) { return (n + 3) & ~static_cast<uint64_t>(3); }

// Copies a T from the file when [offset, offset + sizeof(T)) lies inside it.
template <class T>
bool ReadAt(const std::vector<unsigned char>& file, uint64_t offset, T* value) {
  // The subtraction cannot wrap after the first test, whereas offset + sizeof(T) could for a huge
  // offset.
  if (offset > file.size() || sizeof(T) > file.size() - offset) return false;
  std::memcpy(value, file.data() + offset, sizeof(T));
  return true;
}

bool ParseDescriptor(const unsigned char* p, uint64_t size, ModuleVersion* pVersion, std::string* pError) {
  const uint64_t head = sizeof(VERSION_FIXED_INFO) + 2 * sizeof(WORD);
  if (size < head) return Fail(pError, "the version note is too short");
  std::memcpy(&pVersion->fixed, p, sizeof(VERSION_FIXED_INFO));
  std::memcpy(&pVersion->wLanguage, p + sizeof(VERSION_FIXED_INFO), sizeof(WORD));
  std::memcpy(&pVersion->wCodePage, p + sizeof(VERSION_FIXED_INFO) + sizeof(WORD), sizeof(WORD));
  const char* text = reinterpret_cast<const char*>(p + head);
  const char* const end = reinterpret_cast<const char*>(p + size);
  // Takes one zero-terminated string and moves text past its zero; false when no zero is left
  // before end.
  auto next = [&](std::string* out) {
    const void* zero = std::memchr(text, '\0', static_cast<size_t>(end - text));
    if (zero == nullptr) return false;
    out->assign(text, static_cast<const char*>(zero));
    text = static_cast<const char*>(zero) + 1;
    return true;
  };
  pVersion->strings.clear();
  for (;;) {
    std::string key, value;
    if (!next(&key)) return Fail(pError, "the version strings are not terminated");
    // An empty key ends the list, whatever follows it; an empty value is kept.
    if (key.empty()) return true;
    if (!next(&value)) return Fail(pError, "a version string is not terminated");
    pVersion->strings.emplace_back(std::move(key), std::move(value));
  }
}

}  // namespace

bool ModuleVersion::Parse(const std::vector<unsigned char>& file, ModuleVersion* pVersion, std::string* pError) {
  Elf64_Ehdr ehdr;
  if (!ReadAt(file, 0, &ehdr) || std::memcmp(ehdr.e_ident, ELFMAG, SELFMAG) != 0) {
    return Fail(pError, "not an ELF file");
  }
  if (ehdr.e_ident[EI_CLASS] != ELFCLASS64 || ehdr.e_ident[EI_DATA] != ELFDATA2LSB ||
      ehdr.e_phentsize != sizeof(Elf64_Phdr)) {
    return Fail(pError, "not a 64-bit little-endian module");
  }
  for (uint16_t i = 0; i < ehdr.e_phnum; ++i) {
    Elf64_Phdr phdr;
    if (!ReadAt(file, ehdr.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr), &phdr)) {
      return Fail(pError, "the program headers are cut off");
    }
    if (phdr.p_type != PT_NOTE) continue;
    if (phdr.p_offset > file.size() || phdr.p_filesz > file.size() - phdr.p_offset) {
      return Fail(pError, "a note segment lies outside the file");
    }
    uint64_t at = phdr.p_offset;
    const uint64_t end = phdr.p_offset + phdr.p_filesz;
    // Both lengths are checked below, so at never passes end and the unsigned difference cannot
    // wrap. A tail shorter than a note header is ignored.
    while (end - at >= sizeof(Elf64_Nhdr)) {
      Elf64_Nhdr nhdr;
      ReadAt(file, at, &nhdr);
      const uint64_t name = at + sizeof(Elf64_Nhdr);
      if (Align4(nhdr.n_namesz) > end - name) return Fail(pError, "a note runs past its segment");
      const uint64_t desc = name + Align4(nhdr.n_namesz);
      if (Align4(nhdr.n_descsz) > end - desc) return Fail(pError, "a note runs past its segment");
      // The length is compared before the bytes, so memcmp stays within the name already checked
      // against the segment.
      if (nhdr.n_type == kVersionNoteType && nhdr.n_namesz == sizeof(QOR_VERSION_NOTE_NAME) &&
          std::memcmp(file.data() + name, QOR_VERSION_NOTE_NAME, sizeof(QOR_VERSION_NOTE_NAME)) == 0) {
        return ParseDescriptor(file.data() + desc, nhdr.n_descsz, pVersion, pError);
      }
      at = desc + Align4(nhdr.n_descsz);
    }
  }
  return Fail(pError, "no version note");
}

bool ModuleVersion::Read(const std::string& path, ModuleVersion* pVersion, std::string* pError) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(pError, "cannot open the file");
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(file, pVersion, pError);
}
