// A recording a recorder stopped in the middle of a packet (the cuts of
// tests/data/streams/make_finished_cuts.sh), played through the whole graph.
// Told that the recording is finished (ITimeshiftRecording), the filter
// delivers the cut packet as far as the file holds it and ends its streams:
// every pin's bytes are ffmpeg's extraction from the cut file, to the last
// byte. Never told, it waits for the packet's bytes as for a recording being
// written, and a file that grows after all completes it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/fnv_hash.h"
#include "tests/timeshift/extraction_reference_support.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

// One cut: the first `bytes` of a recording under tests/data.
struct FinishedCut {
  std::string name;
  std::string recording;
  size_t bytes = 0;
};

// The "cut" lines of finished_cuts.txt.
std::vector<FinishedCut> ReadCuts() {
  std::ifstream in(DataPath("streams/finished_cuts.txt"));
  std::vector<FinishedCut> cuts;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    FinishedCut cut;
    if (words >> tag >> cut.name >> cut.recording >> cut.bytes && tag == "cut") cuts.push_back(cut);
  }
  return cuts;
}

Bytes ReadData(const std::string& relative) {
  std::ifstream in(DataPath(relative), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reference's stream kinds and the pins that carry them.
struct StreamPin {
  const char* kind;
  const wchar_t* pin;
};
const StreamPin kStreamPins[] = {{"video", L"Video"}, {"audio", L"Audio"}, {"ac3", L"AC3"}};

// Polls a state of the filter until it holds or 20 s have passed.
bool WaitUntil(const std::function<bool()>& state) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!state()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One cut file played through a graph of its own.
class CutPlayback {
 public:
  explicit CutPlayback(const FinishedCut& cut) : m_whole(ReadData(cut.recording)) {
    if (cut.bytes > m_whole.size()) return;
    m_file.reset(new CTempFile(Bytes(m_whole.begin(), m_whole.begin() + long(cut.bytes)), ".vob"));
    m_graph.reset(new TimeshiftGraph());
    m_hr = m_graph->ConnectInput(m_file->WidePath());
    if (m_hr == S_OK) m_hr = m_graph->ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD);
    if (m_hr == S_OK) m_hr = m_graph->Filter()->QueryInterface(IID_ITimeshiftRecording, m_recording.ReceiveVoid());
  }
  ~CutPlayback() {
    m_recording.Reset();
    m_graph.reset();  // before the file goes
  }

  HRESULT Ready() const { return m_graph ? m_hr : E_FAIL; }
  TimeshiftGraph& Graph() { return *m_graph; }
  ITimeshiftRecording* Recording() { return m_recording.Get(); }
  // The rest of the recording, as a recorder that goes on writes it.
  void WriteTheRest() { m_file->Append(m_whole.data() + m_file->Size(), m_whole.size() - m_file->Size()); }

  // The reader has handed over every byte of the file and waits for more,
  // and the output queues have delivered all of it.
  bool AtTheEnd() {
    TIMESHIFT_READER_STATUS status{};
    BOOL bIdle = FALSE;
    m_graph->Filter()->GetReaderStatus(&status);
    m_graph->Filter()->IsDeliveryIdle(&bIdle);
    return status.bWaiting && status.llPosition == LONGLONG(m_file->Size()) && bIdle;
  }
  // Whether any connected pin's sink had an end of stream, or every one.
  bool AnyEnded() { return EndedCount() > 0; }
  bool AllEnded() { return EndedCount() == ConnectedCount(); }

 private:
  int ConnectedCount() {
    int n = 0;
    for (int i = 0; i < m_graph->OutputCount(); ++i) n += m_graph->Sink(i) != nullptr ? 1 : 0;
    return n;
  }
  int EndedCount() {
    int n = 0;
    for (int i = 0; i < m_graph->OutputCount(); ++i) {
      n += m_graph->Sink(i) != nullptr && m_graph->Capture(i).endOfStreams > 0 ? 1 : 0;
    }
    return n;
  }

  Bytes m_whole;                           // the recording the cut comes from
  std::unique_ptr<CTempFile> m_file;       // the cut, as the recorder left it
  std::unique_ptr<TimeshiftGraph> m_graph;  // source -> filter -> sinks
  CComRef<ITimeshiftRecording> m_recording;  // the filter's
  HRESULT m_hr = E_FAIL;                   // what building the graph gave
};

// When the host says the recording is finished: before the run (as with
// --idle-exit 0) or once the reader waits at the end of the data (as when
// the run-end rule decides).
enum WhenTold { TOLD_BEFORE_THE_RUN, TOLD_AT_THE_END };

class FinishedRecording : public ::testing::TestWithParam<WhenTold> {};

TEST_P(FinishedRecording, DeliversTheCutPacketAndEndsEveryStream) {
  const ExtractionReference reference = ReadExtractionReference("streams/finished_cuts.txt");
  const std::vector<FinishedCut> cuts = ReadCuts();
  ASSERT_EQ(6u, cuts.size());
  for (const FinishedCut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    CutPlayback play(cut);
    ASSERT_EQ(S_OK, play.Ready());
    if (GetParam() == TOLD_BEFORE_THE_RUN) {
      ASSERT_EQ(S_OK, play.Recording()->SetRecordingFinished());
    }
    ASSERT_EQ(S_OK, play.Graph().Run());
    if (GetParam() == TOLD_AT_THE_END) {
      ASSERT_TRUE(WaitUntil([&] { return play.AtTheEnd(); }));
      EXPECT_FALSE(play.AnyEnded()) << "a stream ended before the host said the recording is finished";
      ASSERT_EQ(S_OK, play.Recording()->SetRecordingFinished());
    }
    ASSERT_TRUE(WaitUntil([&] { return play.AllEnded(); }));
    int compared = 0;
    for (const StreamPin& sp : kStreamPins) {
      const auto it = reference.streams.find(cut.name + " " + sp.kind);
      if (it == reference.streams.end()) continue;
      SCOPED_TRACE(sp.kind);
      const int index = play.Graph().OutputIndex(sp.pin);
      ASSERT_GE(index, 0);
      const PinCapture c = play.Graph().Capture(index);
      EXPECT_EQ(it->second.size, c.bytes.size());
      EXPECT_EQ(it->second.fnv, Fnv1a64(c.bytes));
      EXPECT_EQ(1, c.endOfStreams);
      ++compared;
    }
    EXPECT_GE(compared, 2);
    EXPECT_EQ(S_OK, play.Graph().Stop());
  }
}

INSTANTIATE_TEST_SUITE_P(Host, FinishedRecording, ::testing::Values(TOLD_BEFORE_THE_RUN, TOLD_AT_THE_END),
                         [](const ::testing::TestParamInfo<WhenTold>& info) {
                           return info.param == TOLD_BEFORE_THE_RUN ? "ToldBeforeTheRun" : "ToldAtTheEnd";
                         });

// Never told, the filter takes the file for a recording being written: the
// cut packet waits for its bytes, no stream ends, and once the recorder
// writes the rest the pins carry what they carry of the whole recording.
TEST(FinishedRecording, NeverToldTheCutPacketWaitsForItsBytes) {
  const ExtractionReference cutReference = ReadExtractionReference("streams/finished_cuts.txt");
  const ExtractionReference wholeReference = ReadExtractionReference("streams/reference.txt");
  int grown = 0;
  for (const FinishedCut& cut : ReadCuts()) {
    SCOPED_TRACE(cut.name);
    CutPlayback play(cut);
    ASSERT_EQ(S_OK, play.Ready());
    ASSERT_EQ(S_OK, play.Graph().Run());
    ASSERT_TRUE(WaitUntil([&] { return play.AtTheEnd(); }));
    EXPECT_FALSE(play.AnyEnded());
    size_t cbDelivered = 0, cbFinished = 0;
    for (const StreamPin& sp : kStreamPins) {
      const auto it = cutReference.streams.find(cut.name + " " + sp.kind);
      if (it == cutReference.streams.end()) continue;
      SCOPED_TRACE(sp.kind);
      const PinCapture c = play.Graph().Capture(play.Graph().OutputIndex(sp.pin));
      EXPECT_LE(c.bytes.size(), it->second.size);
      cbDelivered += c.bytes.size();
      cbFinished += it->second.size;
    }
    // Only a cut inside a packet's header leaves nothing of it to deliver.
    if (cut.name != "dvd_header") {
      EXPECT_LT(cbDelivered, cbFinished);
    }
    // The recordings of streams/ have a reference of their own, whole.
    const std::string prefix = "streams/";
    if (cut.recording.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string whole = cut.recording.substr(prefix.size(), cut.recording.size() - prefix.size() - 4);
    play.WriteTheRest();
    ASSERT_TRUE(WaitUntil([&] { return play.AtTheEnd(); }));
    for (const char* kind : {"video", "audio"}) {
      SCOPED_TRACE(kind);
      const auto it = wholeReference.streams.find(whole + " " + kind);
      ASSERT_NE(wholeReference.streams.end(), it);
      const PinCapture c = play.Graph().Capture(play.Graph().OutputIndex(kind[0] == 'v' ? L"Video" : L"Audio"));
      EXPECT_EQ(it->second.size, c.bytes.size());
      EXPECT_EQ(it->second.fnv, Fnv1a64(c.bytes));
    }
    EXPECT_FALSE(play.AnyEnded());
    ++grown;
  }
  EXPECT_EQ(5, grown);
}

// Nothing to finish without an input; a new connection forgets the word.
TEST(FinishedRecording, HoldsForTheConnectionItWasSaidOf) {
  TimeshiftGraph graph;
  CComRef<ITimeshiftRecording> recording;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftRecording, recording.ReceiveVoid()));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, recording->SetRecordingFinished());
  const FinishedCut cut = ReadCuts().at(0);
  const Bytes whole = ReadData(cut.recording);
  CTempFile file(Bytes(whole.begin(), whole.begin() + long(cut.bytes)), ".vob");
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  EXPECT_EQ(S_OK, recording->SetRecordingFinished());
  ASSERT_EQ(S_OK, graph.DisconnectInput());
  ASSERT_EQ(S_OK, graph.ReconnectInput());
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  TIMESHIFT_READER_STATUS status{};
  ASSERT_TRUE(WaitUntil([&] {
    graph.Filter()->GetReaderStatus(&status);
    return status.bWaiting && status.llPosition == LONGLONG(file.Size());
  }));
  for (int i = 0; i < graph.OutputCount(); ++i) EXPECT_EQ(0, graph.Capture(i).endOfStreams);
  recording.Reset();
  EXPECT_EQ(S_OK, graph.Stop());
}

}  // namespace
}  // namespace qor_test
