// DVD-style recordings with DTS (made by tests/data/dts/make_dts.sh with
// ffmpeg -f dvd -c:a dca) through the whole graph: a pin "DTS" of its own
// with the core header's channels, rate and bit rate; every pin's bytes as
// ffmpeg's stream copy of its sub-stream; a DTS id chosen on the AC-3 kind
// reaches the DTS pin and leaves the AC-3 pin's choice.
#include <gtest/gtest.h>

#include <cstring>

#include "ifo/stream_kind.h"
#include "parser/dts_header.h"
#include "tests/support/fnv_hash.h"
#include "tests/timeshift/extraction_reference_support.h"
#include "tests/timeshift/timeshift_graph_support.h"
#include "timeshift/timeshift_control.h"

namespace qor_test {
namespace {

class DtsRecording : public ::testing::Test {
 protected:
  void Connect(const char* file) {
    name = file;
    const std::string path = DataPath(std::string("dts/") + file);
    ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
    ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftControl, control.ReceiveVoid()));
  }
  void Run() {
    ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
    ASSERT_EQ(S_OK, graph.Run());
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (int i = 0; i < graph.OutputCount(); ++i) names.push_back(graph.OutputName(i));
    return names;
  }
  WAVEFORMATEX DtsFormat() {
    WAVEFORMATEX out{};
    IEnumMediaTypes* types = nullptr;
    EXPECT_EQ(S_OK, graph.Output(graph.OutputIndex(L"DTS"))->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* pmt = nullptr;
    if (types != nullptr && types->Next(1, &pmt, nullptr) == S_OK) {
      EXPECT_EQ(MEDIATYPE_Audio, pmt->majortype);
      EXPECT_EQ(MEDIASUBTYPE_DTS, pmt->subtype);
      EXPECT_EQ(FORMAT_WaveFormatEx, pmt->formattype);
      EXPECT_EQ(sizeof(WAVEFORMATEX), pmt->cbFormat);
      if (pmt->cbFormat >= sizeof(out)) std::memcpy(&out, pmt->pbFormat, sizeof(out));
      DeleteMediaType(pmt);
    }
    SafeRelease(types);
    return out;
  }
  // Waits until the pin holds as many bytes as ffmpeg extracted of sub-stream
  // `id`, and compares them.
  void ExpectExtracted(const wchar_t* pin, const char* id) {
    SCOPED_TRACE(id);
    const auto it = reference.streams.find(name + " " + id);
    ASSERT_NE(reference.streams.end(), it);
    const int index = graph.OutputIndex(pin);
    ASSERT_GE(index, 0);
    graph.WaitForBytes(index, it->second.size);
    const PinCapture c = graph.Capture(index);
    EXPECT_EQ(it->second.size, c.bytes.size());
    EXPECT_EQ(it->second.fnv, Fnv1a64(c.bytes));
  }

  const ExtractionReference reference = ReadExtractionReference("dts/reference.txt");
  std::string name;
  TimeshiftGraph graph;
  CComRef<ITimeshiftControl> control;
};

TEST_F(DtsRecording, AVideoAc3AndTwoDtsRecordingGetsADtsPinOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Connect("dts_dvd.vob"));
  EXPECT_EQ((std::vector<std::wstring>{L"Video", L"AC3", L"DTS"}), Names());
  // ffprobe: dts, 48000 Hz, stereo, 768 kb/s.
  const WAVEFORMATEX dts = DtsFormat();
  EXPECT_EQ(WAVE_FORMAT_DTS_DVD, dts.wFormatTag);
  EXPECT_EQ(2, dts.nChannels);
  EXPECT_EQ(48000u, dts.nSamplesPerSec);
  EXPECT_EQ(768000u / 8, dts.nAvgBytesPerSec);
  BYTE ac3 = 0, lpcm = 1, sub = 1;
  EXPECT_EQ(S_OK, control->GetSubstreams(&ac3, &lpcm, &sub));
  EXPECT_EQ(0x80, ac3);
  ASSERT_NO_FATAL_FAILURE(Run());
  ExpectExtracted(L"Video", "0x1e0");
  ExpectExtracted(L"AC3", "0x80");
  ExpectExtracted(L"DTS", "0x88");
}

// The IFO lists DTS among the AC-3 streams, and a host or the page chooses
// it there: the DTS pin carries it, the AC-3 pin keeps its AC-3.
TEST_F(DtsRecording, ADtsIdChosenOnTheAc3KindReachesTheDtsPin) {
  ASSERT_NO_FATAL_FAILURE(Connect("dts_dvd.vob"));
  EXPECT_EQ(S_OK, control->SetSubstream(KIND_AC3, 0x89));
  BYTE ac3 = 0, lpcm = 1, sub = 1;
  EXPECT_EQ(S_OK, control->GetSubstreams(&ac3, &lpcm, &sub));
  EXPECT_EQ(0x89, ac3);  // the choice made on the AC-3 kind
  ASSERT_NO_FATAL_FAILURE(Run());
  ExpectExtracted(L"DTS", "0x89");
  ExpectExtracted(L"AC3", "0x80");
}

TEST_F(DtsRecording, FivePointOneWithoutAc3) {
  ASSERT_NO_FATAL_FAILURE(Connect("dts_51.vob"));
  EXPECT_EQ((std::vector<std::wstring>{L"Video", L"DTS"}), Names());
  // ffprobe: dts, 48000 Hz, 6 channels (5.1(side)), 1536 kb/s.
  const WAVEFORMATEX dts = DtsFormat();
  EXPECT_EQ(6, dts.nChannels);
  EXPECT_EQ(48000u, dts.nSamplesPerSec);
  EXPECT_EQ(1536000u / 8, dts.nAvgBytesPerSec);
  // Without an AC-3 pin the AC-3 choice reported is the DTS pin's.
  BYTE ac3 = 0, lpcm = 1, sub = 1;
  EXPECT_EQ(S_OK, control->GetSubstreams(&ac3, &lpcm, &sub));
  EXPECT_EQ(0x88, ac3);
  ASSERT_NO_FATAL_FAILURE(Run());
  ExpectExtracted(L"Video", "0x1e0");
  ExpectExtracted(L"DTS", "0x88");
}

}  // namespace
}  // namespace qor_test
