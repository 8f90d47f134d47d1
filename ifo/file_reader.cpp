#include "ifo/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <wchar.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ifo/ifo_memory.h"
#include "ifo/utf8_decode.h"

namespace {

// The descriptor calls of the C run time. Windows names them _open, _read,
// _lseeki64 (_lseek with 64-bit offsets), _fstati64 and _close, and opens
// in text mode unless told _O_BINARY.
#ifdef _WIN32
typedef int64_t FileOffset;
const FileOffset kMaxFileOffset = std::numeric_limits<int64_t>::max();

// A path that is UTF-8 is opened by its UTF-16 name, so that every folder
// name can be reached; any other is in the ANSI code page, which _open
// assumes. (wchar_t is UTF-16 on Windows.)
int OpenForReading(const char* path) {
  const int flags = _O_RDONLY | _O_BINARY | _O_SEQUENTIAL;
  std::u16string wide;
  if (DecodeUtf8ToUtf16(path, &wide)) return _wopen(reinterpret_cast<const wchar_t*>(wide.c_str()), flags);
  return _open(path, flags);
}
bool SeekTo(int fd, FileOffset offset) { return _lseeki64(fd, offset, SEEK_SET) >= 0; }
// At most INT_MAX bytes per call, as _read counts in an int.
int64_t ReadSome(int fd, void* buffer, size_t count) {
  return _read(fd, buffer, static_cast<unsigned>(count < INT_MAX ? count : INT_MAX));
}
int64_t SizeOf(int fd) {
  struct _stati64 st;
  return _fstati64(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
void CloseFile(int fd) { _close(fd); }
#else
typedef off_t FileOffset;
const FileOffset kMaxFileOffset = std::numeric_limits<off_t>::max();

int OpenForReading(const char* path) {
  int fd = open(path, O_RDONLY);
#ifdef POSIX_FADV_SEQUENTIAL
  // Only a hint: a refusal changes nothing about the reads.
  if (fd >= 0) (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return fd;
}
bool SeekTo(int fd, FileOffset offset) { return lseek(fd, offset, SEEK_SET) >= 0; }
int64_t ReadSome(int fd, void* buffer, size_t count) { return read(fd, buffer, count); }
int64_t SizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
void CloseFile(int fd) { close(fd); }
#endif

FileReader* NewReader() {
  FileReader* reader = static_cast<FileReader*>(IfoAllocate(sizeof(FileReader)));
  if (reader == nullptr) return nullptr;
  reader->fd = -1;
  reader->inMemory = false;
  reader->memory = nullptr;
  reader->memorySize = 0;
  return reader;
}

int64_t MemoryReadAt(const FileReader* reader, int64_t offset, void* buffer, size_t count) {
  if (offset >= reader->memorySize) return 0;  // also covers an empty buffer
  uint64_t left = static_cast<uint64_t>(reader->memorySize - offset);
  size_t n = count < left ? count : static_cast<size_t>(left);
  if (n != 0) std::memcpy(buffer, reader->memory + offset, n);
  return static_cast<int64_t>(n);
}

}  // namespace

FileReader* FileOpenRead(const char* path) {
  if (path == nullptr) return nullptr;
  int fd = OpenForReading(path);
  if (fd < 0) return nullptr;
  FileReader* reader = NewReader();
  if (reader == nullptr) {
    CloseFile(fd);
    return nullptr;
  }
  reader->fd = fd;
  return reader;
}

FileReader* FileOpenMemory(const uint8_t* data, size_t size) {
  if (data == nullptr && size != 0) return nullptr;
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return nullptr;
  FileReader* reader = NewReader();
  if (reader == nullptr) return nullptr;
  reader->inMemory = true;
  reader->memory = data;
  reader->memorySize = static_cast<int64_t>(size);
  return reader;
}

int64_t FileReadAt(FileReader* reader, int64_t offset, void* buffer, size_t count) {
  if (reader == nullptr || offset < 0 || (buffer == nullptr && count != 0)) return -1;
  if (reader->inMemory) return MemoryReadAt(reader, offset, buffer, count);
  if (reader->fd < 0) return -1;
  if (static_cast<uint64_t>(offset) > static_cast<uint64_t>(kMaxFileOffset)) return -1;
  if (!SeekTo(reader->fd, static_cast<FileOffset>(offset))) return -1;
  // A single read may legally return less than asked for; keep reading until
  // the count is met or the file ends.
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    int64_t n = ReadSome(reader->fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t FileSize(FileReader* reader) {
  if (reader == nullptr) return -1;
  if (reader->inMemory) return reader->memorySize;
  if (reader->fd < 0) return -1;
  return SizeOf(reader->fd);
}

void FileClose(FileReader* reader) {
  if (reader == nullptr) return;
  if (reader->fd >= 0) CloseFile(reader->fd);
  IfoFree(reader);
}
