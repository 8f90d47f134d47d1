// Writes the benchmarks' synthetic recordings into the bench data folder,
// each only when it is missing or differs from what the generator makes now
// (its size, or its first or last MiB). Usage: make_bench_recording [MIB...];
// without sizes, the ones the benchmarks read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_recordings.h"

namespace {

constexpr size_t kChunk = 4 << 20;  // bytes made and written at a time
constexpr size_t kProbe = 1 << 20;  // bytes compared at each end of an existing file

bool ReadFully(int fd, uint64_t offset, BYTE* p, size_t cb) {
  while (cb > 0) {
    const ssize_t n = pread(fd, p, cb, off_t(offset));
    if (n <= 0) return false;
    p += n;
    cb -= size_t(n);
    offset += uint64_t(n);
  }
  return true;
}

bool WriteFully(int fd, const BYTE* p, size_t cb) {
  while (cb > 0) {
    const ssize_t n = write(fd, p, cb);
    if (n <= 0) return false;
    p += n;
    cb -= size_t(n);
  }
  return true;
}

// Whether the file at path already holds the recording.
bool UpToDate(const std::string& path, const qor_test::SyntheticRecording& recording) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && uint64_t(st.st_size) == recording.Size();
  std::vector<BYTE> want(kProbe), have(kProbe);
  for (uint64_t at : {uint64_t(0), recording.Size() - kProbe}) {
    if (!same) break;
    recording.ReadAt(at, want.data(), want.size());
    same = ReadFully(fd, at, have.data(), have.size()) && want == have;
  }
  close(fd);
  return same;
}

bool Write(const std::string& path, const qor_test::SyntheticRecording& recording) {
  // Written beside the target and renamed at the end, so that an interrupted
  // run leaves no file of the right size with the wrong bytes.
  const std::string part = path + ".part";
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::vector<BYTE> chunk(kChunk);
  bool ok = true;
  for (uint64_t at = 0; ok && at < recording.Size(); at += kChunk) {
    const size_t n = recording.ReadAt(at, chunk.data(), chunk.size());
    ok = WriteFully(fd, chunk.data(), n);
  }
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(part.c_str(), path.c_str()) == 0;
  if (!ok) unlink(part.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sizes(argv + 1, argv + argc);
  if (sizes.empty()) {
    for (int mib : {qor_bench::kDataPathSmallMiB, qor_bench::kDataPathMiB, qor_bench::kSeekMiB}) {
      sizes.push_back(std::to_string(mib));
    }
  }
  const std::string dir = qor_bench::DataDir();
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(dir.c_str());
    return 1;
  }
  for (const std::string& size : sizes) {
    const int mib = std::atoi(size.c_str());
    if (mib <= 0) {
      std::fprintf(stderr, "not a size in MiB: %s\n", size.c_str());
      return 2;
    }
    const std::string path = qor_bench::RecordingPath(mib);
    const qor_test::SyntheticRecording recording = qor_bench::Recording(mib);
    if (UpToDate(path, recording)) {
      std::printf("%s: up to date\n", path.c_str());
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!Write(path, recording)) {
      std::perror(path.c_str());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: written, %d MiB in %.2f s\n", path.c_str(), mib, seconds);
  }
  return 0;
}
