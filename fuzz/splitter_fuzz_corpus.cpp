// Writes the splitter data-path fuzzer's seed corpus: the parser fuzzers'
// seeds and a few longer synthetic streams, each behind the knob bytes that
// choose how downstream keeps samples, how the pins connect, which buffers
// are short, where flushes restart the reader and jumps move it, and how
// many full input buffers the stream fills (it is repeated to fill them, so
// every seed goes through at least one wrap of the input block).
//
//   splitter_fuzz_corpus <parser-corpus-folder> <folder>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/splitter_fuzz_common.h"
#include "tests/support/ps_builder.h"
#include "tests/support/synthetic_recording.h"

using namespace qor_test;
using qor_fuzz::ReleaseOrder;
using qor_fuzz::SplitterKnobs;

namespace {

bool Write(const std::string& path, const SplitterKnobs& knobs, const Bytes& stream) {
  Bytes bytes(SplitterKnobs::kBytes);
  knobs.Write(bytes.data());
  Append(&bytes, stream);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool Read(const std::string& path, Bytes* pOut) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  pOut->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

SplitterKnobs Knobs(uint8_t keepMask, uint32_t maxKept, ReleaseOrder order, uint32_t releaseEvery,
                    uint8_t wholePacketMask, bool forcedStreams, uint32_t cBuffers, uint32_t flushEvery = 0,
                    uint32_t flushBack = 0, bool keepOverFlush = false) {
  SplitterKnobs k;
  k.keepMask = keepMask;
  k.maxKept = maxKept;
  k.order = order;
  k.releaseEvery = releaseEvery;
  k.wholePacketMask = wholePacketMask;
  k.forcedStreams = forcedStreams;
  k.scatterSeed = 0x35;
  k.cBuffers = cBuffers;
  k.flushEvery = flushEvery;
  k.flushBack = flushBack;
  k.keepOverFlush = keepOverFlush;
  return k;
}

// Every so many buffers a short one, its length moving by stride; an
// aligned reader's read after it when realign is set.
SplitterKnobs Short(SplitterKnobs k, uint32_t every, uint32_t base, uint32_t stride, bool realign) {
  k.shortEvery = every;
  k.shortBase = base;
  k.shortStride = stride;
  k.realign = realign;
  return k;
}

// Every so many buffers a jump, its target moving by stride.
SplitterKnobs Jumps(SplitterKnobs k, uint32_t every, uint32_t base, uint32_t stride) {
  k.jumpEvery = every;
  k.jumpBase = base;
  k.jumpStride = stride;
  return k;
}

// A video packet of the largest size, repeated with a period that puts one
// of them 2 bytes before the second-to-last buffer of the block ends: its
// unconsumed tail at the first wrap is 65,538 bytes, more than one buffer.
Bytes LongTail() {
  constexpr size_t kPeriod = 70216;
  const Bytes pack = PackHeader();
  const Bytes video = PesPacket(0xE0, VideoPayload(65541 - 14), 90000);
  return Concat({pack, video, PaddingPacket(kPeriod - pack.size() - video.size())});
}

// Two packs of 2,048 bytes, the second ending with an audio packet that has
// a time stamp and no payload: repeated, every input buffer ends right after
// an empty packet, whose payload lies at the start of the next buffer.
Bytes EmptyPacketAtEveryBufferEnd() {
  constexpr size_t kPack = 2048;
  const Bytes pack = PackHeader();
  const Bytes video = PesPacket(0xE0, VideoPayload(kPack - pack.size() - 14), 90000);
  const Bytes audio = PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0x84, 0xC4, 384), 90000);
  const Bytes empty = PesPacket(0xC0, Bytes{}, 93600);
  return Concat({pack, video, pack, audio, PaddingPacket(kPack - pack.size() - audio.size() - empty.size()), empty});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <parser-corpus-folder> <folder>\n", argv[0]);
    return 2;
  }
  const std::string from = argv[1];
  const std::string dir = argv[2];
  bool ok = true;

  // The parser's seeds, each with another way of keeping samples.
  struct Copy {
    const char* name;
    SplitterKnobs knobs;
  };
  const Copy copies[] = {
      // Short buffers of varied lengths, the 16th one the last of the block.
      {"mixed.mpg", Short(Knobs(0xFF, 255, ReleaseOrder::kOldestFirst, 0, 0x00, true, 18), 8, 3001, 5, false)},
      // Jumps to places all over the stream, samples kept across them.
      {"swapped_ac3.mpg", Jumps(Knobs(0x55, 7, ReleaseOrder::kNewestFirst, 0, 0xFF, false, 17), 5, 777, 3)},
      // Flushes, and short buffers read by an aligned reader.
      {"damaged.mpg", Short(Knobs(0x0F, 30, ReleaseOrder::kScattered, 5, 0x0A, true, 20, 6, 0), 4, 40000, 7, true)},
      // Short buffers and jumps together.
      {"dvd_packs.mpg",
       Jumps(Short(Knobs(0xFF, 255, ReleaseOrder::kScattered, 0, 0x01, true, 33), 7, 100, 2, false), 9, 4099, 5)},
      // Audio alone, buffers short at the live edge and jumps between them.
      {"audio_only.mpg",
       Jumps(Short(Knobs(0x3C, 20, ReleaseOrder::kNewestFirst, 2, 0x00, false, 12), 3, 1500, 4, false), 7, 2000, 9)},
      // Joined in the middle of a stream, flushes keeping what was held.
      {"mid_stream.mpg", Short(Knobs(0xFF, 255, ReleaseOrder::kOldestFirst, 0, 0x02, false, 19, 5, 2, true), 5, 9000, 6, true)},
      // DTS beside AC-3, with jumps.
      {"dts.mpg", Jumps(Knobs(0xFF, 255, ReleaseOrder::kNewestFirst, 0, 0x00, true, 18), 3, 400, 2)},
      // An MPEG-1 system stream in short buffers.
      {"mpeg1_system.mpg", Short(Knobs(0xFF, 255, ReleaseOrder::kOldestFirst, 0, 0x00, false, 18), 3, 700, 2, false)},
  };
  for (const Copy& c : copies) {
    Bytes stream;
    ok = Read(from + "/" + c.name, &stream) && Write(dir + "/" + c.name, c.knobs, stream) && ok;
  }

  // DVD-style packs, about 100 KiB, three times round the block, every
  // other buffer short and the one after it back on the alignment.
  ok = Write(dir + "/dvd_like.mpg",
             Short(Knobs(0xFF, 255, ReleaseOrder::kNewestFirst, 0, 0x05, true, 40), 2, 65000, 1, true),
             DvdLikeStream(100 * 1024)) && ok;
  // A synthetic recording with every private stream, samples returned
  // every few buffers in no order, seeks back that keep what was held, and
  // jumps in between.
  SyntheticLayout layout;
  layout.lpcm = true;
  layout.ac3Second = true;
  ok = Write(dir + "/synthetic.mpg",
             Jumps(Knobs(0xB7, 64, ReleaseOrder::kScattered, 3, 0x12, false, 24, 7, 3, true), 5, 1000, 7),
             SyntheticRecording(40, layout).All()) && ok;
  // A tail of more than one buffer at the wrap, with the buffers it moves
  // into held by kept whole-packet samples.
  ok = Write(dir + "/long_tail.mpg", Knobs(0xFF, 255, ReleaseOrder::kOldestFirst, 0, 0x01, false, 20), LongTail()) &&
       ok;
  // The same long packets, jumped away from while one of them is pending,
  // and cut short in the middle of one.
  ok = Write(dir + "/long_jump.mpg",
             Jumps(Short(Knobs(0xFF, 255, ReleaseOrder::kOldestFirst, 0, 0x01, false, 20), 6, 30000, 3, false), 4,
                   500, 1),
             LongTail()) && ok;
  // Empty packets at the end of every buffer, the samples over them kept.
  ok = Write(dir + "/empty_packets.mpg", Knobs(0xFF, 255, ReleaseOrder::kScattered, 0, 0x00, false, 18),
             EmptyPacketAtEveryBufferEnd()) && ok;
  return ok ? 0 : 1;
}
