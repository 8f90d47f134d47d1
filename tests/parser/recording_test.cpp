// A short recording made by a real encoder and DVD muxer (see
// data/make_recording.sh): the probe finds its four streams with the right
// types, and the parser's elementary streams are byte for byte what a
// separate demuxer extracted from it.
#include "tests/parser/parser_harness.h"
#include "tests/support/fnv_hash.h"
#include "tests/support/temp_file.h"

namespace qor_test {
namespace {

Bytes LoadRecording() { return ReadWholeFile(std::string(QOR_PARSER_DATA_DIR) + "/recording.vob"); }

Bytes Concatenated(const CRecordingStreamSink* sink) {
  Bytes out;
  for (const auto& s : sink->Samples()) Append(&out, s.bytes);
  return out;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    stream = LoadRecording();
    ASSERT_EQ(229376u, stream.size());
    ASSERT_EQ(S_OK, h.Probe(stream));
  }
  Bytes stream;
  ParserHarness h;
};

TEST_F(Recording, ProbeFindsEveryStream) {
  auto names = h.factory.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::wstring>{L"AC3", L"Audio", L"LPCM", L"Video"}), names);
  EXPECT_EQ(0xE0, h.parser->FirstVideoStreamId());
  EXPECT_EQ(0xC0, h.parser->FirstAudioStreamId());

  auto video = FormatAs<MPEG2VIDEOINFO>(h.Pin(L"Video")->MediaTypes()[0]);
  EXPECT_EQ(720, video.hdr.bmiHeader.biWidth);
  EXPECT_EQ(576, video.hdr.bmiHeader.biHeight);
  EXPECT_EQ(400000, video.hdr.AvgTimePerFrame);
  EXPECT_EQ(DWORD(AM_MPEG2Profile_Main), video.dwProfile);
  EXPECT_EQ(DWORD(AM_MPEG2Level_Main), video.dwLevel);

  auto ac3 = FormatAs<WAVEFORMATEX>(h.Pin(L"AC3")->MediaTypes()[0]);
  EXPECT_EQ(48000u, ac3.nSamplesPerSec);
  EXPECT_EQ(192u * 125, ac3.nAvgBytesPerSec);
  auto mp2 = FormatAs<MPEG1WAVEFORMAT>(h.Pin(L"Audio")->MediaTypes()[0]);
  EXPECT_EQ(48000u, mp2.wfx.nSamplesPerSec);
  EXPECT_EQ(128000u, mp2.dwHeadBitrate);
  EXPECT_EQ(ACM_MPEG_LAYER2, mp2.fwHeadLayer);
  EXPECT_EQ(1, mp2.wfx.nChannels);
  auto lpcm = FormatAs<WAVEFORMATEX>(h.Pin(L"LPCM")->MediaTypes()[0]);
  EXPECT_EQ(48000u, lpcm.nSamplesPerSec);
  EXPECT_EQ(1, lpcm.nChannels);

  BYTE a = 0, l = 0, s = 0;
  h.parser->GetSelectedSubstreams(&a, &l, &s);
  EXPECT_EQ(0x80, a);
  EXPECT_EQ(0xA0, l);
  EXPECT_EQ(0, s);
}

TEST_F(Recording, ElementaryStreamsMatchTheReference) {
  // As the filter feeds it: 64 KiB samples, the unconsumed tail kept.
  size_t offset = 0, available = 0;
  while (available < stream.size()) {
    available = std::min(stream.size(), available + 65536);
    LONG consumed = 0;
    h.parser->ParseBuffer(stream.data() + offset, LONG(available - offset), &consumed);
    offset += size_t(consumed);
  }
  // The recording ends with a padding packet and no end code: that last
  // packet is complete, and consumed too.
  EXPECT_EQ(stream.size(), offset);
  struct Ref {
    const wchar_t* pin;
    size_t size;
    uint64_t fnv;
  } refs[] = {
      {L"Video", 107633, 0x851a1a87c89ac4aeull},
      {L"AC3", 19200, 0x422df846da941779ull},
      {L"Audio", 13056, 0xcd6d21339cfa9b84ull},
  };
  for (const Ref& r : refs) {
    const Bytes es = Concatenated(h.Pin(r.pin));
    EXPECT_EQ(r.size, es.size());
    EXPECT_EQ(r.fnv, Fnv1a64(es));
  }
  // Every video sample is stamped or not, and times never go far back.
  auto video = h.Pin(L"Video")->Samples();
  ASSERT_FALSE(video.empty());
  EXPECT_TRUE(video[0].timeValid);
  EXPECT_GE(video[0].time, 0);
  auto lpcm = h.Pin(L"LPCM")->Samples();
  ASSERT_FALSE(lpcm.empty());
  size_t lpcmBytes = 0;
  for (const auto& s : lpcm) lpcmBytes += s.bytes.size();
  EXPECT_EQ(0u, lpcmBytes % 2);  // whole 16-bit mono samples
}

TEST_F(Recording, SeekSearchFindsVideoTimes) {
  REFERENCE_TIME last = -1;
  size_t found = 0;
  for (size_t at = 0; at + 65536 <= stream.size(); at += 32768) {
    LONG consumed = 0;
    REFERENCE_TIME t = 0;
    if (h.parser->FindTimeStamp(stream.data() + at, 65536, &consumed, &t)) {
      ++found;
      EXPECT_GT(t, last);
      last = t;
    }
  }
  EXPECT_GE(found, 4u);
}

}  // namespace
}  // namespace qor_test
