#include "ifo/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "ifo/ifo_memory.h"

#ifndef O_BINARY
#define O_BINARY 0  // only text-mode systems need it
#endif

namespace {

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
#ifdef O_SEQUENTIAL
  int fd = open(path, O_RDONLY | O_BINARY | O_SEQUENTIAL);
#else
  int fd = open(path, O_RDONLY | O_BINARY);
#endif
  if (fd < 0) return nullptr;
#ifdef POSIX_FADV_SEQUENTIAL
  // Only a hint: a refusal changes nothing about the reads.
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  FileReader* reader = NewReader();
  if (reader == nullptr) {
    close(fd);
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
  if (static_cast<uint64_t>(offset) > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return -1;
  if (lseek(reader->fd, static_cast<off_t>(offset), SEEK_SET) < 0) return -1;
  // A single read may legally return less than asked for; keep reading until
  // the count is met or the file ends.
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(reader->fd, out + done, count - done);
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
  struct stat st;
  if (fstat(reader->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void FileClose(FileReader* reader) {
  if (reader == nullptr) return;
  if (reader->fd >= 0) close(reader->fd);
  IfoFree(reader);
}
