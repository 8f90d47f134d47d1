// What the splitter data-path fuzzer's pieces share: the knobs read from the
// first bytes of an input, the stream those knobs make of the rest, and the
// check that stops a run with a reason.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform.h"

namespace qor_fuzz {

// The input buffers of the splitter: the parser's allocator requirements.
constexpr LONG kSplitterBufferSize = 65536;
constexpr LONG kSplitterBufferCount = 16;

// How the stand-in for downstream treats output samples.
enum class ReleaseOrder : uint8_t {
  kOldestFirst = 0,  // a queue that renders in order
  kNewestFirst = 1,  // a filter that drops what it just got
  kScattered = 2,    // samples come back in no particular order
};

// Choices the first bytes of a fuzz input make; the rest is the stream.
struct SplitterKnobs {
  static constexpr size_t kBytes = 6;
  // Longest stream, in input buffers: enough for two wraps of the block.
  static constexpr uint32_t kMaxBuffers = 40;

  uint8_t keepMask = 0;         // delivery i is kept when bit (i % 8) is set, else released at once
  uint32_t maxKept = 0;         // most samples kept at once; one more releases one by the order
  ReleaseOrder order = ReleaseOrder::kOldestFirst;  // which kept sample goes first
  uint32_t releaseEvery = 0;    // every so many input buffers all kept samples go (0: never)
  uint8_t wholePacketMask = 0;  // pin i takes whole PES packets when bit (i % 8) is set
  bool forcedStreams = false;   // add the three private-stream pins after the probe
  uint32_t scatterSeed = 0;     // seed of the scattered order
  uint32_t cBuffers = 1;        // length of the stream in full input buffers

  // Reads the knobs from data[0..kBytes); missing bytes read as zero.
  static SplitterKnobs Read(const uint8_t* data, size_t size) {
    uint8_t b[kBytes] = {};
    for (size_t i = 0; i < kBytes && i < size; ++i) b[i] = data[i];
    SplitterKnobs k;
    k.keepMask = b[0];
    k.maxKept = b[1];
    k.order = static_cast<ReleaseOrder>((b[2] & 3) % 3);
    k.releaseEvery = b[2] >> 2;
    k.wholePacketMask = b[3];
    k.forcedStreams = (b[4] & 1) != 0;
    k.scatterSeed = b[4] >> 1;
    k.cBuffers = 1 + b[5] % kMaxBuffers;
    return k;
  }

  // The bytes Read turns into these knobs, for writing seeds.
  void Write(uint8_t* out) const {
    out[0] = keepMask;
    out[1] = static_cast<uint8_t>(maxKept);
    out[2] = static_cast<uint8_t>(static_cast<uint8_t>(order) | (releaseEvery << 2));
    out[3] = wholePacketMask;
    out[4] = static_cast<uint8_t>((forcedStreams ? 1 : 0) | (scatterSeed << 1));
    out[5] = static_cast<uint8_t>(cBuffers - 1);
  }
};

// The stream the pull reader presents: the input after the knobs, repeated
// until it fills exactly cBuffers full buffers (zeros when it is empty), so
// that the last full buffer is the end and short inputs still reach wraps.
inline std::vector<BYTE> MakeSplitterStream(const uint8_t* data, size_t size, uint32_t cBuffers) {
  std::vector<BYTE> stream(size_t(cBuffers) * kSplitterBufferSize, 0);
  if (size <= SplitterKnobs::kBytes) return stream;
  const uint8_t* p = data + SplitterKnobs::kBytes;
  const size_t cb = size - SplitterKnobs::kBytes;
  for (size_t at = 0; at < stream.size(); at += cb) {
    const size_t n = stream.size() - at < cb ? stream.size() - at : cb;
    std::copy(p, p + n, stream.begin() + static_cast<ptrdiff_t>(at));
  }
  return stream;
}

// The bytes ParseBuffer is looking at right now, so that a sink can tell
// the stream offset of a payload from its pointer.
struct ParseRun {
  const BYTE* p = nullptr;  // first pending byte; NULL outside ParseBuffer
  LONG cb = 0;              // pending bytes
  LONGLONG llOffset = 0;    // stream offset of p
};

// Stops the run with a reason: both libFuzzer and the driver report an abort
// and keep the input.
inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "splitter data path: %s\n", what);
  std::abort();
}

}  // namespace qor_fuzz
