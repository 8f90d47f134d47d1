// The synthetic recordings the benchmarks read: where they live and how
// large they are. make_bench_recording writes them (make bench runs it);
// they are never committed.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/synthetic_recording.h"

namespace qor_bench {

// Sizes in MiB: two for the data path's memory, the larger also for its
// speed, and one for seeking.
constexpr int kDataPathSmallMiB = 64;
constexpr int kDataPathMiB = 256;
constexpr int kSeekMiB = 1024;

// The folder: $QOR_BENCH_DATA, or build/bench-data of the source tree.
std::string DataDir();
// The recording of that many MiB in DataDir().
std::string RecordingPath(int mib);
inline uint64_t RecordingBytes(int mib) { return uint64_t(mib) << 20; }
// The recording's contents: the default layout (video, MPEG audio, AC-3,
// subpictures), as many packs as fill the size.
qor_test::SyntheticRecording Recording(int mib);
// Empty when the file is there with the right size, else why not.
std::string CheckRecording(int mib);

}  // namespace qor_bench
