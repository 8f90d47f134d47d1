// The MPEG audio, AC-3, LPCM and subpicture detectors, every field of their
// media types, and the forced types.
#include "tests/parser/parser_harness.h"

#include "parser/audio_headers.h"

namespace qor_test {
namespace {

// Feeds hand-built payloads to a parser's detectors for MPEG audio, AC-3, LPCM and subpictures,
// and checks the stream record, the pin and the media types that result. Tables drive most tests:
// a row holds the input and the expected fields, and a fresh ParserHarness per row keeps records
// and pins from leaking into the next. Refused payloads must return VFW_E_UNKNOWN_FILE_TYPE and,
// where pins are counted, leave none behind. Later tests add streams by kind without a payload,
// then run the private-stream detection as a whole.
struct MpegAudioCase {
  const char* name;
  uint8_t h1, h2, h3;
  WORD channels;
  DWORD rate, avgBytes;
  // Bytes per frame when the frame length is a whole number. 224 kbit/s at 44.1 kHz gives 144 *
  // 224000 / 44100 = 731.4, so that row expects 1 instead. Layer is a flag, not a number: layer
  // III is 4.
  WORD blockAlign, layer;
  DWORD headBitrate;
  // Mode is 1 shifted left by the two mode bits, and modeExt is 1 shifted left by the upper four
  // bits of h3: 0x64 gives 1 << 6 = 64, 0xCB gives 1 << 12 = 4096. Emphasis is the header value
  // plus one, so 3 becomes 4.
  WORD mode, modeExt, emphasis, flags;
};

TEST(MpegAudioType, FieldTable) {
  const MpegAudioCase cases[] = {
      {"layer II 224k 48k", 0xFD, 0xB4, 0x04, 2, 48000, 28000, 672, 2, 224000, 1, 1, 1, 0x1C},
      {"joint stereo ext 2", 0xFD, 0xB4, 0x64, 2, 48000, 28000, 672, 2, 224000, 2, 64, 1, 0x1C},
      {"mono, copyright, emphasis 3", 0xFC, 0xB5, 0xCB, 1, 48000, 28000, 672, 2, 224000, 8, 4096, 4,
       0x13},
      {"dual channel", 0xFD, 0x84, 0x80, 2, 48000, 16000, 384, 2, 128000, 4, 256, 1, 0x18},
      {"44.1 kHz", 0xFD, 0xB0, 0x00, 2, 44100, 28000, 1, 2, 224000, 1, 1, 1, 0x18},
      {"layer I 384k 48k", 0xFF, 0xC4, 0x00, 2, 48000, 48000, 384, 1, 384000, 1, 1, 1, 0x18},
      {"layer I 32k 32k", 0xFF, 0x18, 0x00, 2, 32000, 4000, 48, 1, 32000, 1, 1, 1, 0x18},
      {"layer III 128k 48k", 0xFB, 0x94, 0x00, 2, 48000, 16000, 384, 4, 128000, 1, 1, 1, 0x18},
      {"layer III free format", 0xFB, 0x04, 0x00, 2, 48000, 0, 1, 4, 0, 1, 1, 1, 0x18},
      {"layer II free format", 0xFD, 0x04, 0x00, 2, 48000, 0, 0, 2, 0, 1, 1, 1, 0x18},
      {"crc protected", 0xFC, 0xB4, 0x00, 2, 48000, 28000, 672, 2, 224000, 1, 1, 1, 0x10},
  };
  for (const MpegAudioCase& c : cases) {
    ParserHarness h;
    const Bytes payload = MpegAudioFrame(0xFF, c.h1, c.h2, c.h3);
    // A failed ASSERT leaves the whole test, so the remaining rows are not run; the EXPECT lines
    // below let them continue. The row name in the message tells which input failed.
    ASSERT_EQ(S_OK, h.parser->CreateMpegAudioStream(0xC0, payload.data(), LONG(payload.size()))) << c.name;
    CRecordingStreamSink* pin = h.Pin(L"Audio");
    ASSERT_NE(nullptr, pin);
    auto types = pin->MediaTypes();
    ASSERT_EQ(1u, types.size()) << c.name;  // no PES variant for MPEG audio
    EXPECT_EQ(MEDIATYPE_Audio, types[0].majortype);
    EXPECT_EQ(MEDIASUBTYPE_MPEG1AudioPayload, types[0].subtype);
    EXPECT_EQ(FORMAT_WaveFormatEx, types[0].formattype);
    EXPECT_EQ(TRUE, types[0].bFixedSizeSamples);
    EXPECT_EQ(1u, types[0].lSampleSize);
    // 18 bytes of WAVEFORMATEX plus the 22 extra bytes that cbSize announces. The size is asserted
    // before the block is read as MPEG1WAVEFORMAT, since a shorter block could not fill that
    // structure.
    ASSERT_EQ(40u, types[0].cbFormat) << c.name;
    auto f = FormatAs<MPEG1WAVEFORMAT>(types[0]);
    EXPECT_EQ(WAVE_FORMAT_MPEG, f.wfx.wFormatTag) << c.name;
    EXPECT_EQ(c.channels, f.wfx.nChannels) << c.name;
    EXPECT_EQ(c.rate, f.wfx.nSamplesPerSec) << c.name;
    EXPECT_EQ(c.avgBytes, f.wfx.nAvgBytesPerSec) << c.name;
    EXPECT_EQ(c.blockAlign, f.wfx.nBlockAlign) << c.name;
    EXPECT_EQ(0, f.wfx.wBitsPerSample) << c.name;
    EXPECT_EQ(22, f.wfx.cbSize) << c.name;
    EXPECT_EQ(c.layer, f.fwHeadLayer) << c.name;
    EXPECT_EQ(c.headBitrate, f.dwHeadBitrate) << c.name;
    EXPECT_EQ(c.mode, f.fwHeadMode) << c.name;
    EXPECT_EQ(c.modeExt, f.fwHeadModeExt) << c.name;
    EXPECT_EQ(c.emphasis, f.wHeadEmphasis) << c.name;
    EXPECT_EQ(c.flags, f.fwHeadFlags) << c.name;
    EXPECT_EQ(0u, f.dwPTSLow) << c.name;
    EXPECT_EQ(0u, f.dwPTSHigh) << c.name;
  }
}

// Most rows spoil one header field of the good header FF FD B4 04. 0xBC sets both sampling bits,
// 0xF5 clears the MPEG-1 bit, 0xF9 clears both layer bits, 0xF4 sets the bitrate index to 15, and
// 0xDD clears only the last of the eleven sync bits. The short rows check that fewer than four
// bytes are refused.
TEST(MpegAudioType, RejectionTable) {
  struct Case {
    const char* name;
    Bytes payload;
  } cases[] = {
      {"sampling frequency 3", MpegAudioFrame(0xFF, 0xFD, 0xBC, 0x04)},
      {"MPEG-2 low sampling rate", MpegAudioFrame(0xFF, 0xF5, 0xB4, 0x04)},
      {"layer 0", MpegAudioFrame(0xFF, 0xF9, 0xB4, 0x04)},
      {"bitrate index 15", MpegAudioFrame(0xFF, 0xFD, 0xF4, 0x04)},
      {"three bytes", {0xFF, 0xFD, 0xB4}},
      {"empty", {}},
      {"no sync bits", MpegAudioFrame(0x12, 0x0D, 0xB4, 0x04)},
      {"eleventh sync bit clear", MpegAudioFrame(0xFF, 0xDD, 0xB4, 0x04)},
  };
  for (const Case& c : cases) {
    ParserHarness h;
    EXPECT_EQ(VFW_E_UNKNOWN_FILE_TYPE,
              h.parser->CreateMpegAudioStream(0xC0, c.payload.data(), LONG(c.payload.size())))
        << c.name;
    // Refusal has to come before a pin is made; a pin left behind would show the host a stream
    // that has no type.
    EXPECT_EQ(0u, h.factory.PinCount()) << c.name;
  }
}

// Frame lengths: layer II 224 kbit/s at 48 kHz is 672 bytes, 128 kbit/s 384;
// at 44.1 kHz 128 kbit/s is 417 bytes, 418 with the padding slot; layer I
// 384 kbit/s at 48 kHz is 384 bytes.
TEST(MpegAudioType, FrameBytesComeFromTheHeader) {
  // The header bytes stand alone here, so the length must be computed from these four bytes
  // without looking for a following frame.
  const struct {
    const char* name;
    Bytes header;
    LONG bytes;
  } cases[] = {
      {"layer II 224k 48k", {0xFF, 0xFD, 0xB4, 0x04}, 672},
      {"layer II 128k 48k", {0xFF, 0xFD, 0x84, 0xC4}, 384},
      {"layer II 128k 44.1k", {0xFF, 0xFD, 0x80, 0x00}, 417},
      {"layer II 128k 44.1k padded", {0xFF, 0xFD, 0x82, 0x00}, 418},
      {"layer I 384k 48k padded", {0xFF, 0xFF, 0xC6, 0x00}, 388},
      {"layer III 128k 48k", {0xFF, 0xFB, 0x94, 0x00}, 384},
      {"free format", {0xFF, 0xFD, 0x04, 0x00}, 0},
      {"no header", {0x12, 0x0D, 0xB4, 0x04}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, MpegAudioFrameBytes(c.header.data())) << c.name;
}

// A payload that starts mid-frame (a recording cut at a pack boundary): the
// type comes from the first header inside it that the next frame's header
// confirms, or the packet is refused.
TEST(MpegAudioType, AHeaderInsideThePayloadNeedsTheNextFrameToConfirmIt) {
  const Bytes frame224 = MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 672);  // stereo, 224k
  const Bytes frame128 = MpegAudioFrame(0xFF, 0xFD, 0x84, 0xC4, 384);  // mono, 128k
  // A header by chance in the middle of the frame before: its frame length
  // points at no header.
  const Bytes chance = Concat({Filler(20), {0xFF, 0xFD, 0x84, 0xC4}, Filler(400)});
  // All four bytes of the next header must be present: with 7 bytes of filler and a 672-byte frame
  // it starts at 679, and a payload of 682 bytes is one too short. It must also agree in layer and
  // sampling rate. A free format header has no length to follow, so it is passed over inside a
  // payload, although FieldTable accepts one at the very start.
  const struct {
    const char* name;
    Bytes payload;
    LONG at;         // where the believed header is, -1 for none
    DWORD bitRate;   // dwHeadBitrate of the type built
  } cases[] = {
      {"two frames after the cut", Concat({Filler(100), frame224, frame224}), 100, 224000},
      {"the next header just fits", Concat({Filler(7), frame224, {0xFF, 0xFD, 0xB4, 0x04}}), 7, 224000},
      {"the next header is cut off", Concat({Filler(7), frame224, {0xFF, 0xFD, 0xB4}}), -1, 0},
      {"one frame, then the payload ends", Concat({Filler(100), frame224}), -1, 0},
      {"a chance header before the frames", Concat({chance, frame128, frame128}), LONG(chance.size()), 128000},
      {"the next header is another layer", Concat({Filler(9), frame224, MpegAudioFrame(0xFF, 0xFB, 0xB4, 0x04)}), -1,
       0},
      {"the next header another sampling rate",
       Concat({Filler(9), frame224, MpegAudioFrame(0xFF, 0xFD, 0xB8, 0x04)}), -1, 0},
      {"free format frames", Concat({Filler(9), MpegAudioFrame(0xFF, 0xFD, 0x04, 0x00, 300), frame224, frame224}), 309,
       224000},
      {"padding slot counted",
       Concat({Filler(3), MpegAudioFrame(0xFF, 0xFD, 0x82, 0x00, 418), MpegAudioFrame(0xFF, 0xFD, 0x80, 0x00)}), 3,
       128000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The search is checked on its own first, then through the stream creation, so a failure shows
    // whether the offset or the type built from it is wrong.
    EXPECT_EQ(c.at, FindMpegAudioHeader(c.payload.data(), LONG(c.payload.size())));
    ParserHarness h;
    const HRESULT hr = h.parser->CreateMpegAudioStream(0xC0, c.payload.data(), LONG(c.payload.size()));
    if (c.at < 0) {
      EXPECT_EQ(VFW_E_UNKNOWN_FILE_TYPE, hr);
      EXPECT_EQ(0u, h.factory.PinCount());
      continue;
    }
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(c.bitRate, FormatAs<MPEG1WAVEFORMAT>(h.Pin(L"Audio")->MediaTypes()[0]).dwHeadBitrate);
  }
}

// The 23 bytes of an AC-3 wave format.
Bytes Ac3Format(WORD channels, DWORD rate, DWORD avg, WORD align, BYTE bigEndian) {
  Bytes b = {0x00, 0x20, uint8_t(channels), uint8_t(channels >> 8)};
  for (DWORD v : {rate, avg}) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  Append(&b, {uint8_t(align), uint8_t(align >> 8), 0, 0, 5, 0, bigEndian, 0, 0, 0, 0});
  return b;
}

// Copies the block so that it can be compared as a whole. A type without a format block has length
// zero and gives an empty vector.
Bytes FormatBytes(const CMediaType& mt) { return Bytes(mt.pbFormat, mt.pbFormat + mt.cbFormat); }

struct Ac3Case {
  const char* name;
  Bytes payload;
  BOOL hasSub;
  BYTE sub;
  // Bytes in front of the elementary data: 4 with a DVD header, 0 when the payload starts with the
  // AC-3 frame itself. It stays 4 when the sync word comes later, as in the 0x87 row with nine
  // filler bytes.
  LONG skip;
  Bytes format;
};

// Ac3Frame takes the sampling code and the frame size code. A frame holds 1536 samples, so the
// alignment is bytes per second * 1536 / rate: 56000 * 1536 / 48000 = 1792, and 80000 * 1536 /
// 44100 = 2786.4, stored as 2786. The last argument of Ac3Format is 1 for the sync word 0B 77 and
// 0 for the swapped order 77 0B.
TEST(Ac3Type, DetectionTable) {
  const Ac3Case cases[] = {
      {"DVD header, 448k 48k", Concat({{0x80, 0x01, 0x00, 0x05}, Ac3Frame(0, 30)}), TRUE, 0x80, 4,
       Ac3Format(6, 48000, 56000, 1792, 1)},
      {"byte-swapped", Concat({{0x80, 0x01, 0x00, 0x05}, Ac3Frame(0, 30, true)}), TRUE, 0x80, 4,
       Ac3Format(6, 48000, 56000, 1792, 0)},
      {"sub-stream 0x87, sync later", Concat({{0x87, 0x01, 0x00, 0x05}, Filler(9), Ac3Frame(1, 37)}), TRUE,
       0x87, 4, Ac3Format(6, 44100, 80000, 2786, 1)},
      {"no DVD header", Ac3Frame(2, 0), FALSE, 0, 0, Ac3Format(6, 32000, 4000, 192, 1)},
      {"fscod 3 reads as 48k", Concat({{0x81, 1, 0, 5}, Ac3Frame(3, 16)}), TRUE, 0x81, 4,
       Ac3Format(6, 48000, 16000, 512, 1)},
  };
  for (const Ac3Case& c : cases) {
    ParserHarness h;
    ASSERT_EQ(S_OK, h.parser->CreateAc3Stream(0xBD, c.payload.data(), LONG(c.payload.size()))) << c.name;
    auto chain = h.Chain(0xBD);
    ASSERT_EQ(1u, chain.size());
    EXPECT_EQ(KIND_AC3, chain[0]->m_kind) << c.name;
    EXPECT_EQ(c.hasSub, chain[0]->m_bHasSubstream) << c.name;
    EXPECT_EQ(c.sub, chain[0]->SubstreamId()) << c.name;
    EXPECT_EQ(c.skip, chain[0]->m_cbPayloadSkip) << c.name;
    auto types = h.Pin(L"AC3")->MediaTypes();
    ASSERT_EQ(2u, types.size()) << c.name;
    EXPECT_EQ(MEDIATYPE_Audio, types[0].majortype);
    EXPECT_EQ(MEDIASUBTYPE_DOLBY_AC3, types[0].subtype);
    EXPECT_EQ(FORMAT_WaveFormatEx, types[0].formattype);
    EXPECT_EQ(c.format, FormatBytes(types[0])) << c.name;
    // The same type again as whole PES packets.
    EXPECT_EQ(MEDIATYPE_MPEG2_PES, types[1].majortype);
    EXPECT_EQ(MEDIASUBTYPE_DOLBY_AC3, types[1].subtype);
    EXPECT_EQ(FORMAT_WaveFormatEx, types[1].formattype);
    EXPECT_EQ(c.format, FormatBytes(types[1])) << c.name;
  }
}

TEST(Ac3Type, RejectionTable) {
  // Swapping exchanges the bytes of each pair, so the byte with the rate and size codes, at offset
  // 4 from a plain sync word, is at offset 5 here. Five bytes from the sync word on are therefore
  // one too few, while the plain form below lacks its offset 4.
  Bytes swappedAtEnd = Concat({{0x80, 1, 0, 5}, Filler(20), {0x77, 0x0B, 0x34, 0x12, 0x40}});
  Bytes plainAtEnd = Concat({{0x80, 1, 0, 5}, Filler(20), {0x0B, 0x77, 0x12, 0x34}});
  // Frame size code 38 is the first one past the valid range of 0 to 37; 37 itself is accepted in
  // DetectionTable.
  struct Case {
    const char* name;
    Bytes payload;
  } cases[] = {
      {"no sync word", Concat({{0x80, 1, 0, 5}, Filler(100)})},
      {"frmsizecod 38", Concat({{0x80, 1, 0, 5}, Ac3Frame(0, 38)})},
      {"frmsizecod 63", Ac3Frame(0, 63)},
      // The header byte would lie beyond the payload.
      {"byte-swapped sync at the end", swappedAtEnd},
      {"sync at the end", plainAtEnd},
      {"only a DVD header", {0x80, 1, 0, 5}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    ParserHarness h;
    EXPECT_EQ(VFW_E_UNKNOWN_FILE_TYPE, h.parser->CreateAc3Stream(0xBD, c.payload.data(), LONG(c.payload.size())))
        << c.name;
    EXPECT_EQ(0u, h.factory.PinCount()) << c.name;
  }
}

struct LpcmCase {
  const char* name;
  uint8_t sub, q5;
  WORD channels;
  DWORD rate, avg;
  WORD align, bits;
};

// q5: word length (bits 7-6: 16, 20, 24 bits), sampling frequency (bits
// 5-4), channels - 1 (bits 2-0). 20- and 24-bit samples are packed in pairs
// per channel, so a block is two sample frames.
TEST(LpcmType, FieldTable) {
  const LpcmCase cases[] = {
      {"96k stereo", 0xA0, 0x31, 2, 96000, 384000, 4, 16},
      {"48k stereo", 0xA1, 0x01, 2, 48000, 192000, 4, 16},
      {"sampling bits 10", 0xA2, 0x27, 8, 96000, 1536000, 16, 16},
      {"48k mono, 24-bit", 0xA7, 0x80, 1, 48000, 144000, 6, 24},
      {"48k stereo, 24-bit", 0xA0, 0x81, 2, 48000, 288000, 12, 24},
      {"96k stereo, 20-bit", 0xA0, 0x51, 2, 96000, 480000, 10, 20},
      {"48k mono, 20-bit", 0xA3, 0x40, 1, 48000, 120000, 5, 20},
      {"48k 6 channels, 24-bit", 0xA0, 0x85, 6, 48000, 864000, 36, 24},
      {"reserved word length, as 16-bit", 0xA0, 0xC1, 2, 48000, 192000, 4, 16},
  };
  for (const LpcmCase& c : cases) {
    ParserHarness h;
    const Bytes payload = LpcmPayload(c.sub, c.q5);
    ASSERT_EQ(S_OK, h.parser->CreateLpcmStream(0xBD, payload.data(), LONG(payload.size()))) << c.name;
    auto chain = h.Chain(0xBD);
    ASSERT_EQ(1u, chain.size());
    EXPECT_EQ(KIND_LPCM, chain[0]->m_kind);
    EXPECT_EQ(c.sub, chain[0]->SubstreamId());
    // One sub-stream byte and six header bytes precede the samples.
    EXPECT_EQ(7, chain[0]->m_cbPayloadSkip);
    auto types = h.Pin(L"LPCM")->MediaTypes();
    ASSERT_EQ(2u, types.size());
    EXPECT_EQ(MEDIATYPE_Audio, types[0].majortype);
    EXPECT_EQ(MEDIASUBTYPE_DVD_LPCM_AUDIO, types[0].subtype);
    EXPECT_EQ(FORMAT_WaveFormatEx, types[0].formattype);
    EXPECT_EQ(MEDIATYPE_MPEG2_PES, types[1].majortype);
    EXPECT_EQ(MEDIASUBTYPE_DVD_LPCM_AUDIO, types[1].subtype);
    ASSERT_EQ(18u, types[0].cbFormat);
    auto f = FormatAs<WAVEFORMATEX>(types[0]);
    EXPECT_EQ(0, f.wFormatTag) << c.name;
    EXPECT_EQ(c.channels, f.nChannels) << c.name;
    EXPECT_EQ(c.rate, f.nSamplesPerSec) << c.name;
    EXPECT_EQ(c.avg, f.nAvgBytesPerSec) << c.name;
    EXPECT_EQ(c.align, f.nBlockAlign) << c.name;
    EXPECT_EQ(c.bits, f.wBitsPerSample) << c.name;
    EXPECT_EQ(0, f.cbSize) << c.name;
    EXPECT_EQ(FormatBytes(types[0]), FormatBytes(types[1]));
  }
}

// 0xA8 lies just past the LPCM range, whose last id 0xA7 is accepted in FieldTable. Six bytes are
// enough for detection although the payload skip is 7, so code that delivers such a packet cannot
// assume that samples follow.
TEST(LpcmType, AcceptanceByHeaderBytes) {
  struct Case {
    const char* name;
    Bytes payload;
    bool accepted;
  } cases[] = {
      {"sub-stream 0xA8", LpcmPayload(0xA8, 0x01), false},
      {"sub-stream 0x98", LpcmPayload(0x98, 0x01), false},
      // Only q0 and q5 are read: six bytes are enough, five are not.
      {"six header bytes", {0xA0, 0x01, 0x00, 0x04, 0x00, 0x01}, true},
      {"five header bytes", {0xA0, 0x01, 0x00, 0x04, 0x00}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    ParserHarness h;
    EXPECT_EQ(c.accepted ? S_OK : VFW_E_UNKNOWN_FILE_TYPE,
              h.parser->CreateLpcmStream(0xBD, c.payload.data(), LONG(c.payload.size())))
        << c.name;
    EXPECT_EQ(c.accepted ? 1u : 0u, h.factory.PinCount()) << c.name;
  }
}

TEST(SubpictureType, DetectionAndType) {
  // All 256 first bytes are tried, so both edges are covered: 0x1F and 0x40 are refused, 0x20 and
  // 0x3F accepted.
  for (int q0 = 0; q0 < 256; ++q0) {
    ParserHarness h;
    const Bytes payload = SubpicturePayload(uint8_t(q0), 4);
    HRESULT hr = h.parser->CreateSubpictureStream(0xBD, payload.data(), LONG(payload.size()));
    const bool accepted = q0 >= 0x20 && q0 <= 0x3F;
    ASSERT_EQ(accepted ? S_OK : VFW_E_UNKNOWN_FILE_TYPE, hr) << q0;
    if (!accepted) continue;
    auto types = h.Pin(L"Subpicture")->MediaTypes();
    ASSERT_EQ(2u, types.size());
    EXPECT_EQ(MEDIATYPE_Video, types[0].majortype);
    EXPECT_EQ(MEDIASUBTYPE_DVD_SUBPICTURE, types[0].subtype);
    EXPECT_EQ(GUID_NULL, types[0].formattype);
    EXPECT_EQ(0u, types[0].cbFormat);
    EXPECT_EQ(TRUE, types[0].bFixedSizeSamples);
    EXPECT_EQ(FALSE, types[0].bTemporalCompression);
    EXPECT_EQ(1u, types[0].lSampleSize);
    EXPECT_EQ(MEDIATYPE_MPEG2_PES, types[1].majortype);
    EXPECT_EQ(MEDIASUBTYPE_DVD_SUBPICTURE, types[1].subtype);
    EXPECT_EQ(BYTE(q0), h.Chain(0xBD)[0]->SubstreamId());
    EXPECT_EQ(1, h.Chain(0xBD)[0]->m_cbPayloadSkip);
  }
  ParserHarness h;
  // With a length of zero the pointer must not be read, not even for the sub-stream byte.
  EXPECT_EQ(VFW_E_UNKNOWN_FILE_TYPE, h.parser->CreateSubpictureStream(0xBD, nullptr, 0));
}

struct ForcedTypeCase {
  const char* name;
  LONG kind;
  // The rate is in kHz and is multiplied by 1000, so 44 gives 44000, not 44100.
  BYTE channels, rate;
  const wchar_t* pin;
  GUID major, subtype, format;
  Bytes block;
};

// Gives the 18 bytes of a WAVEFORMATEX with an extra size of zero, little-endian like Ac3Format.
Bytes Wave(WORD tag, WORD ch, DWORD rate, DWORD avg, WORD align, WORD bits) {
  Bytes b = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(ch), uint8_t(ch >> 8)};
  for (DWORD v : {rate, avg}) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  Append(&b, {uint8_t(align), uint8_t(align >> 8), uint8_t(bits), uint8_t(bits >> 8), 0, 0});
  return b;
}

// Without a payload the types come from the arguments alone. AC-3 assumes 448 kbit/s, hence 56000
// bytes per second whatever the rate. Its alignment is rounded to the nearest byte here: 56000 *
// 1536 / 44000 = 1954.9 gives 1955. A rate of zero gives 0xFFFF. LPCM keeps 16 bits even when
// channels and rate are zero.
TEST(ForcedTypes, Table) {
  const ForcedTypeCase cases[] = {
      {"AC-3 6 ch 48k", KIND_AC3, 6, 48, L"AC3", MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3,
       FORMAT_WaveFormatEx, Ac3Format(6, 48000, 56000, 1792, 1)},
      {"AC-3 from the control interface", KIND_AC3, 0, 0, L"AC3", MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3,
       FORMAT_WaveFormatEx, Ac3Format(0, 0, 56000, 0xFFFF, 1)},
      {"AC-3 2 ch 44k", KIND_AC3, 2, 44, L"AC3", MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3,
       FORMAT_WaveFormatEx, Ac3Format(2, 44000, 56000, 1955, 1)},
      {"LPCM 0 0", KIND_LPCM, 0, 0, L"LPCM", MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO,
       FORMAT_WaveFormatEx, Wave(0, 0, 0, 0, 0, 16)},
      {"LPCM 2 ch 48k", KIND_LPCM, 2, 48, L"LPCM", MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO,
       FORMAT_WaveFormatEx, Wave(0, 2, 48000, 192000, 4, 16)},
      {"subpicture", KIND_SUBPICTURE, 0, 0, L"Subpicture", MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE,
       GUID_NULL, {}},
  };
  for (const ForcedTypeCase& c : cases) {
    ParserHarness h;
    h.parser->AddPrivateStream(c.kind, c.channels, c.rate);
    CRecordingStreamSink* pin = h.Pin(c.pin);
    // Looked up by name and checked before use, because the result of AddPrivateStream is not
    // examined; a kind that made no pin shows up here.
    ASSERT_NE(nullptr, pin) << c.name;
    auto types = pin->MediaTypes();
    ASSERT_EQ(1u, types.size()) << c.name;  // forced types have no PES variant
    EXPECT_EQ(c.major, types[0].majortype) << c.name;
    EXPECT_EQ(c.subtype, types[0].subtype) << c.name;
    EXPECT_EQ(c.format, types[0].formattype) << c.name;
    EXPECT_EQ(TRUE, types[0].bFixedSizeSamples) << c.name;
    EXPECT_EQ(1u, types[0].lSampleSize) << c.name;
    EXPECT_EQ(c.block, FormatBytes(types[0])) << c.name;
  }
}

TEST(PrivateStreamChain, DetectorsAreTriedInOrder) {
  struct Case {
    const char* name;
    Bytes payload;
    HRESULT result;
    // The names of all pins made, so a payload that a second detector also took would fail by its
    // extra name.
    std::vector<std::wstring> pins;
  } cases[] = {
      {"AC-3", Concat({DvdAc3Header(0x80), Ac3Frame(0, 30)}), S_OK, {L"AC3"}},
      {"LPCM", LpcmPayload(0xA0, 0x01), S_OK, {L"LPCM"}},
      {"subpicture", SubpicturePayload(0x20), S_OK, {L"Subpicture"}},
      {"none", Concat({{0x90}, Filler(40)}), VFW_E_UNKNOWN_FILE_TYPE, {}},
  };
  for (const Case& c : cases) {
    ParserHarness h;
    EXPECT_EQ(c.result, h.parser->DiscoverPrivateStream(0xBD, c.payload.data(), LONG(c.payload.size())))
        << c.name;
    EXPECT_EQ(c.pins, h.factory.Names()) << c.name;
  }
  // DiscoverStream: a packet that already has a record, and ids without a detector.
  ParserHarness h;
  const Bytes sub = SubpicturePayload(0x20);
  // DiscoverStream takes the id with the start code prefix, 0x1BD, where DiscoverPrivateStream
  // takes 0xBD. The second call for the same packet still returns S_OK but must not add another
  // pin.
  EXPECT_EQ(S_OK, h.parser->DiscoverStream(0x1BD, sub.data(), LONG(sub.size())));
  EXPECT_EQ(S_OK, h.parser->DiscoverStream(0x1BD, sub.data(), LONG(sub.size())));
  EXPECT_EQ(1u, h.factory.PinCount());
  // S_FALSE sets an id that has no detector apart from a payload that its detectors refused, which
  // is VFW_E_UNKNOWN_FILE_TYPE. The payload would be a good subpicture, so the id alone decides.
  EXPECT_EQ(S_FALSE, h.parser->DiscoverStream(0x1BF, sub.data(), LONG(sub.size())));
  EXPECT_EQ(S_FALSE, h.parser->DiscoverStream(0x1F0, sub.data(), LONG(sub.size())));
}

}  // namespace
}  // namespace qor_test
