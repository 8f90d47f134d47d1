// The filter in a graph: which peers and types it connects to, what it
// discovers, the zero-copy path and its buffers, failures downstream, and
// stopping, pausing and seeking from several threads while it streams.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/base/base_output_pin.h"
#include "platform/base/auto_lock.h"
#include "platform/base/com_ref.h"
#include "splitter/sequential_allocator.h"
#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"
#include "timeshift/timeshift_info.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
using Clock = std::chrono::steady_clock;

// Waits (up to 20 s) until the reader has asked for the length n more times
// without reading: it is polling past the end of the data.
bool WaitUntilPolling(const TimeshiftGraph& graph, int n) {
  auto until = Clock::now() + std::chrono::seconds(20);
  QOR_FILE_SOURCE_COUNTERS last = graph.Counters();
  int quiet = 0;
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QOR_FILE_SOURCE_COUNTERS now = graph.Counters();
    if (now.cAlignedReads != last.cAlignedReads) {
      quiet = 0;
    } else if (now.cLengthQueries != last.cLengthQueries) {
      ++quiet;
    }
    last = now;
    if (quiet >= n) return true;
  }
  return false;
}

// A push-mode source: its output pin needs the peer's IMemInputPin.
class CPushSource : public CBaseFilter {
 public:
  CPushSource() : CBaseFilter("push source", nullptr, &m_lock, GUID_NULL), m_pin(this, &m_lock) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  IPin* Pin() { return &m_pin; }

 private:
  class CPushPin : public CBaseOutputPin {
   public:
    CPushPin(CBaseFilter* pFilter, CCritSec* pLock) : CBaseOutputPin("push", pFilter, pLock, &m_hr, L"Out") {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int i, CMediaType* pmt) override {
      if (i != 0) return VFW_S_NO_MORE_ITEMS;
      pmt->InitMediaType();
      pmt->SetType(&MEDIATYPE_Stream);
      pmt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
      return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }
    HRESULT m_hr = S_OK;
  };
  CCritSec m_lock;
  CPushPin m_pin;
};

class Streaming : public ::testing::Test {
 protected:
  void Build(double seconds = 10, SyntheticLayout layout = {}) {
    SyntheticRecording recording(SyntheticRecording::PacksFor(seconds), layout);
    file.Append(recording.All());
    ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  }
  CTempFile file;
  TimeshiftGraph graph;
};

TEST_F(Streaming, ANewFilterHasOnlyItsInputPin) {
  EXPECT_EQ(1, graph.Filter()->GetPinCount());
  EXPECT_EQ(static_cast<CBasePin*>(graph.Filter()->GetInputPin()), graph.Filter()->GetPin(0));
  EXPECT_EQ(nullptr, graph.Filter()->GetPin(1));
  EXPECT_EQ(nullptr, graph.Filter()->GetPin(-1));
  IMemInputPin* push = nullptr;
  EXPECT_EQ(E_NOINTERFACE,
            graph.Filter()->GetInputPin()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&push)));
  EXPECT_EQ(nullptr, push);
  EXPECT_EQ(S_FALSE, graph.Filter()->GetInputPin()->ReceiveCanBlock());
  EXPECT_EQ(E_NOTIMPL, graph.Filter()->GetInputPin()->QueryInternalConnections(nullptr, nullptr));
  // Stopping with an unconnected input still works.
  EXPECT_EQ(S_OK, graph.Pause());
  EXPECT_EQ(S_OK, graph.Stop());
}

TEST_F(Streaming, ConnectionDiscoversThePinsInOrder) {
  Build(10, SyntheticLayout{true, true, true, false, true, true, 0});
  ASSERT_EQ(5, graph.OutputCount());
  std::vector<std::wstring> names;
  for (int i = 0; i < graph.OutputCount(); ++i) names.push_back(graph.OutputName(i));
  EXPECT_EQ((std::vector<std::wstring>{L"Video", L"Audio", L"AC3", L"LPCM", L"Subpicture"}), names);
  // The input allocator was sized for the parser.
  ALLOCATOR_PROPERTIES props{};
  ASSERT_NE(nullptr, graph.Filter()->GetInputAllocator());
  graph.Filter()->GetInputAllocator()->GetProperties(&props);
  EXPECT_EQ(16, props.cBuffers);
  EXPECT_EQ(65536, props.cbBuffer);
}

TEST_F(Streaming, APushModePeerCannotConnect) {
  CPushSource* push = new CPushSource;
  push->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, graph.Graph()->AddFilter(push, L"push"));
  EXPECT_EQ(E_NOINTERFACE, graph.Graph()->ConnectDirect(push->Pin(), graph.Filter()->GetInputPin(), nullptr));
  EXPECT_FALSE(graph.Filter()->GetInputPin()->IsConnected());
  graph.Graph()->RemoveFilter(push);
  push->Release();
}

TEST_F(Streaming, AWrongTypeIsRefusedAndNothingStaysAttached) {
  Build(2);
  ASSERT_EQ(S_OK, graph.DisconnectInput());
  CMediaType video;
  video.InitMediaType();
  video.SetType(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  CMediaType elementary;
  elementary.InitMediaType();
  elementary.SetType(&MEDIATYPE_Stream);
  elementary.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  for (const CMediaType* refused : {&video, &elementary}) {
    EXPECT_TRUE(FAILED(graph.ReconnectInput(refused)));
    EXPECT_FALSE(graph.Filter()->GetInputPin()->IsConnected());
    EXPECT_EQ(nullptr, graph.Filter()->GetInputAllocator());
    EXPECT_EQ(nullptr, graph.Filter()->GetInputPin()->GetReader());
    EXPECT_EQ(1, graph.Filter()->GetPinCount());
    EXPECT_EQ(S_FALSE, graph.Filter()->GetInputPin()->QueryAccept(refused));
  }
  CMediaType any;
  any.InitMediaType();
  any.SetType(&MEDIATYPE_Stream);
  EXPECT_EQ(S_OK, graph.Filter()->GetInputPin()->QueryAccept(&any));
  EXPECT_EQ(S_OK, graph.ReconnectInput(&any));
}

TEST_F(Streaming, ABytesFileThatIsNoProgramStreamIsRefused) {
  Bytes noise(300000);
  uint32_t x = 12345;
  for (auto& b : noise) b = BYTE((x = x * 1103515245 + 12345) >> 24);
  file.Append(noise);
  // The probe's refusal, or the connection's summary of refusals.
  HRESULT hr = graph.ConnectInput(file.WidePath());
  EXPECT_TRUE(hr == VFW_E_TYPE_NOT_ACCEPTED || hr == VFW_E_NO_ACCEPTABLE_TYPES) << std::hex << hr;
  EXPECT_FALSE(graph.Filter()->GetInputPin()->IsConnected());
  EXPECT_EQ(1, graph.Filter()->GetPinCount());
}

TEST_F(Streaming, ConnectDisconnectAndConnectAgain) {
  Build(3);
  const int outputs = graph.OutputCount();
  ASSERT_GT(outputs, 0);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  IPin* firstVideo = graph.Output(0);
  firstVideo->AddRef();
  ASSERT_EQ(S_OK, graph.DisconnectInput());
  EXPECT_EQ(1, graph.Filter()->GetPinCount());
  // A pin somebody still holds lives on, disconnected.
  IPin* peer = nullptr;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, firstVideo->ConnectedTo(&peer));
  firstVideo->Release();

  ASSERT_EQ(S_OK, graph.ReconnectInput());
  EXPECT_EQ(outputs, graph.OutputCount());
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  EXPECT_TRUE(graph.WaitForSamples(0, 10));
  ASSERT_EQ(S_OK, graph.Stop());
}

// Every output sample points into an input buffer.
TEST_F(Streaming, SamplesPointIntoTheInputBuffers) {
  Build(4);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  struct Check {
    CSequentialAllocator* input;
    std::atomic<int> inside{0};
    std::atomic<int> outside{0};
  } check;
  check.input = graph.Filter()->GetInputAllocator();
  for (int i = 0; i < graph.OutputCount(); ++i) {
    graph.Sink(i)->SetSampleCallback(
        [](void* context, IMediaSample* sample) {
          auto* c = static_cast<Check*>(context);
          BYTE* p = nullptr;
          sample->GetPointer(&p);
          (c->input->SampleAt(p) != nullptr ? c->inside : c->outside)++;
        },
        &check);
  }
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(0, 100));
  ASSERT_EQ(S_OK, graph.Stop());
  EXPECT_GT(check.inside.load(), 100);
  EXPECT_EQ(0, check.outside.load());
}

// Held output samples hold their input buffers: with every sample held the
// reader stops at the end of the allocator's 16 buffers, and goes on as soon
// as the samples are released on the sinks' own threads.
TEST_F(Streaming, InputBuffersComeBackOnlyWhenTheirSamplesAreReleased) {
  Build(10);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_HOLD));
  ASSERT_EQ(S_OK, graph.Run());
  auto until = Clock::now() + std::chrono::seconds(20);
  while (graph.Counters().cAlignedReads < 16 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(graph.Counters().cAlignedReads, 16);
  // Stuck, a state and not a pause: the reader waits for a buffer and
  // nothing is on its way to the sinks, which hold all they got, so no
  // buffer can come back.
  TIMESHIFT_BUFFER_WAIT wait{};
  BOOL bIdle = FALSE;
  while (Clock::now() < until) {
    ASSERT_EQ(S_OK, graph.Filter()->GetBufferWait(&wait));
    ASSERT_EQ(S_OK, graph.Filter()->IsDeliveryIdle(&bIdle));
    if (wait.bWaiting && bIdle) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(wait.bWaiting && bIdle) << "the reader never waited for a held buffer";
  QOR_FILE_SOURCE_COUNTERS held = graph.Counters();
  EXPECT_LE(held.cAlignedReads, 16);
  TIMESHIFT_BUFFER_WAIT again{};
  ASSERT_EQ(S_OK, graph.Filter()->GetBufferWait(&again));
  EXPECT_TRUE(again.bWaiting);
  EXPECT_EQ(wait.cWaits, again.cWaits);  // the same wait: nothing came back meanwhile
  EXPECT_EQ(held.cAlignedReads, graph.Counters().cAlignedReads);
  EXPECT_EQ(held.cLengthQueries, graph.Counters().cLengthQueries);  // blocked, not polling
  for (int i = 0; i < graph.OutputCount(); ++i) graph.Sink(i)->SetReleaseMode(QOR_SINK_RELEASE_ON_THREAD);
  for (int i = 0; i < graph.OutputCount(); ++i) graph.Sink(i)->ReleaseHeldSamples();
  until = Clock::now() + std::chrono::seconds(20);
  while (graph.Counters().cAlignedReads <= held.cAlignedReads + 16 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(graph.Counters().cAlignedReads, held.cAlignedReads + 16);
  ASSERT_EQ(S_OK, graph.Stop());
}

// A finished recording: every byte arrives, the last ones in a short read,
// then the reader polls; no end of stream, and Stop returns promptly.
TEST_F(Streaming, AFinishedFilePollsWithoutEndOfStreamAndStopsPromptly) {
  Build(3);
  ASSERT_NE(0u, file.Size() % 65536) << "the recording should end inside a buffer";
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitUntilPolling(graph, 3));
  // Every byte was read once.
  EXPECT_EQ(LONGLONG(file.Size() / 65536) + 1, graph.Counters().cAlignedReads);
  for (int i = 0; i < graph.OutputCount(); ++i) EXPECT_EQ(0, graph.Capture(i).endOfStreams);
  auto started = Clock::now();
  ASSERT_EQ(S_OK, graph.Stop());
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

// The filter's own info interface tells a host what the reader is doing:
// nothing before the input connects, then how far a finished file has been
// handed over and that the reader waits for more.
TEST_F(Streaming, TheInfoInterfaceReportsTheReader) {
  CComRef<ITimeshiftInfo> info;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  EXPECT_EQ(E_POINTER, info->GetReaderStatus(nullptr));
  TIMESHIFT_READER_STATUS status{};
  status.llLength = -1;
  ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
  EXPECT_EQ(0, status.llLength);
  EXPECT_FALSE(status.bRunning);

  Build(3);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  const LONGLONG llReadable = LONGLONG(file.Size());
  const auto until = Clock::now() + std::chrono::seconds(20);
  do {
    ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
    if (status.bWaiting && status.llPosition == llReadable) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (Clock::now() < until);
  EXPECT_TRUE(status.bRunning);
  EXPECT_TRUE(status.bWaiting);
  EXPECT_EQ(llReadable, status.llPosition);
  EXPECT_EQ(llReadable, status.llHanded);
  EXPECT_EQ(LONGLONG(file.Size()), status.llLength);
  EXPECT_EQ(1, status.cWaits);
  ASSERT_EQ(S_OK, graph.Stop());
  ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
  EXPECT_FALSE(status.bRunning);
}

// Waits until the reader has handed over llLength bytes in all and waits at
// the end of the data.
bool WaitUntilHandedAndWaiting(ITimeshiftInfo* pInfo, LONGLONG llHanded, TIMESHIFT_READER_STATUS* pStatus) {
  const auto until = Clock::now() + std::chrono::seconds(20);
  do {
    if (FAILED(pInfo->GetReaderStatus(pStatus))) return false;
    if (pStatus->bWaiting && pStatus->llHanded >= llHanded) return pStatus->llHanded == llHanded;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (Clock::now() < until);
  return false;
}

// Pause while paused or running only sets the state: no new queue (which
// would drop what the old one held) and no new run (which would read the
// recording again from its start).
TEST_F(Streaming, PauseWhileRunningOrPausedRestartsNothing) {
  Build(3);
  CComRef<ITimeshiftInfo> info;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  TIMESHIFT_READER_STATUS status{};
  ASSERT_TRUE(WaitUntilHandedAndWaiting(info.Get(), LONGLONG(file.Size()), &status));
  std::vector<LONG> samples;
  for (int i = 0; i < graph.OutputCount(); ++i) samples.push_back(graph.Capture(i).records.size());

  ASSERT_EQ(S_OK, graph.Pause());  // from running
  ASSERT_EQ(S_OK, graph.Pause());  // from paused
  ASSERT_EQ(S_OK, graph.Run());
  // One more buffer of the recording: the reader reads that and nothing else.
  SyntheticRecording more(SyntheticRecording::PacksFor(4));
  const Bytes all = more.All();
  ASSERT_GT(all.size(), file.Size() + 65536);
  file.Append(all.data() + file.Size(), 65536);
  ASSERT_TRUE(WaitUntilHandedAndWaiting(info.Get(), LONGLONG(file.Size()), &status))
      << "handed over " << status.llHanded << " of " << file.Size();
  for (int i = 0; i < graph.OutputCount(); ++i) {
    const PinCapture c = graph.Capture(i);
    for (const QOR_SINK_RECORD& r : c.records) {
      EXPECT_NE(QOR_SINK_BEGIN_FLUSH, r.kind) << "pin " << i;
      EXPECT_NE(QOR_SINK_END_OF_STREAM, r.kind) << "pin " << i;
    }
    EXPECT_GE(c.records.size(), size_t(samples[size_t(i)])) << "pin " << i;
  }
}

// Each sample reaches its sink within about 100 ms of its full buffer being
// written to the file.
TEST_F(Streaming, ASampleFollowsItsBufferWithinAPoll) {
  SyntheticRecording recording(SyntheticRecording::PacksFor(6));
  const Bytes all = recording.All();
  const size_t initial = 4 * 65536;
  file.Append(all.data(), initial);
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitUntilPolling(graph, 1));
  for (size_t at = initial; at + 65536 <= all.size() && at < initial + 6 * 65536; at += 65536) {
    LONGLONG reads = graph.Counters().cAlignedReads;
    auto written = Clock::now();
    file.Append(all.data() + at, 65536);
    auto until = written + std::chrono::seconds(5);
    while (graph.Counters().cAlignedReads == reads && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 100 ms of poll, and a wide margin for a loaded machine.
    EXPECT_LT(Clock::now() - written, std::chrono::milliseconds(1000));
    EXPECT_EQ(reads + 1, graph.Counters().cAlignedReads);
  }
  ASSERT_EQ(S_OK, graph.Stop());
}

TEST_F(Streaming, ADownstreamFailureAbortsTheStream) {
  Build(10);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  const int video = graph.OutputIndex(L"Video");
  const int audio = graph.OutputIndex(L"Audio");
  graph.Sink(video)->SetReceiveResult(E_FAIL);
  graph.Control()->ClearEvents();
  ASSERT_EQ(S_OK, graph.Run());
  LONG_PTR param = 0;
  ASSERT_EQ(S_OK, graph.Control()->WaitForEvent(EC_ERRORABORT, 20000, &param, nullptr));
  EXPECT_EQ(E_FAIL, HRESULT(param));
  EXPECT_EQ(S_OK, graph.Sink(audio)->WaitForEndOfStream(20000));
  ASSERT_EQ(S_OK, graph.Stop());
}

// The graph stops its filters downstream first; sinks that already stopped
// refuse samples (VFW_E_WRONG_STATE) for the moment the filter still
// streams. That is no error: an ordinary stop reports no EC_ERRORABORT.
// The graph stops downstream filters first, so samples in flight meet a
// stopped sink: one that says so (VFW_E_WRONG_STATE), or a decoder whose
// allocator was decommitted (VFW_E_NOT_COMMITTED). Neither is an error.
class StoppedSinks : public Streaming, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(StoppedSinks, AnOrdinaryStopReportsNoError) {
  Build(30);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  for (int p = 0; p < graph.OutputCount(); ++p) graph.Sink(p)->SetStoppedReceiveResult(GetParam());
  for (int i = 0; i < 20; ++i) {
    graph.Control()->ClearEvents();
    for (int p = 0; p < graph.OutputCount(); ++p) graph.Sink(p)->ClearRecords();
    ASSERT_EQ(S_OK, graph.Run());
    ASSERT_TRUE(graph.WaitForSamples(0, 50 + 40 * i));
    ASSERT_EQ(S_OK, graph.Stop());
    EXPECT_EQ(E_ABORT, graph.Control()->WaitForEvent(EC_ERRORABORT, 0, nullptr, nullptr)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, StoppedSinks, ::testing::Values(VFW_E_WRONG_STATE, VFW_E_NOT_COMMITTED),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(Streaming, AConnectedPinWithoutQueueIgnoresDelivery) {
  Build(2);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  // Stopped: the pins are connected but have no queue, as after a failed
  // activation.
  auto* pin = static_cast<CSplitterOutputPin*>(graph.Output(0));
  BYTE byte = 0;
  EXPECT_NE(S_OK, pin->GetSink()->Deliver(&byte, 1, 0, TRUE));
  pin->SendAnyway();
  EXPECT_EQ(S_OK, pin->DeliverEndOfStream());
  EXPECT_EQ(S_OK, pin->DeliverBeginFlush());
  EXPECT_EQ(S_OK, pin->DeliverEndFlush());
  EXPECT_EQ(0, graph.Capture(0).records.size());
}

TEST_F(Streaming, ManyPauseRunStopCyclesWhileTheFileGrows) {
  SyntheticRecording recording(SyntheticRecording::PacksFor(20));
  const Bytes all = recording.All();
  file.Append(all.data(), all.size() / 8);
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  file.AppendOnThread(all, {7777, 123, 65536}, 500);
  for (int i = 0; i < 40; ++i) {
    graph.Sink(0)->ClearRecords();
    ASSERT_EQ(S_OK, graph.Run());
    if (i % 2 == 0) {
      ASSERT_TRUE(graph.WaitForSamples(0, 1));
    }
    ASSERT_EQ(S_OK, graph.Pause());
    if (i % 3 == 0) {
      ASSERT_EQ(S_OK, graph.Run());
    }
    ASSERT_EQ(S_OK, graph.Stop());
  }
  file.Join();
}

// Stop on the graph's thread while the streaming thread ends its stream
// (a failing sink makes it go through the end-of-stream path) and a third
// thread seeks (begin and end of flush): no deadlock, many times over.
TEST_F(Streaming, StopRacesEndOfStreamAndSeeksWithoutDeadlock) {
  Build(10);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  const int audio = graph.OutputIndex(L"Audio");
  CComRef<IMediaSeeking> seeking = graph.Seeking(graph.OutputIndex(L"Video"));
  ASSERT_TRUE(seeking);
  std::atomic<bool> done{false};
  std::thread seeker([&] {
    for (int i = 0; !done; ++i) {
      REFERENCE_TIME start = (i % 2 == 0) ? kSecond / 3 : 3 * kSecond;
      seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 200; ++i) {
    graph.Sink(audio)->SetReceiveResult(i % 2 == 0 ? E_FAIL : S_OK);
    ASSERT_EQ(S_OK, graph.Run());
    if (i % 4 == 1) graph.WaitForSamples(audio, 1, 2000);
    ASSERT_EQ(S_OK, graph.Stop());
  }
  done = true;
  seeker.join();
}

// A recorder that starts anew in the same file (truncates it and writes it
// again from byte 0) while it plays. The filter's pins, types and time line
// describe the old recording; it says once that the input was cut short,
// ends the stream, and gives nothing of the new file, however far past the
// old end it grows: no splice of the new file's middle onto the old one.
TEST_F(Streaming, ARecordingTruncatedInPlaceEndsWithOneErrorAndNoSplice) {
  Build(0.5);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  CComRef<ITimeshiftInfo> info;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  ASSERT_EQ(S_OK, graph.Run());
  TIMESHIFT_READER_STATUS status{};
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
    BOOL bIdle = FALSE;
    ASSERT_EQ(S_OK, info->IsDeliveryIdle(&bIdle));
    if (status.bWaiting && status.llPosition == LONGLONG(file.Size()) && bIdle) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(LONGLONG(file.Size()), status.llPosition);
  std::vector<LONG> before;
  for (int i = 0; i < graph.OutputCount(); ++i) before.push_back(LONG(graph.Capture(i).samples.size()));

  SyntheticLayout other;
  other.ac3 = false;  // another recording: no AC-3, and longer
  const Bytes next = SyntheticRecording(SyntheticRecording::PacksFor(2.0), other).All();
  file.Replace(Bytes(next.begin(), next.begin() + 8192));
  LONG_PTR hr = 0;
  ASSERT_EQ(S_OK, graph.Control()->WaitForEvent(EC_ERRORABORT, 20000, &hr, nullptr));
  EXPECT_EQ(VFW_E_FILE_TOO_SHORT, HRESULT(hr));
  file.Append(next.data() + 8192, next.size() - 8192);  // far past the old end
  for (int i = 0; i < graph.OutputCount(); ++i) {
    ASSERT_EQ(S_OK, graph.Sink(i)->WaitForEndOfStream(20000));
  }
  ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
  EXPECT_FALSE(status.bRunning);
  for (int i = 0; i < graph.OutputCount(); ++i) {
    const PinCapture c = graph.Capture(i);
    EXPECT_EQ(before[size_t(i)], LONG(c.samples.size())) << "pin " << i;
    EXPECT_EQ(1, c.endOfStreams);
  }
  LONG cEvents = 0, cAborts = 0;
  graph.Control()->GetEventCount(&cEvents);
  for (LONG i = 0; i < cEvents; ++i) {
    LONG code = 0;
    graph.Control()->GetEvent(i, &code, nullptr, nullptr);
    cAborts += code == EC_ERRORABORT;
  }
  EXPECT_EQ(1, cAborts);
  ASSERT_EQ(S_OK, graph.Stop());
}

// A downstream filter that asks the upstream filter for its pins from its
// Receive (a renderer finding the pin it is connected to, a decoder looking
// for the splitter's other outputs): its Receive is on the pin's delivery
// thread, which Stop joins. Here the first Receive waits until Stop has
// begun to take the pins down (the pin's allocator is decommitted), then
// walks the upstream pins: Stop must still finish.
struct PinWalker {
  IBaseFilter* pUpstream;     // the filter under test; borrowed
  IMemAllocator* pAllocator;  // the output pin's allocator, as the sink got it; borrowed
  std::atomic<bool> bWalked{false};
  std::atomic<int> cPins{0};

  static void Callback(void* pContext, IMediaSample*) {
    PinWalker* p = static_cast<PinWalker*>(pContext);
    if (p->bWalked.exchange(true)) return;
    // Stop's first step on the pins decommits their allocators: wait for it.
    for (;;) {
      IMediaSample* pProbe = nullptr;
      const HRESULT hr = p->pAllocator->GetBuffer(&pProbe, nullptr, nullptr, AM_GBF_NOWAIT);
      if (pProbe) pProbe->Release();
      if (hr == VFW_E_NOT_COMMITTED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CComRef<IEnumPins> pins;
    if (FAILED(p->pUpstream->EnumPins(pins.Receive()))) return;
    IPin* pPin = nullptr;
    while (pins->Next(1, &pPin, nullptr) == S_OK) {
      p->cPins.fetch_add(1);
      pPin->Release();
    }
  }
};

TEST_F(Streaming, StopFinishesWhileADownstreamReceiveWalksTheUpstreamPins) {
  // Less than the reader's buffers, so that the samples queued behind the
  // waiting Receive never hold the reader itself.
  Build(0.5);
  const int video = graph.OutputIndex(L"Video");
  ASSERT_EQ(S_OK, graph.ConnectOutput(video, QOR_SINK_RELEASE_IN_RECEIVE));
  CComRef<IPin> peer;
  ASSERT_EQ(S_OK, graph.Output(video)->ConnectedTo(peer.Receive()));
  CComRef<IMemInputPin> input;
  ASSERT_EQ(S_OK, peer->QueryInterface(IID_IMemInputPin, input.ReceiveVoid()));
  CComRef<IMemAllocator> allocator;
  ASSERT_EQ(S_OK, input->GetAllocator(allocator.Receive()));
  PinWalker walker{graph.Filter(), allocator.Get()};
  ASSERT_EQ(S_OK, graph.Sink(video)->SetSampleCallback(&PinWalker::Callback, &walker));
  ASSERT_EQ(S_OK, graph.Run());
  while (!walker.bWalked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::atomic<bool> bStopped{false};
  std::thread stopper([&] {
    EXPECT_EQ(S_OK, graph.Stop());
    bStopped = true;
  });
  const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
  while (!bStopped.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!bStopped.load()) {
    ADD_FAILURE() << "Stop waits for a delivery thread that waits for the pin list";
    stopper.detach();  // deadlocked for good; the process cannot end cleanly
    std::_Exit(1);
  }
  stopper.join();
  EXPECT_EQ(graph.OutputCount() + 1, walker.cPins.load());
}

}  // namespace
}  // namespace qor_test
