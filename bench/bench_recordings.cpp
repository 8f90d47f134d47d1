/*
 * Locates, describes and checks the benchmark recordings, all derived from a size in MiB: 64 gives
 * synthetic_64MiB.mpg of 64 << 20 = 67108864 bytes.
 */
#include "bench/bench_recordings.h"

#include <sys/stat.h>

#include <cstdlib>

namespace qor_bench {

std::string DataDir() {
  // A variable set to an empty string counts as unset.
  const char* dir = std::getenv("QOR_BENCH_DATA");
  return dir && *dir ? std::string(dir) : std::string(QOR_BENCH_DATA_DIR);
}

std::string RecordingPath(int mib) { return DataDir() + "/synthetic_" + std::to_string(mib) + "MiB.mpg"; }

qor_test::SyntheticRecording Recording(int mib) {
  // The division rounds down, so only whole packs are counted.
  return qor_test::SyntheticRecording(int64_t(RecordingBytes(mib) / qor_test::SyntheticRecording::kPack));
}

std::string CheckRecording(int mib) {
  struct stat st {};
  const std::string path = RecordingPath(mib);
  if (stat(path.c_str(), &st) != 0) return path + " is missing (make bench writes it)";
  // Only the size is compared; the contents are not read.
  if (uint64_t(st.st_size) != RecordingBytes(mib)) return path + " has the wrong size (make bench rewrites it)";
  return {};
}

}  // namespace qor_bench
