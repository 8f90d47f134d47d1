// MPEG-1 system streams as ffmpeg's default .mpg muxer writes them (12-byte
// packs, MPEG-1 packet headers with PTS and DTS), made by
// tests/data/mpeg1_system/make_mpeg1_system.sh, played through the whole
// graph: the same pins as the same streams in an MPEG-2 program stream,
// each stream byte-identical to ffmpeg's stream copy, every stamp one that
// ffprobe lists for the stream.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/support/fnv_hash.h"
#include "tests/timeshift/extraction_reference_support.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

struct SystemCase {
  const char* file;                     // under tests/data/mpeg1_system
  std::vector<std::wstring> pins;       // the pins it gets, in order
};

class Mpeg1System : public ::testing::TestWithParam<SystemCase> {
 protected:
  const ExtractionReference reference = ReadExtractionReference("mpeg1_system/reference.txt");
};

// Waits until the pin holds `size` bytes (or 20 s have gone).
PinCapture WaitForBytes(TimeshiftGraph& graph, int index, size_t size) {
  graph.WaitForBytes(index, size);
  return graph.Capture(index);
}

TEST_P(Mpeg1System, EveryStreamAsFfmpegExtractsItWithItsStamps) {
  const SystemCase& c = GetParam();
  SCOPED_TRACE(c.file);
  TimeshiftGraph graph;
  const std::string path = DataPath(std::string("mpeg1_system/") + c.file);
  ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
  ASSERT_EQ(int(c.pins.size()), graph.OutputCount());
  for (size_t i = 0; i < c.pins.size(); ++i) EXPECT_EQ(c.pins[i], graph.Capture(int(i)).name);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_EQ(1u, reference.base.count(c.file));
  const uint64_t base = reference.base.at(c.file);
  for (const std::wstring& pin : c.pins) {
    const std::string kind = pin == L"Video" ? "video" : "audio";
    SCOPED_TRACE(kind);
    const auto stream = reference.streams.find(std::string(c.file) + " " + kind);
    ASSERT_NE(reference.streams.end(), stream);
    const PinCapture got = WaitForBytes(graph, graph.OutputIndex(pin.c_str()), stream->second.size);
    EXPECT_EQ(stream->second.size, got.bytes.size());
    EXPECT_EQ(stream->second.fnv, Fnv1a64(got.bytes));
    // The stamps: each one a PTS ffprobe lists for the stream, relative to
    // the file's first stamp; every audio packet of these muxes carries one,
    // the video packets in which a picture starts.
    std::set<REFERENCE_TIME> allowed;
    for (int64_t pts : reference.pts.at(std::string(c.file) + " " + kind)) {
      allowed.insert((pts - int64_t(base)) * 10000000 / 90000);
    }
    size_t stamped = 0;
    for (REFERENCE_TIME t : got.starts) {
      if (t == INT64_MIN) continue;
      ++stamped;
      EXPECT_EQ(1u, allowed.count(t)) << t;
    }
    if (kind == "audio") {
      EXPECT_EQ(got.starts.size(), stamped);
    }
    EXPECT_GT(stamped, 8u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, Mpeg1System,
    ::testing::Values(SystemCase{"mpeg1_system.mpg", {L"Video", L"Audio"}},
                      SystemCase{"mpeg2_twin.vob", {L"Video", L"Audio"}},
                      // MPEG-1 video has no pin; its audio has.
                      SystemCase{"mpeg1_video.mpg", {L"Audio"}}),
    [](const ::testing::TestParamInfo<SystemCase>& info) {
      std::string name = info.param.file;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

// The two muxes of the same streams give the same media types.
TEST(Mpeg1SystemTypes, AsTheMpeg2TwinsTypes) {
  auto types = [](const char* file) {
    TimeshiftGraph graph;
    const std::string path = DataPath(std::string("mpeg1_system/") + file);
    EXPECT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
    std::vector<Bytes> formats;
    for (int i = 0; i < graph.OutputCount(); ++i) {
      IEnumMediaTypes* e = nullptr;
      EXPECT_EQ(S_OK, graph.Output(i)->EnumMediaTypes(&e));
      AM_MEDIA_TYPE* pmt = nullptr;
      while (e != nullptr && e->Next(1, &pmt, nullptr) == S_OK) {
        Bytes b(reinterpret_cast<const uint8_t*>(&pmt->majortype), reinterpret_cast<const uint8_t*>(&pmt->majortype) + 32);
        b.insert(b.end(), pmt->pbFormat, pmt->pbFormat + pmt->cbFormat);
        formats.push_back(b);
        DeleteMediaType(pmt);
      }
      SafeRelease(e);
    }
    return formats;
  };
  const std::vector<Bytes> mpeg1 = types("mpeg1_system.mpg");
  EXPECT_EQ(2u, mpeg1.size());
  EXPECT_EQ(types("mpeg2_twin.vob"), mpeg1);
}

}  // namespace
}  // namespace qor_test
