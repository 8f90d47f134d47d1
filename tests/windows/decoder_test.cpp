// The system's MPEG audio decoder (Wine's "MPEG Audio Decoder", which
// decodes through GStreamer) behind the filter's "Audio" pin, as a player
// connects them.
//
// What it does, shown first without the filter, on a small stream cut in
// different places: it decodes a sample only when the sample starts with a
// frame header, and then every frame whose header lies in it, a frame cut
// off at its end from the part the sample holds; a sample that starts
// anywhere else gives nothing. The pin's samples are packet payloads, cut wherever
// the multiplexer cut the packets, so only the few that happen to start
// with a frame are decoded. Regrouped into whole frames in front of the
// decoder (what a player can insert), the same samples decode whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "format_blocks.h"
#include "media_guids.h"
#include "tests/windows/capture_sink_filter.h"
#include "tests/windows/mpeg_audio_framer.h"
#include "tests/windows/push_source_filter.h"
#include "tests/windows/reference_data.h"
#include "tests/windows/relay_filter.h"
#include "tests/windows/test_environment.h"
#include "tests/windows/tone_fixture.h"
#include "tests/windows/wine_graph.h"

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// Bound after which a wait counts as a failure; the streams take far less.
constexpr DWORD kWaitMs = 60000;
// Decoded times are the input's, give or take the rounding of a unit
// conversion on the way.
constexpr REFERENCE_TIME kTimeSlack = 10;

const char kNoDecoder[] =
    "the system has no MPEG audio decoder: under Wine, install gstreamer1.0-libav:i386, "
    "gstreamer1.0-plugins-base:i386 and gstreamer1.0-plugins-good:i386";

HRESULT CreateDecoder(CComRef<IBaseFilter>* pDecoder) {
  return CoCreateInstance(CLSID_CMpegAudioCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          pDecoder->ReceiveVoid());
}

// The time the decoder puts on its output for an input time: the same, but
// a negative time comes back as the count of 100-ns units in its two's
// complement taken as unsigned nanoseconds (about 585 years for any small
// negative time).
REFERENCE_TIME AsDecoded(REFERENCE_TIME t) {
  if (t >= 0) return t;
  return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(t * 100) / 100);
}

// What the decoder gives for a run of input samples, as it behaves: every
// sample that starts with a frame header gives one decoded frame per frame
// whose 4-byte header lies in it, timed from the sample's time on; any
// other sample gives nothing.
struct KeptFrames {
  std::vector<REFERENCE_TIME> starts;  // decoded frames' start times, in order
};

KeptFrames FramesTheDecoderKeeps(const std::vector<CaptureRecord>& input) {
  KeptFrames kept;
  for (const CaptureRecord& r : input) {
    REFERENCE_TIME rtDuration = 0;
    const size_t cbFrame =
        r.data.size() >= 4 ? CMpegAudioFramer::FrameLength(r.data.data(), &rtDuration) : 0;
    if (cbFrame == 0) continue;
    const size_t frames = (r.data.size() - 4) / cbFrame + 1;
    for (size_t j = 0; j < frames; ++j) kept.starts.push_back(AsDecoded(r.rtStart + REFERENCE_TIME(j) * rtDuration));
  }
  return kept;
}

std::vector<BYTE> Concatenated(const std::vector<CaptureRecord>& records) {
  std::vector<BYTE> bytes;
  for (const CaptureRecord& r : records) bytes.insert(bytes.end(), r.data.begin(), r.data.end());
  return bytes;
}

std::vector<CaptureRecord> SamplesOnly(const std::vector<CaptureRecord>& records) {
  std::vector<CaptureRecord> samples;
  for (const CaptureRecord& r : records) {
    if (r.kind == CaptureRecord::kSample) samples.push_back(r);
  }
  return samples;
}

// The decoder's output: 16-bit stereo PCM at 48 kHz.
void ExpectPcmOutput(const CCaptureSinkFilter& sink) {
  CMediaType mt;
  ASSERT_EQ(S_OK, sink.ConnectionType(&mt));
  EXPECT_TRUE(mt.majortype == MEDIATYPE_Audio);
  EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_PCM);
  ASSERT_TRUE(mt.formattype == FORMAT_WaveFormatEx);
  ASSERT_GE(mt.cbFormat, sizeof(WAVEFORMATEX));
  const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  EXPECT_EQ(2, pwfx->nChannels);
  EXPECT_EQ(48000u, pwfx->nSamplesPerSec);
  EXPECT_EQ(16, pwfx->wBitsPerSample);
}

// Each decoded sample is one frame, starting where the expectation says.
void ExpectDecodedFrames(const std::vector<CaptureRecord>& decoded, const std::vector<REFERENCE_TIME>& starts) {
  ASSERT_EQ(starts.size(), decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_EQ(kPcmFrameBytes, decoded[i].data.size()) << i;
    ASSERT_EQ(S_OK, decoded[i].hrTime) << i;
    EXPECT_LE(std::llabs(decoded[i].rtStart - starts[i]), kTimeSlack) << i;
  }
}

// The fixture cut into pieces of one size and pushed into the decoder.
struct Cut {
  const char* name;
  size_t cbPiece;      // bytes per sample (the last one may be shorter)
  bool bRealStop;      // stop at start plus the frame's duration, else one unit after the start
  size_t cPerBatch;    // samples per ReceiveMultiple; 0: one by one through Receive
  REFERENCE_TIME rtBase = kSecond;  // the first frame's time
};

// The bytes of each piece, timed as a splitter times packet payloads: with
// the time of the first frame that begins in it (none when none does).
std::vector<PushedSample> CutTone(const std::vector<BYTE>& tone, const Cut& cut) {
  std::vector<PushedSample> pieces;
  for (size_t at = 0; at < tone.size(); at += cut.cbPiece) {
    const size_t end = std::min(tone.size(), at + cut.cbPiece);
    PushedSample s;
    s.data.assign(tone.begin() + static_cast<std::ptrdiff_t>(at), tone.begin() + static_cast<std::ptrdiff_t>(end));
    const size_t firstFrame = (at + kToneFrameBytes - 1) / kToneFrameBytes;
    if (firstFrame * kToneFrameBytes < end) {
      s.bTimeValid = TRUE;
      s.bSyncPoint = TRUE;
      s.rtStart = cut.rtBase + REFERENCE_TIME(firstFrame) * kToneFrameDuration;
      s.rtStop = s.rtStart + (cut.bRealStop ? kToneFrameDuration : 1);
    }
    pieces.push_back(std::move(s));
  }
  return pieces;
}

// Push source -> decoder -> capturing sink: the pieces, then an end of
// stream; what the sink received once the end of stream has come through.
std::vector<CaptureRecord> DecodePieces(const std::vector<PushedSample>& pieces, size_t cPerBatch) {
  CComRef<IBaseFilter> decoder;
  EXPECT_EQ(S_OK, CreateDecoder(&decoder));
  CComRef<CPushSourceFilter> source = NewTestFilter<CPushSourceFilter>(ToneType());
  CComRef<CCaptureSinkFilter> sink = NewTestFilter<CCaptureSinkFilter>();
  CWineGraph graph;
  if (!decoder || !source || !sink) return {};
  EXPECT_EQ(S_OK, graph.CreateManager());
  EXPECT_EQ(S_OK, graph.Add(source.Get(), L"Source"));
  EXPECT_EQ(S_OK, graph.Add(decoder.Get(), L"Decoder"));
  EXPECT_EQ(S_OK, graph.Add(sink.Get(), L"Sink"));
  EXPECT_EQ(S_OK, graph.Connect(source.Get(), decoder.Get()));
  EXPECT_EQ(S_OK, graph.Connect(decoder.Get(), sink.Get()));
  EXPECT_EQ(S_OK, graph.Run());
  CPushOutputPin* pOut = source->Output();
  for (size_t i = 0; i < pieces.size();) {
    if (cPerBatch == 0) {
      EXPECT_EQ(S_OK, pOut->Push(pieces[i])) << i;
      ++i;
    } else {
      const size_t n = std::min(cPerBatch, pieces.size() - i);
      const std::vector<PushedSample> batch(pieces.begin() + static_cast<std::ptrdiff_t>(i),
                                            pieces.begin() + static_cast<std::ptrdiff_t>(i + n));
      EXPECT_EQ(S_OK, pOut->PushMultiple(batch)) << i;
      i += n;
    }
  }
  EXPECT_EQ(S_OK, pOut->DeliverEndOfStream());
  EXPECT_TRUE(sink->Log().WaitForEndOfStream(kWaitMs));
  EXPECT_EQ(S_OK, graph.Stop());
  EXPECT_EQ(0, graph.CountEvents(EC_ERRORABORT));
  ExpectPcmOutput(*sink.Get());
  return SamplesOnly(sink->Records());
}

TEST(WineMpegAudioDecoder, DecodesASampleOnlyFromAFrameHeaderAtItsStart) {
  CComRef<IBaseFilter> probe;
  if (FAILED(CreateDecoder(&probe))) GTEST_SKIP() << kNoDecoder;
  probe.Reset();
  const std::vector<BYTE> tone = ToneBytes();
  ASSERT_EQ(kToneFrames * kToneFrameBytes, tone.size());

  const Cut kWhole = {"one whole frame per sample, stop one unit after the start", 576, false, 0};
  const std::vector<CaptureRecord> reference = DecodePieces(CutTone(tone, kWhole), kWhole.cPerBatch);
  ASSERT_EQ(kToneFrames, reference.size());
  const std::vector<BYTE> referencePcm = Concatenated(reference);

  const Cut cuts[] = {
      kWhole,
      {"one whole frame per sample with its real stop", 576, true, 0},
      {"three whole frames per sample, in batches of 8", 3 * 576, true, 8},
      {"the whole stream in one sample", kToneFrames * 576, true, 0},
      {"a DVD pack's payload per sample", 2019, false, 0},
      {"one and a half frames per sample", 864, true, 0},
      {"half a frame per sample", 288, true, 0},
      {"a frame and three bytes of the next per sample", 579, true, 0},
      {"a frame and the next one's header per sample", 580, true, 0},
      {"one whole frame per sample, from a second before time zero", 576, true, 0, -kSecond},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    const std::vector<PushedSample> pieces = CutTone(tone, cut);
    std::vector<CaptureRecord> input;
    for (const PushedSample& p : pieces) {
      CaptureRecord r;
      r.data = p.data;
      r.rtStart = p.rtStart;
      input.push_back(r);
    }
    const std::vector<CaptureRecord> decoded = DecodePieces(pieces, cut.cPerBatch);
    ExpectDecodedFrames(decoded, FramesTheDecoderKeeps(input).starts);
    // Only whole frames decode to the stream's own PCM (times aside).
    const bool bWholeFrames = cut.cbPiece % kToneFrameBytes == 0;
    EXPECT_EQ(bWholeFrames, Concatenated(decoded) == referencePcm);
  }
}

// The bundled sample's "Audio" pin (MPEG-1 Layer II, 48 kHz, 192 kbit/s,
// 834 frames in 238 packets) through a relay that shows the pin's batches
// and the decoder's answers, into the decoder.
class AudioPinIntoTheDecoder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false)); }
  static void TearDownTestSuite() { RunRegsvr32(ModuleFile(), true); }

  void SetUp() override {
    if (FAILED(CreateDecoder(&decoder))) GTEST_SKIP() << kNoDecoder;
    ASSERT_TRUE(FindDemuxedStream("0xC2", &demuxed));
  }

  // Source -> filter; Audio -> relay -> decoder -> sink; runs until the
  // decoder has answered for every payload of the stream, then ends the
  // stream behind the relay and waits for the end to reach the sink.
  void PlayThrough(CRelayFilter::Mode mode) {
    relay = NewTestFilter<CRelayFilter>(mode);
    sink = NewTestFilter<CCaptureSinkFilter>();
    ASSERT_TRUE(relay && sink);
    ASSERT_EQ(S_OK, graph.Open(SourceFile("host/sample/sample.vob")));
    ASSERT_EQ(S_OK, graph.AddBehind(L"Audio", relay.Get(), L"Relay"));
    ASSERT_EQ(S_OK, graph.Add(decoder.Get(), L"Decoder"));
    ASSERT_EQ(S_OK, graph.Add(sink.Get(), L"Sink"));
    ASSERT_EQ(S_OK, graph.Connect(relay.Get(), decoder.Get()));
    ASSERT_EQ(S_OK, graph.Connect(decoder.Get(), sink.Get()));
    ASSERT_EQ(S_OK, graph.Run());
    // The recording is not growing, but the filter keeps waiting for more:
    // the stream's end is known from its length.
    ASSERT_TRUE(relay->Received().WaitForBytes(demuxed.size, kWaitMs));
    // The relay answers once per payload passed on, or once per frame sent.
    const LONG cAnswers = mode == CRelayFilter::kPassThrough ? relay->Received().SampleCount()
                                                             : LONG(demuxed.size / kToneFrameBytes);
    ASSERT_TRUE(relay->WaitForAnsweredSamples(cAnswers, kWaitMs));
    ASSERT_EQ(S_OK, relay->SendEndOfStream());
    ASSERT_TRUE(sink->Log().WaitForEndOfStream(kWaitMs));
    ASSERT_EQ(S_OK, graph.Stop());
    EXPECT_EQ(0, graph.CountEvents(EC_ERRORABORT));
    ExpectPcmOutput(*sink.Get());
    payloads = SamplesOnly(relay->Received().Records());
    decoded = SamplesOnly(sink->Records());
  }

  CWineGraph graph;
  CComRef<IBaseFilter> decoder;
  CComRef<CRelayFilter> relay;
  CComRef<CCaptureSinkFilter> sink;
  DemuxedStream demuxed;                // what a demuxer extracted of the stream
  std::vector<CaptureRecord> payloads;  // what the Audio pin delivered
  std::vector<CaptureRecord> decoded;   // what the decoder made of it
};

TEST_F(AudioPinIntoTheDecoder, GivesOnlyTheFramesOfPayloadsThatStartWithAFrame) {
  PlayThrough(CRelayFilter::kPassThrough);
  // The pin delivered the whole stream, in batches, and the decoder took
  // every batch.
  const std::vector<BYTE> bytes = Concatenated(payloads);
  EXPECT_EQ(demuxed.size, bytes.size());
  EXPECT_EQ(demuxed.fnv, Fnv1a64(bytes.data(), bytes.size()));
  for (const CRelayFilter::Answer& a : relay->Answers()) {
    EXPECT_TRUE(a.bMultiple);
    EXPECT_EQ(S_OK, a.hr);
  }
  // Yet it decoded only the payloads that start with a frame header: a
  // few frames of the stream's 834.
  const KeptFrames kept = FramesTheDecoderKeeps(payloads);
  EXPECT_LT(kept.starts.size(), demuxed.size / kToneFrameBytes / 10);
  ExpectDecodedFrames(decoded, kept.starts);
}

TEST_F(AudioPinIntoTheDecoder, DecodesTheWholeStreamRegroupedIntoFrames) {
  PlayThrough(CRelayFilter::kWholeMpegAudioFrames);
  ASSERT_FALSE(payloads.empty());
  REFERENCE_TIME rtFrame = 0;
  const size_t cbFrame = CMpegAudioFramer::FrameLength(payloads[0].data.data(), &rtFrame);
  ASSERT_EQ(kToneFrameBytes, cbFrame);  // the sample's audio has the fixture's rate and bit rate
  const size_t frames = demuxed.size / cbFrame;
  // The PCM lasts as long as the stream, within one frame.
  const size_t cbPcm = Concatenated(decoded).size();
  EXPECT_LE(std::abs(static_cast<long>(cbPcm) - static_cast<long>(frames * kPcmFrameBytes)),
            static_cast<long>(kPcmFrameBytes));
  // Frame k is decoded at the first payload's time plus k frames, and the
  // first frame that begins in each payload at that payload's time; the
  // stream's first frame lies before time 0 (the audio starts before the
  // video), and its time comes out of the decoder as a huge one.
  ASSERT_EQ(S_OK, payloads[0].hrTime);
  EXPECT_LT(payloads[0].rtStart, 0);
  std::vector<REFERENCE_TIME> starts;
  for (size_t k = 0; k < frames; ++k) {
    starts.push_back(AsDecoded(payloads[0].rtStart + REFERENCE_TIME(k) * rtFrame));
  }
  ExpectDecodedFrames(decoded, starts);
  size_t offset = 0;
  for (const CaptureRecord& p : payloads) {
    const size_t k = (offset + cbFrame - 1) / cbFrame;
    offset += p.data.size();
    if (k >= decoded.size() || k * cbFrame >= offset) continue;
    EXPECT_LE(std::llabs(decoded[k].rtStart - AsDecoded(p.rtStart)), kTimeSlack) << k;
  }
}

// The framer, without any decoder: wherever the stream is cut, the same
// frames, each timed by the piece it begins in.
TEST(MpegAudioFramer, GivesTheSameFramesWhereverTheStreamIsCut) {
  const std::vector<BYTE> tone = ToneBytes();
  ASSERT_EQ(kToneFrames * kToneFrameBytes, tone.size());
  for (const size_t cbPiece : {size_t(1), size_t(288), size_t(576), size_t(577), size_t(2019), tone.size()}) {
    SCOPED_TRACE(cbPiece);
    const Cut cut = {"", cbPiece, true, 0};
    CMpegAudioFramer framer;
    std::vector<CMpegAudioFramer::Frame> frames;
    for (const PushedSample& p : CutTone(tone, cut)) {
      framer.Add(p.data.data(), p.data.size(), p.bTimeValid ? &p.rtStart : nullptr);
      for (CMpegAudioFramer::Frame f; framer.Next(&f);) frames.push_back(f);
    }
    ASSERT_EQ(kToneFrames, frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_TRUE(std::equal(frames[k].data.begin(), frames[k].data.end(),
                             tone.begin() + static_cast<std::ptrdiff_t>(k * kToneFrameBytes)))
          << k;
      EXPECT_TRUE(frames[k].bTimeValid);
      EXPECT_EQ(kSecond + REFERENCE_TIME(k) * kToneFrameDuration, frames[k].rtStart) << k;
      EXPECT_EQ(frames[k].rtStart + kToneFrameDuration, frames[k].rtStop) << k;
    }
  }
  // Joined mid-frame, it starts at the next header; before any time, its
  // frames have none.
  CMpegAudioFramer framer;
  framer.Add(tone.data() + 100, tone.size() - 100, nullptr);
  CMpegAudioFramer::Frame first;
  ASSERT_TRUE(framer.Next(&first));
  EXPECT_TRUE(std::equal(first.data.begin(), first.data.end(), tone.begin() + kToneFrameBytes));
  EXPECT_FALSE(first.bTimeValid);
}

}  // namespace
