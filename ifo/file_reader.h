// A minimal read-only file: absolute-offset reads over a file descriptor.
// The IFO code reads a couple of tables from a small file and never streams,
// so this is all it needs. A reader can also stand over bytes in memory, so
// that the IFO decoding can be driven from a buffer through the very same
// calls (the fuzz target does that).
#pragma once

#include <cstddef>
#include <cstdint>

struct FileReader {
  int fd;                  // open descriptor, or -1 when none is open
  bool inMemory;           // true: reads come from `memory`, not from a file
  const uint8_t* memory;   // borrowed bytes of an in-memory reader
  int64_t memorySize;      // number of bytes at `memory`
};

// Opens `path` read-only for sequential reading. Null when the file cannot be
// opened or memory runs out.
FileReader* FileOpenRead(const char* path);

// A reader over `size` bytes at `data`, which must outlive it. Null when
// memory runs out.
FileReader* FileOpenMemory(const uint8_t* data, size_t size);

// Reads up to `count` bytes at absolute byte `offset` into `buffer`. Returns
// the number of bytes read (0 at or past the end of the file), or -1 when the
// reader holds no open file, the offset is negative or the seek/read fails.
int64_t FileReadAt(FileReader* reader, int64_t offset, void* buffer, size_t count);

// Size of the file in bytes, or -1 when the reader holds no open file or the
// size cannot be had. Lets callers refuse lengths the file cannot hold before
// allocating for them.
int64_t FileSize(FileReader* reader);

// Closes the descriptor if one is open and frees the reader; accepts null.
void FileClose(FileReader* reader);
