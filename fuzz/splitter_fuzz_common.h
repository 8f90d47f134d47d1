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

#include "ifo/stream_kind.h"
#include "parser/base_parser.h"
#include "platform.h"
#include "tests/support/recording_stream_sink.h"
#include "tests/support/test_byte_source.h"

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
// Bytes added later go at the end of the block, so that a missing one reads
// as zero: the behaviour before it was added.
struct SplitterKnobs {
  static constexpr size_t kBytes = 13;
  // Longest stream, in input buffers: enough for two wraps of the block.
  static constexpr uint32_t kMaxBuffers = 40;
  // Most buffers one run feeds, short ones, restarts and jumps included.
  static constexpr uint32_t kMaxFeeds = 3 * kMaxBuffers;
  // The alignment of a reader that comes back to its boundaries after a
  // short read.
  static constexpr LONG kAlign = 512;

  uint8_t keepMask = 0;         // delivery i is kept when bit (i % 8) is set, else released at once
  uint32_t maxKept = 0;         // most samples kept at once; one more releases one by the order
  ReleaseOrder order = ReleaseOrder::kOldestFirst;  // which kept sample goes first
  uint32_t releaseEvery = 0;    // every so many input buffers all kept samples go (0: never)
  uint8_t wholePacketMask = 0;  // pin i takes whole PES packets when bit (i % 8) is set
  bool forcedStreams = false;   // add the three private-stream pins after the probe
  uint32_t scatterSeed = 0;     // seed of the scattered order
  uint32_t cBuffers = 1;        // length of the stream in full input buffers
  uint32_t flushEvery = 0;      // every so many buffers a flush, as for a seek (0: never)
  uint32_t flushBack = 0;       // buffers the reader steps back after a flush
  bool keepOverFlush = false;   // kept samples stay kept across a flush, as a renderer keeps its frame
  uint32_t shortEvery = 0;      // every so many buffers one is short, as at the live edge (0: never)
  bool realign = false;         // the read after a short one ends on a kAlign boundary
  uint32_t shortStride = 0;     // how the length of one short buffer differs from the last one's
  uint32_t shortBase = 0;       // what the lengths of short buffers start from
  uint32_t jumpEvery = 0;       // every so many buffers the reader jumps, as to a restart (0: never)
  uint32_t jumpStride = 0;      // how one jump's target differs from the last one's
  uint32_t jumpBase = 0;        // what the jumps' targets start from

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
    k.flushEvery = b[6] & 0x0F;
    k.flushBack = (b[6] >> 4) & 7;
    k.keepOverFlush = (b[6] & 0x80) != 0;
    k.shortEvery = b[7] & 0x0F;
    k.realign = (b[7] & 0x10) != 0;
    k.shortStride = b[7] >> 5;
    k.shortBase = uint32_t(b[8]) | (uint32_t(b[9]) << 8);
    k.jumpEvery = b[10] & 0x0F;
    k.jumpStride = b[10] >> 4;
    k.jumpBase = uint32_t(b[11]) | (uint32_t(b[12]) << 8);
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
    out[6] = static_cast<uint8_t>(flushEvery | (flushBack << 4) | (keepOverFlush ? 0x80 : 0));
    out[7] = static_cast<uint8_t>(shortEvery | (realign ? 0x10 : 0) | (shortStride << 5));
    out[8] = static_cast<uint8_t>(shortBase);
    out[9] = static_cast<uint8_t>(shortBase >> 8);
    out[10] = static_cast<uint8_t>(jumpEvery | (jumpStride << 4));
    out[11] = static_cast<uint8_t>(jumpBase);
    out[12] = static_cast<uint8_t>(jumpBase >> 8);
  }

  // Bytes of short buffer number iShort (from 0): 1 to cbBuffer - 1.
  LONG ShortLength(uint32_t iShort, LONG cbBuffer) const {
    const uint64_t x = uint64_t(shortBase) + uint64_t(iShort) * shortStride * 9973u;
    return LONG(1 + x % uint64_t(cbBuffer - 1));
  }
  // Stream offset jump number iJump (from 0) goes to, in a stream of cb bytes.
  size_t JumpTarget(uint32_t iJump, size_t cb) const {
    const uint64_t x = uint64_t(jumpBase) * 61u + uint64_t(iJump) * jumpStride * 30011u;
    return cb == 0 ? 0 : size_t(x % cb);
  }
};

// The stream the pull reader presents: the input after the knobs, repeated
// until it fills exactly cBuffers full buffers (zeros when it is empty), so
// that the last full buffer is the end and short inputs still reach wraps.
// Written into *pStream, whose memory is kept from one input to the next.
inline void MakeSplitterStream(const uint8_t* data, size_t size, uint32_t cBuffers, std::vector<BYTE>* pStream) {
  std::vector<BYTE>& stream = *pStream;
  stream.resize(size_t(cBuffers) * kSplitterBufferSize);
  if (size <= SplitterKnobs::kBytes) {
    std::fill(stream.begin(), stream.end(), BYTE(0));
    return;
  }
  const uint8_t* p = data + SplitterKnobs::kBytes;
  const size_t cb = size - SplitterKnobs::kBytes;
  for (size_t at = 0; at < stream.size(); at += cb) {
    const size_t n = stream.size() - at < cb ? stream.size() - at : cb;
    std::copy(p, p + n, stream.begin() + static_cast<ptrdiff_t>(at));
  }
}

// The probe's view of the stream, read in place.
inline qor_test::CTestByteSource StreamSource(const std::vector<BYTE>& stream) {
  return qor_test::CTestByteSource(LONGLONG(stream.size()), [&stream](LONGLONG llOffset, BYTE* p, LONG cb) {
    std::copy(stream.begin() + static_cast<ptrdiff_t>(llOffset),
              stream.begin() + static_cast<ptrdiff_t>(llOffset + cb), p);
  });
}

// The pins a title's table asks for, which the filter adds after a probe.
inline void AddForcedStreams(const SplitterKnobs& knobs, CBaseParser* pParser) {
  if (!knobs.forcedStreams) return;
  pParser->AddPrivateStream(KIND_SUBPICTURE, 0, 0);
  pParser->AddPrivateStream(KIND_AC3, 6, 48);
  pParser->AddPrivateStream(KIND_LPCM, 0, 0);
}

// Connects pin i: whole PES packets when the knobs say so (or when it
// offers no type), otherwise its first type.
inline void ConnectPin(const SplitterKnobs& knobs, size_t i, qor_test::CRecordingStreamSink* pPin) {
  const std::vector<CMediaType> types = pPin->MediaTypes();
  const bool bWhole = ((knobs.wholePacketMask >> (i % 8)) & 1) != 0 || types.empty();
  pPin->SetConnectionMajorType(bWhole ? MEDIATYPE_MPEG2_PES : types[0].majortype);
}

// One input buffer of a run, and so one ParseBuffer call: which bytes of
// the stream it carried, and what happened to the pending bytes before it.
struct FeedStep {
  LONGLONG llOffset;   // stream offset of its first byte
  LONG cb;             // bytes it carried (fewer than a buffer when short)
  bool bDropPending;   // it started a new run: what was pending was dropped (a flush or a jump)
  bool bResetModes;    // a flush came first: the delivery modes were read again
};

// One Deliver call, by where its payload lies in the stream rather than by
// its bytes: two runs over the same stream compare without copies.
struct Delivery {
  LONGLONG llOffset;      // stream offset of the payload's first byte
  LONG cb;                // its length
  REFERENCE_TIME rtTime;  // its time, when bTimeValid
  BOOL bTimeValid;        // whether it has one
  bool bDiscontinuity;    // the parser marked it: the clocks jumped before it

  bool operator==(const Delivery& o) const {
    return llOffset == o.llOffset && cb == o.cb && bTimeValid == o.bTimeValid &&
           (!bTimeValid || rtTime == o.rtTime) && bDiscontinuity == o.bDiscontinuity;
  }
};

// The bytes ParseBuffer is looking at right now, so that a sink can tell
// the stream offset of a payload from its pointer.
struct ParseRun {
  const BYTE* p = nullptr;  // first pending byte; NULL outside ParseBuffer
  LONG cb = 0;              // pending bytes
  LONGLONG llOffset = 0;    // stream offset of p
};

// The byte whose input buffer an output sample over cb bytes at pData holds:
// its first byte, or for an empty one the byte before it (an empty packet
// that ends the parsed bytes has its payload at the start of a buffer not
// handed out yet).
inline const BYTE* HeldByte(const BYTE* pData, LONG cb) { return cb > 0 ? pData : pData - 1; }

// Stops the run with a reason: both libFuzzer and the driver report an abort
// and keep the input.
inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "splitter data path: %s\n", what);
  std::abort();
}

}  // namespace qor_fuzz
