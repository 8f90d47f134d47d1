// Recordings whose first video sequence header lies beyond the probe
// window (tests/data/late_video, made by make_late_video.sh): cut in the
// middle of a GOP from a DVD-style and from a plain mux, and one whose video
// starts 5.5 s in, each cut again every 200,003 bytes. The probe reads on for
// the header, the Video pin comes from it and delivery starts there: every
// pin's bytes are ffmpeg's extraction from the same cut, and where ffmpeg
// finds no video there is no Video pin. A recording that grows while the
// input connects is waited for up to the header.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/fnv_hash.h"
#include "tests/timeshift/extraction_reference_support.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

struct LateCut {
  std::string name;  // "late_dvd@200003"
  std::string file;  // under tests/data/late_video
  size_t offset = 0;  // the cut keeps the file's bytes from here on
};

std::vector<LateCut> ReadLateCuts() {
  std::ifstream in(DataPath("late_video/reference.txt"));
  std::vector<LateCut> cuts;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    LateCut cut;
    if (words >> tag >> cut.name >> cut.file >> cut.offset && tag == "cut") cuts.push_back(cut);
  }
  return cuts;
}

Bytes ReadLateFile(const std::string& name) {
  std::ifstream in(DataPath("late_video/" + name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WaitUntil(const std::function<bool()>& state) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!state()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct KindPin {
  const char* kind;
  const wchar_t* pin;
};
// "ac3sync": the AC-3 pin starts at its first sync word, a frame a decoder
// can start at, where ffmpeg's copy of a cut keeps the partial frame before
// it; the reference has ffmpeg's extraction from that sync word on too.
const KindPin kKindPins[] = {{"video", L"Video"}, {"audio", L"Audio"}, {"ac3sync", L"AC3"}};

// Plays the whole file through the graph (told it is finished, so that the
// packet its end cuts comes out too) and compares every pin with the
// reference of `name`.
void ExpectAsFfmpegExtracts(TimeshiftGraph& graph, const CTempFile& file, const std::string& name,
                            const ExtractionReference& reference) {
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  CComRef<ITimeshiftRecording> recording;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftRecording, recording.ReceiveVoid()));
  ASSERT_EQ(S_OK, recording->SetRecordingFinished());
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitUntil([&] {
    for (int i = 0; i < graph.OutputCount(); ++i) {
      if (graph.Sink(i) != nullptr && graph.Capture(i).endOfStreams == 0) return false;
    }
    return true;
  }));
  (void)file;
  for (const KindPin& k : kKindPins) {
    SCOPED_TRACE(k.kind);
    const auto it = reference.streams.find(name + " " + k.kind);
    const int index = graph.OutputIndex(k.pin);
    if (it == reference.streams.end()) {
      // ffmpeg finds no such stream: no pin, or one that carries nothing.
      if (index >= 0) {
        EXPECT_EQ(0u, graph.Capture(index).bytes.size());
      }
      continue;
    }
    ASSERT_GE(index, 0);
    const PinCapture c = graph.Capture(index);
    EXPECT_EQ(it->second.size, c.bytes.size());
    EXPECT_EQ(it->second.fnv, Fnv1a64(c.bytes));
  }
  EXPECT_EQ(S_OK, graph.Stop());
}

TEST(LateVideo, EveryCutGivesFfmpegsExtraction) {
  const ExtractionReference reference = ReadExtractionReference("late_video/reference.txt");
  const std::vector<LateCut> cuts = ReadLateCuts();
  ASSERT_EQ(9u, cuts.size());
  int late = 0;
  for (const LateCut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    const Bytes whole = ReadLateFile(cut.file);
    ASSERT_LT(cut.offset, whole.size());
    CTempFile file(Bytes(whole.begin() + long(cut.offset), whole.end()), ".vob");
    TimeshiftGraph graph;
    // AC-3 alone is not taken: the cut beyond the end of the video.
    if (reference.streams.count(cut.name + " video") + reference.streams.count(cut.name + " audio") == 0 &&
        reference.streams.count(cut.name + " ac3") == 1) {
      EXPECT_NE(S_OK, graph.ConnectInput(file.WidePath()));
      continue;
    }
    ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
    // The cuts whose video pin comes from beyond the window.
    if (cut.offset == 0) {
      EXPECT_GE(graph.OutputIndex(L"Video"), 0);
      ++late;
    }
    ExpectAsFfmpegExtracts(graph, file, cut.name, reference);
  }
  EXPECT_EQ(3, late);
}

// The probe window alone, then the rest written on while the input
// connects: the connection waits for the bytes up to the header, as it
// waits for the window.
TEST(LateVideo, AGrowingRecordingIsWaitedForUpToTheHeader) {
  const ExtractionReference reference = ReadExtractionReference("late_video/reference.txt");
  const Bytes whole = ReadLateFile("late_dvd.vob");
  const size_t cbStart = size_t(CMpegPsParser::kProbeWindow);
  CTempFile file(Bytes(whole.begin(), whole.begin() + long(cbStart)), ".vob");
  TimeshiftGraph graph;
  // 16 KiB every 20 ms: the header, 66 KB beyond the window, comes after
  // about 80 ms, well within the connection's wait.
  file.AppendOnThread(whole, {16384}, 20000);
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  EXPECT_GE(graph.OutputIndex(L"Video"), 0);
  file.Join();
  ExpectAsFfmpegExtracts(graph, file, "late_dvd@0", reference);
}

}  // namespace
}  // namespace qor_test
