// Recordings as real recorders and authoring tools leave them (made by
// tests/data/streams/make_streams.sh), played through the whole graph: the
// pins get the types ffprobe reads from the bitstreams, the bytes ffmpeg's
// demuxer extracts, and a seek lands where the search aims, 0.75 to 0.5 s
// before the requested time.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/fnv_hash.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// Where the first time stamp after a seek to T lies, relative to T.
constexpr REFERENCE_TIME kBandFrom = -7500000;
constexpr REFERENCE_TIME kBandTo = -5000000;
// The two cut recordings are 2.1 s and 192 KiB: with video the search stops
// once its interval is 128 KiB wide, so only a time whose trials meet the
// band before that can land in it. Their middle does (the third trial, at
// 48 KiB), and shows the search reads their video time stamps.
constexpr REFERENCE_TIME kSeekInTheMiddle = 12 * kSecond / 10;

struct Extracted {
  size_t size = 0;
  uint64_t fnv = 0;
};

// "stream <recording> <video|audio> size <n> fnv1a64 0x<hex>" lines of
// tests/data/streams/reference.txt, by "<recording> <kind>".
std::map<std::string, Extracted> ReadReference() {
  std::ifstream in(DataPath("streams/reference.txt"));
  std::map<std::string, Extracted> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, name, kind, sizeWord, fnvWord, fnv;
    Extracted e;
    if (!(words >> tag >> name >> kind >> sizeWord >> e.size >> fnvWord >> fnv) || tag != "stream") continue;
    e.fnv = std::stoull(fnv, nullptr, 16);
    out[name + " " + kind] = e;
  }
  return out;
}

class RealRecording : public ::testing::Test {
 protected:
  void Play(const char* name) {
    recording = name;
    const std::string path = DataPath(std::string("streams/") + name + ".vob");
    ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
    ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
    ASSERT_EQ(S_OK, graph.Run());
  }
  // Waits until the pin has received as many bytes as ffmpeg extracted, and
  // compares them.
  void ExpectExtracted(const wchar_t* pin, const char* kind) {
    SCOPED_TRACE(kind);
    const auto it = reference.find(recording + " " + kind);
    ASSERT_NE(reference.end(), it);
    const int index = graph.OutputIndex(pin);
    ASSERT_GE(index, 0);
    graph.WaitForBytes(index, it->second.size);
    const PinCapture c = graph.Capture(index);
    EXPECT_EQ(it->second.size, c.bytes.size());
    EXPECT_EQ(it->second.fnv, Fnv1a64(c.bytes));
  }
  // The offered type's format block as T.
  template <typename T>
  T Format(const wchar_t* pin) {
    T out{};
    const int index = graph.OutputIndex(pin);
    EXPECT_GE(index, 0);
    if (index < 0) return out;
    IEnumMediaTypes* types = nullptr;
    EXPECT_EQ(S_OK, graph.Output(index)->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* pmt = nullptr;
    if (types != nullptr && types->Next(1, &pmt, nullptr) == S_OK) {
      EXPECT_GE(pmt->cbFormat, sizeof(T));
      if (pmt->cbFormat >= sizeof(T)) std::memcpy(&out, pmt->pbFormat, sizeof(T));
      DeleteMediaType(pmt);
    }
    SafeRelease(types);
    return out;
  }
  // Seeks through the pin to each time while the graph plays, and checks
  // where the first stamped sample after the seek's flush lies.
  void ExpectSeeksLandInTheBand(const wchar_t* pin, std::initializer_list<REFERENCE_TIME> targets) {
    const int index = graph.OutputIndex(pin);
    ASSERT_GE(index, 0);
    CComRef<IMediaSeeking> seeking = graph.Seeking(index);
    ASSERT_NE(nullptr, seeking.Get());
    for (REFERENCE_TIME T : targets) {
      SCOPED_TRACE(T);
      ASSERT_EQ(S_OK, SeekTo(seeking.Get(), T));
      EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
      EXPECT_EQ(T, graph.Filter()->GetSeekBase());
      ASSERT_TRUE(WaitAfterFlush(graph, index, 3));
      // The first samples after the flush may carry no time stamp (a plain
      // mux stamps few video packets): wait for the first that does.
      EXPECT_TRUE(WaitForStampAfterFlush(graph, index));
      const REFERENCE_TIME first = FirstTime(AfterLastFlush(graph.Capture(index)));
      EXPECT_GE(first, kBandFrom);
      EXPECT_LE(first, kBandTo);
    }
  }

  const std::map<std::string, Extracted> reference = ReadReference();
  std::string recording;
  TimeshiftGraph graph;
};

TEST_F(RealRecording, ADvdRecordingCutMidGopHasTheAudioTypeOfItsFrames) {
  ASSERT_NO_FATAL_FAILURE(Play("dvd_cut"));
  ASSERT_EQ(2, graph.OutputCount());
  // ffprobe: mp2, 48000 Hz, mono, 128 kb/s; mpeg2video 352x288.
  const MPEG1WAVEFORMAT audio = Format<MPEG1WAVEFORMAT>(L"Audio");
  EXPECT_EQ(48000u, audio.wfx.nSamplesPerSec);
  EXPECT_EQ(1, audio.wfx.nChannels);
  EXPECT_EQ(ACM_MPEG_LAYER2, audio.fwHeadLayer);
  EXPECT_EQ(128000u, audio.dwHeadBitrate);
  EXPECT_EQ(ACM_MPEG_SINGLECHANNEL, audio.fwHeadMode);
  const MPEG2VIDEOINFO video = Format<MPEG2VIDEOINFO>(L"Video");
  EXPECT_EQ(352, video.hdr.bmiHeader.biWidth);
  EXPECT_EQ(288, video.hdr.bmiHeader.biHeight);
  ExpectExtracted(L"Video", "video");
  ExpectExtracted(L"Audio", "audio");
  ExpectSeeksLandInTheBand(L"Video", {kSeekInTheMiddle});
}

TEST_F(RealRecording, APlainRecordingCutMidGopHasItsVideo) {
  ASSERT_NO_FATAL_FAILURE(Play("plain_cut"));
  ASSERT_EQ(2, graph.OutputCount());
  const MPEG2VIDEOINFO video = Format<MPEG2VIDEOINFO>(L"Video");
  EXPECT_EQ(352, video.hdr.bmiHeader.biWidth);
  EXPECT_EQ(288, video.hdr.bmiHeader.biHeight);
  EXPECT_EQ(400000, video.hdr.AvgTimePerFrame);
  const MPEG1WAVEFORMAT audio = Format<MPEG1WAVEFORMAT>(L"Audio");
  EXPECT_EQ(48000u, audio.wfx.nSamplesPerSec);
  EXPECT_EQ(1, audio.wfx.nChannels);
  EXPECT_EQ(ACM_MPEG_LAYER2, audio.fwHeadLayer);
  // The video starts at the first sequence header, 33,580 bytes in, as
  // ffmpeg's extraction does.
  ExpectExtracted(L"Video", "video");
  ExpectExtracted(L"Audio", "audio");
  ExpectSeeksLandInTheBand(L"Video", {kSeekInTheMiddle});
}

// Seeking before anything was delivered: the reader reads from byte 0 until
// the first sequence header, inside a payload here, has gone out, then
// jumps to the position found.
TEST_F(RealRecording, APlainRecordingCutMidGopRestartsAfterASeekBeforeItsFirstHeader) {
  const std::string path = DataPath("streams/plain_cut.vob");
  ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  const int video = graph.OutputIndex(L"Video");
  ASSERT_GE(video, 0);
  CComRef<IMediaSeeking> seeking = graph.Seeking(video);
  ASSERT_EQ(S_OK, SeekTo(seeking.Get(), 19 * kSecond / 10));
  seeking.Reset();
  // On a file this small the search lands at byte 0, where the reader starts
  // for the header anyway: no restart need wait for it then.
  EXPECT_NE(SEEK_SEARCHING, graph.Filter()->GetSeekState());
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 30));
  EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
  const PinCapture c = graph.Capture(video);
  ASSERT_FALSE(c.samples.empty());
  EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0xB3}), Bytes(c.samples[0].begin(), c.samples[0].begin() + 4));
}

TEST_F(RealRecording, TwentyFourBitLpcmIsDescribedAsItIs) {
  ASSERT_NO_FATAL_FAILURE(Play("lpcm24"));
  // ffprobe: pcm_dvd, 48000 Hz, stereo, 24 bits.
  const WAVEFORMATEX lpcm = Format<WAVEFORMATEX>(L"LPCM");
  EXPECT_EQ(48000u, lpcm.nSamplesPerSec);
  EXPECT_EQ(2, lpcm.nChannels);
  EXPECT_EQ(24, lpcm.wBitsPerSample);
  EXPECT_EQ(12, lpcm.nBlockAlign);
  EXPECT_EQ(288000u, lpcm.nAvgBytesPerSec);
  ExpectExtracted(L"LPCM", "audio");
  ExpectExtracted(L"Video", "video");
}

// Neither video nor subpictures: the search goes by the audio's stamps, to
// the middle and near the end of its 10.9 s.
TEST_F(RealRecording, AnAudioOnlyRecordingSeeksByTheAudiosTimes) {
  ASSERT_NO_FATAL_FAILURE(Play("radio"));
  ASSERT_EQ(1, graph.OutputCount());
  ExpectExtracted(L"Audio", "audio");
  ExpectSeeksLandInTheBand(L"Audio", {55 * kSecond / 10, 75 * kSecond / 10, 10 * kSecond, 2 * kSecond});
}

}  // namespace
}  // namespace qor_test
