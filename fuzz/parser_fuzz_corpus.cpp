// Writes the parser fuzzers' seed corpus: small program streams made with
// the stream builder. Each begins with two bytes the parse fuzzer reads as
// its cutting pattern; the other fuzzers step over them like any stray bytes.
//
//   parser_fuzz_corpus <folder>
#include <cstdio>
#include <string>

#include "tests/support/ps_builder.h"

using namespace qor_test;

namespace {

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const Bytes cut = {0x07, 0x31};
  SequenceFields matrices;
  matrices.intraMatrix = true;
  matrices.nonIntraMatrix = true;
  const Bytes mixed = Concat({cut, PackHeader(), SystemHeader({0xE0, 0xC0, 0xBD}),
                              PesPacket(0xE0, GopHeader(), 100), PesPacket(0xE0, VideoPayload(220, matrices), 200),
                              PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 40), 300),
                              PesPacket(0xBD, Concat({DvdAc3Header(0x80), Filler(5), Ac3Frame(0, 30, false, 40)}), 400),
                              PesPacket(0xBD, LpcmPayload(0xA0, 0x31, 24), 500),
                              PesPacket(0xBD, SubpicturePayload(0x20, 24), 600),
                              PesPacket(0xBD, SubpicturePayload(0x21, 24), 700), PaddingPacket(150),
                              ProgramEnd()});
  const Bytes swapped = Concat({cut, PackHeader(0, 3), PesPacket(0xBD, Ac3Frame(1, 12, true, 60), 0x1FFFFFF00),
                                PesPacket(0xC1, MpegAudioFrame(0xFF, 0xFF, 0xC4, 0xC0, 40), 0x100),
                                PesPacket(0xBD, Ac3Frame(1, 12, true, 60)), PaddingPacket(150), ProgramEnd()});
  Bytes damaged = Concat({cut, Mpeg1PackHeader(), {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0x81, 0x80},
                          PesPacket(0xE0, VideoPayload(210), 5), {0x00, 0x00, 0x01, 0xBB, 0x00, 0x03},
                          PesPacket(0xBD, {0xA0, 0x01}, 6), PesPacket(0xBD, {}, 7)});
  Bytes tooLong = PesPacket(0xBD, SubpicturePayload(0x20, 10), 8);
  tooLong[8] = 0xF0;  // header longer than the packet
  Append(&damaged, tooLong);
  Append(&damaged, PaddingPacket(150));
  Append(&damaged, ProgramEnd());
  const Bytes dvd = Concat({cut, DvdLikeStream(4096)});
  // A recording joined mid-stream: the sequence header inside a payload,
  // after a picture; the audio packet starts mid-frame before two whole
  // 128 kbit/s frames; 24-bit LPCM.
  const Bytes midStream =
      Concat({cut, PackHeader(), PesPacket(0xE0, Concat({PictureHeader(), Filler(40), VideoPayload(120)}), 100),
              PesPacket(0xC0,
                        Concat({Filler(30), MpegAudioFrame(0xFF, 0xFD, 0x84, 0xC4, 384),
                                MpegAudioFrame(0xFF, 0xFD, 0x84, 0xC4, 20)}),
                        200),
              PesPacket(0xBD, LpcmPayload(0xA0, 0x81, 24), 300), PesPacket(0xE0, VideoPictureData(30), 400),
              PaddingPacket(150), ProgramEnd()});
  // Audio alone, so the time-stamp search goes by the audio's stamps.
  const Bytes audioOnly = Concat({cut, PackHeader(), PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 60), 90000),
                                  PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 60), 93000),
                                  PesPacket(0xBD, SubpicturePayload(0x20, 24), 96000), PaddingPacket(150),
                                  ProgramEnd()});
  // An MPEG-1 system stream: 12-byte packs, packet headers with stuffing,
  // the STD buffer field, PTS and DTS, PTS alone and no stamp (0x0F); one
  // header whose stamp reaches past its packet.
  Mpeg1PesOptions both;
  both.stuffing = 2;
  both.stdBuffer = true;
  both.pts = 3600;
  both.dts = 0;
  Mpeg1PesOptions ptsOnly;
  ptsOnly.pts = 1800;
  const Bytes mpeg1 = Concat({cut, Mpeg1PackHeader(), SystemHeader({0xE0, 0xC0}), Mpeg1PesPacket(0xE0, VideoPayload(210), both),
                              Mpeg1PackHeader(90), Mpeg1PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 40), ptsOnly),
                              Mpeg1PesPacket(0xE0, VideoPictureData(30)),
                              {0x00, 0x00, 0x01, 0xC0, 0x00, 0x04, 0xFF, 0x21, 0x00, 0x01},
                              PaddingPacket(150), ProgramEnd()});
  // DTS beside AC-3: a core frame behind filler, a sub-stream without a
  // core sync, a header cut by its packet's end.
  DtsFields surround;
  surround.amode = 9;
  surround.lff = 2;
  surround.frameBytes = 200;
  const Bytes dts = Concat({cut, PackHeader(), SystemHeader({0xE0, 0xBD}), PesPacket(0xE0, VideoPayload(210), 100),
                            PesPacket(0xBD, Concat({DvdAc3Header(0x80), Ac3Frame(0, 30, false, 40)}), 200),
                            PesPacket(0xBD, Concat({DvdAc3Header(0x88), Filler(9), DtsFrame(surround)}), 300),
                            PesPacket(0xBD, Concat({DvdAc3Header(0x89), Filler(40)}), 400),
                            PesPacket(0xBD, Concat({DvdAc3Header(0x8A), {0x7F, 0xFE, 0x80, 0x01, 0xFC}}), 500),
                            PesPacket(0xBD, Concat({DvdAc3Header(0x88), Filler(60)}), 600), PaddingPacket(150),
                            ProgramEnd()});
  bool ok = Write(dir + "/dts.mpg", dts) && Write(dir + "/mpeg1_system.mpg", mpeg1) && Write(dir + "/mixed.mpg", mixed) && Write(dir + "/swapped_ac3.mpg", swapped) &&
            Write(dir + "/damaged.mpg", damaged) && Write(dir + "/dvd_packs.mpg", dvd) &&
            Write(dir + "/mid_stream.mpg", midStream) && Write(dir + "/audio_only.mpg", audioOnly);
  return ok ? 0 : 1;
}
