// The sink filter: what it records and in what order, the types it accepts,
// the back-pressure, failure and foreign-thread release modes, and how a
// flush or stop ends what it holds and what it reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/com_ref.h"
#include "platform/system/system_objects.h"
#include "test_filters.h"
#include "tests/support/sink_control.h"
#include "test_sample.h"

namespace {

const CMediaType kVideo = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
constexpr HRESULT kPending = HR(0x8000AAAA);  // not yet answered

// push source -> sink in a graph, connected.
class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, QorCreateFilterGraph(IID_IFilterGraph, graph.ReceiveVoid()));
    ASSERT_EQ(S_OK, graph.As(IID_IQorGraphControl, &control));
    ASSERT_EQ(S_OK, QorCreateSinkFilter(IID_IBaseFilter, sinkFilter.ReceiveVoid()));
    ASSERT_EQ(S_OK, sinkFilter.As(IID_IQorSinkControl, &sink));
    source = CComRef<PushSource>::Adopt(NewFilter<PushSource>("source", kVideo));
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"Source"));
    ASSERT_EQ(S_OK, graph->AddFilter(sinkFilter.Get(), L"Sink"));
    ASSERT_EQ(S_OK, sinkFilter->FindPin(L"Input", sinkPin.Receive()));
  }
  void Connect() { ASSERT_EQ(S_OK, graph->ConnectDirect(&source->Out(), sinkPin.Get(), nullptr)); }
  void TearDown() override {
    sinkPin.Reset();
    control.Reset();
    graph.Reset();
    sink.Reset();
    sinkFilter.Reset();
    source.Reset();
  }
  QOR_SINK_RECORD Record(LONG i) {
    QOR_SINK_RECORD r = {};
    EXPECT_EQ(S_OK, sink->GetRecord(i, &r));
    return r;
  }
  LONG Records() {
    LONG n = 0;
    sink->GetRecordCount(&n);
    return n;
  }
  LONG Held() {
    LONG n = -1;
    EXPECT_EQ(S_OK, sink->GetHeldCount(&n));
    return n;
  }
  // EC_COMPLETE events in the graph's log that name the filter.
  LONG Completions(IBaseFilter* pFilter) {
    LONG count = 0, n = 0;
    control->GetEventCount(&n);
    for (LONG i = 0; i < n; ++i) {
      LONG code = 0;
      LONG_PTR p1 = 0, p2 = 0;
      if (control->GetEvent(i, &code, &p1, &p2) == S_OK && code == EC_COMPLETE &&
          p2 == reinterpret_cast<LONG_PTR>(pFilter)) {
        ++count;
      }
    }
    return count;
  }

  CComRef<IFilterGraph> graph;
  CComRef<IQorGraphControl> control;
  CComRef<IBaseFilter> sinkFilter;
  CComRef<IQorSinkControl> sink;
  CComRef<IPin> sinkPin;
  CComRef<PushSource> source;
};

TEST_F(SinkTest, RecordsSamplesAndStreamNoticesInOrder) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  REFERENCE_TIME t1 = 100, t2 = 200;
  ASSERT_EQ(S_OK, source->Out().DeliverNewSegment(0, 5000, 1.5));
  ASSERT_EQ(S_OK, source->Out().Push(10, 0x40, &t1, &t2, TRUE, FALSE, FALSE));
  ASSERT_EQ(S_OK, source->Out().Push(3, 0x80, nullptr, nullptr, FALSE, TRUE, TRUE));
  ASSERT_EQ(S_OK, source->Out().DeliverBeginFlush());
  ASSERT_EQ(S_FALSE, source->Out().Push(4, 0));  // dropped while flushing
  ASSERT_EQ(S_OK, source->Out().DeliverEndFlush());
  ASSERT_EQ(S_OK, source->Out().DeliverEndOfStream());

  ASSERT_EQ(6, Records());
  QOR_SINK_RECORD r = Record(0);
  EXPECT_EQ(QOR_SINK_NEW_SEGMENT, r.kind);
  EXPECT_EQ(5000, r.rtStop);
  EXPECT_EQ(1.5, r.dRate);
  r = Record(1);
  EXPECT_EQ(QOR_SINK_SAMPLE, r.kind);
  EXPECT_EQ(S_OK, r.hrTime);
  EXPECT_EQ(100, r.rtStart);
  EXPECT_EQ(200, r.rtStop);
  EXPECT_TRUE(r.bSyncPoint);
  EXPECT_FALSE(r.bDiscontinuity);
  EXPECT_FALSE(r.bPreroll);
  EXPECT_EQ(10, r.lActualLength);
  EXPECT_EQ(4096, r.lSize);
  EXPECT_EQ(0, r.lBatch);
  ASSERT_NE(nullptr, r.pbData);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(0x40 + i, r.pbData[i]);
  r = Record(2);
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, r.hrTime);
  EXPECT_FALSE(r.bSyncPoint);
  EXPECT_TRUE(r.bDiscontinuity);
  EXPECT_TRUE(r.bPreroll);
  EXPECT_EQ(0x82, r.pbData[2]);
  EXPECT_EQ(QOR_SINK_BEGIN_FLUSH, Record(3).kind);
  EXPECT_EQ(QOR_SINK_END_FLUSH, Record(4).kind);
  EXPECT_EQ(QOR_SINK_END_OF_STREAM, Record(5).kind);
  LONG samples = 0;
  ASSERT_EQ(S_OK, sink->GetSampleCount(&samples));
  EXPECT_EQ(2, samples);
  EXPECT_EQ(S_OK, sink->WaitForSamples(2, 0));
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForSamples(3, 10));
  EXPECT_EQ(S_OK, sink->WaitForEndOfStream(0));

  ASSERT_EQ(S_OK, sink->ClearRecords());
  EXPECT_EQ(0, Records());
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForEndOfStream(0));
  ASSERT_EQ(S_OK, sink->SetRecordData(FALSE));
  ASSERT_EQ(S_OK, source->Out().Push(8, 1));
  EXPECT_EQ(nullptr, Record(0).pbData);
  EXPECT_EQ(8, Record(0).lActualLength);
}

// The counts the waits use, without copying a byte: the samples after the
// last end of flush (what a seek test waits for), those among them with a
// time, and the bytes of all samples. Samples before a flush do not count
// after it, a flush that has begun but not ended does not reset the count,
// and ClearRecords resets all. A wait on another thread returns when the
// count is reached, not before.
TEST_F(SinkTest, CountsTheSamplesAfterTheLastEndOfFlush) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  ASSERT_EQ(S_OK, sink->WaitForSamplesAfterFlush(0, 0));
  REFERENCE_TIME t1 = 100, t2 = 200;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, source->Out().Push(4, i, &t1, &t2));
  EXPECT_EQ(S_OK, sink->WaitForSamplesAfterFlush(3, 0));
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForSamplesAfterFlush(4, 0));
  EXPECT_EQ(S_OK, sink->WaitForStampedSamplesAfterFlush(3, 0));
  ASSERT_EQ(S_OK, source->Out().DeliverBeginFlush());
  EXPECT_EQ(S_OK, sink->WaitForSamplesAfterFlush(3, 0));  // the flush has not ended
  ASSERT_EQ(S_OK, source->Out().DeliverEndFlush());
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForSamplesAfterFlush(1, 0));
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForStampedSamplesAfterFlush(1, 0));
  ASSERT_EQ(S_OK, source->Out().Push(4, 9));  // no time
  EXPECT_EQ(S_OK, sink->WaitForSamplesAfterFlush(1, 0));
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForSamplesAfterFlush(2, 0));
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForStampedSamplesAfterFlush(1, 0));
  ASSERT_EQ(S_OK, source->Out().Push(5, 9, &t1, &t2));
  EXPECT_EQ(S_OK, sink->WaitForStampedSamplesAfterFlush(1, 0));
  EXPECT_EQ(S_OK, sink->WaitForBytes(3 * 4 + 4 + 5, 0));  // the flush does not reset the bytes
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForBytes(3 * 4 + 4 + 5 + 1, 0));
  LONG samples = 0;
  ASSERT_EQ(S_OK, sink->GetSampleCount(&samples));
  EXPECT_EQ(5, samples);

  std::atomic<HRESULT> waited{kPending};
  std::thread waiter([&] { waited = sink->WaitForSamplesAfterFlush(3, INFINITE); });
  ASSERT_EQ(S_OK, source->Out().Push(4, 10));
  EXPECT_EQ(kPending, waited.load());  // two of three: the waiter still waits
  ASSERT_EQ(S_OK, source->Out().Push(4, 11));
  waiter.join();
  EXPECT_EQ(S_OK, waited.load());

  ASSERT_EQ(S_OK, sink->ClearRecords());
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForSamplesAfterFlush(1, 0));
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForStampedSamplesAfterFlush(1, 0));
  EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForBytes(1, 0));
}

TEST_F(SinkTest, SamplesWhileStoppedAreRefusedAndNotRecorded) {
  Connect();
  TestSample sample(16);
  sample.SetActualDataLength(16);
  ASSERT_NE(nullptr, source->Out().PeerInput());
  EXPECT_EQ(VFW_E_WRONG_STATE, source->Out().PeerInput()->Receive(&sample));
  EXPECT_EQ(VFW_E_WRONG_STATE, sinkPin->EndOfStream());
  EXPECT_EQ(0, Records());
}

TEST_F(SinkTest, EndOfStreamWhileRunningCompletes) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  ASSERT_EQ(S_OK, source->Out().DeliverEndOfStream());
  // Paused: held back until the graph runs.
  EXPECT_EQ(E_ABORT, control->WaitForEvent(EC_COMPLETE, 0, nullptr, nullptr));
  ASSERT_EQ(S_OK, control->Run());
  LONG_PTR p1 = 1, p2 = 0;
  ASSERT_EQ(S_OK, control->WaitForEvent(EC_COMPLETE, 0, &p1, &p2));
  EXPECT_EQ(S_OK, static_cast<HRESULT>(p1));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(sinkFilter.Get()), p2);
  ASSERT_EQ(S_OK, control->ClearEvents());
  ASSERT_EQ(S_OK, source->Out().DeliverEndOfStream());
  EXPECT_EQ(S_OK, control->WaitForEvent(EC_COMPLETE, 0, nullptr, nullptr));
}

TEST_F(SinkTest, AcceptsOnlyTheGivenType) {
  struct Case {
    GUID major, sub;
    bool accepted;
  } cases[] = {
      {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, true},
      {MEDIATYPE_Video, GUID_NULL, true},
      {MEDIATYPE_Audio, GUID_NULL, false},
      {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_PROGRAM, false},
  };
  for (const Case& c : cases) {
    CMediaType accepted = MakeType(c.major, c.sub);
    ASSERT_EQ(S_OK, sink->SetAcceptedType(&accepted));
    HRESULT hr = graph->ConnectDirect(&source->Out(), sinkPin.Get(), nullptr);
    EXPECT_EQ(c.accepted, SUCCEEDED(hr)) << hr;
    EXPECT_EQ(c.accepted ? S_OK : S_FALSE, sinkPin->QueryAccept(&kVideo));
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(VFW_E_ALREADY_CONNECTED, sink->SetAcceptedType(nullptr));
      graph->Disconnect(sinkPin.Get());
      graph->Disconnect(&source->Out());
    }
  }
  // A full type is offered; a partial one is not.
  CMediaType full = MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM);
  ASSERT_EQ(S_OK, sink->SetAcceptedType(&full));
  IEnumMediaTypes* pEnum = nullptr;
  ASSERT_EQ(S_OK, sinkPin->EnumMediaTypes(&pEnum));
  AM_MEDIA_TYPE* types[2] = {};
  ULONG fetched = 0;
  pEnum->Next(2, types, &fetched);
  ASSERT_EQ(1u, fetched);
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_PROGRAM, types[0]->subtype);
  DeleteMediaType(types[0]);
  pEnum->Release();
  ASSERT_EQ(S_OK, sink->SetAcceptedType(nullptr));
  EXPECT_EQ(S_OK, sinkPin->QueryAccept(&full));
}

TEST_F(SinkTest, FailsReceiveWithTheGivenResult) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  ASSERT_EQ(S_OK, sink->SetReceiveResult(E_UNEXPECTED));
  EXPECT_EQ(E_UNEXPECTED, source->Out().Push(10, 0));
  ASSERT_EQ(S_OK, sink->SetReceiveResult(S_FALSE));
  EXPECT_EQ(S_FALSE, source->Out().Push(10, 0));
  EXPECT_EQ(0, Records());
  ASSERT_EQ(S_OK, sink->SetReceiveResult(S_OK));
  EXPECT_EQ(S_OK, source->Out().Push(10, 0));
  EXPECT_EQ(1, Records());
}

// Each case: how the blocked Receive is let go, and what it then answers.
TEST_F(SinkTest, BlockedReceiveWaitsUntilReleasedFlushedOrStopped) {
  Connect();
  enum Release { kUnblock, kFlush, kStop };
  struct Case {
    Release how;
    HRESULT hr;
    LONG samples;
  } cases[] = {{kUnblock, S_OK, 1}, {kFlush, S_FALSE, 0}, {kStop, VFW_E_WRONG_STATE, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, control->Pause());
    ASSERT_EQ(S_OK, sink->ClearRecords());
    ASSERT_EQ(S_OK, sink->SetBlockReceive(TRUE));
    EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForBlockedReceive(0));
    std::atomic<HRESULT> result{kPending};
    std::thread pusher([&] { result = source->Out().Push(16, 0); });
    ASSERT_EQ(S_OK, sink->WaitForBlockedReceive(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(kPending, result.load());
    EXPECT_EQ(VFW_E_TIMEOUT, sink->WaitForSamples(1, 0));
    switch (c.how) {
      case kUnblock:
        sink->SetBlockReceive(FALSE);
        break;
      case kFlush:
        sinkPin->BeginFlush();
        break;
      case kStop:
        // The graph stops the sink first; the source's pin is not waited for.
        sinkFilter->Stop();
        break;
    }
    pusher.join();
    EXPECT_EQ(c.hr, result.load()) << c.how;
    LONG samples = -1;
    sink->GetSampleCount(&samples);
    EXPECT_EQ(c.samples, samples) << c.how;
    if (c.how == kFlush) sinkPin->EndFlush();
    sink->SetBlockReceive(FALSE);
    ASSERT_EQ(S_OK, control->Stop());
  }
}

// A sample that notes the thread of its last release.
class ThreadNotingSample : public TestSample {
 public:
  ThreadNotingSample() : TestSample(64) { SetActualDataLength(64); }
  STDMETHODIMP_(ULONG) Release() override {
    m_releaser.store(std::this_thread::get_id());
    return TestSample::Release();
  }
  std::atomic<std::thread::id> m_releaser{};
};

TEST_F(SinkTest, ReleasesSamplesOnItsOwnThreadWhenAsked) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  IMemInputPin* input = source->Out().PeerInput();
  ASSERT_NE(nullptr, input);
  EXPECT_EQ(E_INVALIDARG, sink->SetReleaseMode(7));

  ASSERT_EQ(S_OK, sink->SetReleaseMode(QOR_SINK_RELEASE_HOLD));
  ThreadNotingSample a, b;
  ASSERT_EQ(S_OK, input->Receive(&a));
  ASSERT_EQ(S_OK, input->Receive(&b));
  EXPECT_EQ(2, a.Refs());  // the sink's, besides the test's
  LONG held = 0;
  ASSERT_EQ(S_OK, sink->GetHeldCount(&held));
  EXPECT_EQ(2, held);
  ASSERT_EQ(S_OK, sink->ReleaseHeldSamples());
  for (int i = 0; i < 5000 && (a.Refs() != 1 || b.Refs() != 1); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(1, a.Refs());
  EXPECT_EQ(1, b.Refs());
  EXPECT_NE(std::this_thread::get_id(), a.m_releaser.load());
  EXPECT_EQ(a.m_releaser.load(), b.m_releaser.load());

  // Release on the thread without holding: allocator buffers come back by
  // themselves, so a source with 2 buffers can push many more samples.
  ASSERT_EQ(S_OK, sink->SetReleaseMode(QOR_SINK_RELEASE_ON_THREAD));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(S_OK, source->Out().Push(100, static_cast<BYTE>(i)));
  LONG samples = 0;
  sink->GetSampleCount(&samples);
  EXPECT_EQ(22, samples);

  // Holding with 2 buffers: the third GetDeliveryBuffer waits for a release.
  ASSERT_EQ(S_OK, sink->SetReleaseMode(QOR_SINK_RELEASE_HOLD));
  for (int i = 0; i < 5000; ++i) {
    sink->GetHeldCount(&held);
    if (held == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::atomic<int> pushed{0};
  std::thread pusher([&] {
    for (int i = 0; i < 3; ++i) {
      if (source->Out().Push(10, 0) == S_OK) ++pushed;
    }
  });
  for (int i = 0; i < 5000 && pushed.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(2, pushed.load());
  ASSERT_EQ(S_OK, sink->ReleaseHeldSamples());
  pusher.join();
  EXPECT_EQ(3, pushed.load());
  ASSERT_EQ(S_OK, sink->SetReleaseMode(QOR_SINK_RELEASE_IN_RECEIVE));
  ASSERT_EQ(S_OK, sink->ReleaseHeldSamples());
}

TEST_F(SinkTest, NumbersTheBatchesOfReceiveMultiple) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  IMemInputPin* input = source->Out().PeerInput();
  ThreadNotingSample s[3];
  IMediaSample* batch[3] = {&s[0], &s[1], &s[2]};
  LONG processed = 0;
  ASSERT_EQ(S_OK, input->ReceiveMultiple(batch, 3, &processed));
  EXPECT_EQ(3, processed);
  ASSERT_EQ(S_OK, input->ReceiveMultiple(batch, 1, &processed));
  ASSERT_EQ(S_OK, input->Receive(&s[0]));
  ASSERT_EQ(5, Records());
  EXPECT_EQ(1, Record(0).lBatch);
  EXPECT_EQ(1, Record(2).lBatch);
  EXPECT_EQ(2, Record(3).lBatch);
  EXPECT_EQ(0, Record(4).lBatch);
  EXPECT_EQ(S_OK, input->ReceiveCanBlock());
}

void CountingCallback(void* pContext, IMediaSample* pSample) {
  *static_cast<LONG*>(pContext) += pSample->GetActualDataLength();
}

TEST_F(SinkTest, HandsEverySampleToTheCallback) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  LONG bytes = 0;
  ASSERT_EQ(S_OK, sink->SetSampleCallback(CountingCallback, &bytes));
  source->Out().Push(10, 0);
  source->Out().Push(20, 0);
  EXPECT_EQ(30, bytes);
  ASSERT_EQ(S_OK, sink->SetSampleCallback(nullptr, nullptr));
  source->Out().Push(20, 0);
  EXPECT_EQ(30, bytes);
}

// Declared after the samples a test hands to the sink: before they go, the
// sink lets go of them, also when the test failed half-way.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(IQorSinkControl* pSink) : m_pSink(pSink) {}
  ~ReleaseOnExit() {
    m_pSink->ReleaseHeldSamples();
    LONG held = 1;
    for (int i = 0; i < 5000 && m_pSink->GetHeldCount(&held) == S_OK && held != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 private:
  IQorSinkControl* m_pSink;  // borrowed
};

// Each case: how the stream is cut while the sink holds two samples. Like a
// renderer the sink gives back everything it holds before the call returns:
// with zero-copy samples each one pins an upstream buffer, and the upstream
// filter's seek or stop waits for those buffers.
TEST_F(SinkTest, FlushAndStopReleaseEverySampleHeld) {
  Connect();
  enum How { kFlush, kStop };
  for (How how : {kFlush, kStop}) {
    ASSERT_EQ(S_OK, control->Pause());
    ASSERT_EQ(S_OK, sink->SetReleaseMode(QOR_SINK_RELEASE_HOLD));
    IMemInputPin* input = source->Out().PeerInput();
    ASSERT_NE(nullptr, input);
    ThreadNotingSample a, b, late;
    ReleaseOnExit release(sink.Get());
    ASSERT_EQ(S_OK, input->Receive(&a));
    ASSERT_EQ(S_OK, input->Receive(&b));
    ASSERT_EQ(2, Held());
    if (how == kFlush) {
      ASSERT_EQ(S_OK, sinkPin->BeginFlush());
    } else {
      ASSERT_EQ(S_OK, sinkFilter->Stop());
    }
    EXPECT_EQ(1, a.Refs()) << how;
    EXPECT_EQ(1, b.Refs()) << how;
    EXPECT_EQ(0, Held()) << how;
    // Refused, and so not kept either, until the stream resumes.
    EXPECT_NE(S_OK, input->Receive(&late)) << how;
    EXPECT_EQ(1, late.Refs()) << how;
    if (how == kFlush) {
      // After the flush the sink holds again until it is told to release.
      ASSERT_EQ(S_OK, sinkPin->EndFlush());
      ASSERT_EQ(S_OK, input->Receive(&late));
      EXPECT_EQ(2, late.Refs());
      ASSERT_EQ(S_OK, sink->ReleaseHeldSamples());
      for (int i = 0; i < 5000 && late.Refs() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_EQ(1, late.Refs());
    }
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(0, Held()) << how;
  }
  ASSERT_EQ(S_OK, sink->SetReleaseMode(QOR_SINK_RELEASE_IN_RECEIVE));
}

// Opened once; a sample's release on another thread waits for it.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bOpen = true;
    }
    m_cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bOpen; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bOpen = false;
};

// A sample whose release by the sink waits at a gate, and that notes when
// (by a shared tick counter) it was released.
class GatedSample : public TestSample {
 public:
  GatedSample(Gate* pGate, std::atomic<int>* pTicks) : TestSample(64), m_pGate(pGate), m_pTicks(pTicks) {
    SetActualDataLength(64);
  }
  STDMETHODIMP_(ULONG) Release() override {
    if (m_pGate) m_pGate->Wait();
    m_releasedAt.store(++*m_pTicks);
    return TestSample::Release();
  }
  std::atomic<int> m_releasedAt{0};

 private:
  Gate* m_pGate;             // NULL: released at once
  std::atomic<int>* m_pTicks;
};

// The sink's thread is stuck releasing the first sample; two more wait in
// its queue. The flush returns only once the queue, too, is released.
TEST_F(SinkTest, FlushReturnsOnceTheQueueForItsThreadIsReleased) {
  Connect();
  ASSERT_EQ(S_OK, control->Pause());
  ASSERT_EQ(S_OK, sink->SetReleaseMode(QOR_SINK_RELEASE_ON_THREAD));
  IMemInputPin* input = source->Out().PeerInput();
  ASSERT_NE(nullptr, input);
  Gate gate;
  std::atomic<int> ticks{0};
  GatedSample first(&gate, &ticks), second(nullptr, &ticks), third(nullptr, &ticks);
  ReleaseOnExit release(sink.Get());
  EXPECT_EQ(S_OK, input->Receive(&first));
  EXPECT_EQ(S_OK, input->Receive(&second));
  EXPECT_EQ(S_OK, input->Receive(&third));
  std::atomic<int> returnedAt{0};
  std::thread flusher([&] {
    sinkPin->BeginFlush();
    returnedAt.store(++ticks);
  });
  // Open the gate once the flush has begun, and not before.
  for (int i = 0; i < 5000 && Records() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(QOR_SINK_BEGIN_FLUSH, Record(3).kind);
  gate.Open();
  flusher.join();
  EXPECT_LT(first.m_releasedAt.load(), returnedAt.load());
  EXPECT_LT(second.m_releasedAt.load(), returnedAt.load());
  EXPECT_LT(third.m_releasedAt.load(), returnedAt.load());
  EXPECT_EQ(0, Held());
  sinkPin->EndFlush();
  ASSERT_EQ(S_OK, control->Stop());
}

// Like a renderer, the sink's end of stream does not outlive a flush: an
// EC_COMPLETE it has sent leaves the graph's log, one held back while paused
// is forgotten, and the next segment's end completes as usual. Another
// renderer's completion stays.
TEST_F(SinkTest, FlushCancelsTheEndOfStreamOfTheFlushedSegment) {
  Connect();
  IMediaEventSink* events = nullptr;
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&events)));
  struct Case {
    bool running;   // the end of stream arrives while running (else paused)
    LONG reported;  // EC_COMPLETE of the sink before the flush
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, c.running ? control->Run() : control->Pause());
    ASSERT_EQ(S_OK, control->ClearEvents());
    ASSERT_EQ(S_OK, events->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(source.Get()))));
    ASSERT_EQ(S_OK, source->Out().DeliverEndOfStream());
    EXPECT_EQ(c.reported, Completions(sinkFilter.Get())) << c.running;

    ASSERT_EQ(S_OK, source->Out().DeliverBeginFlush());
    EXPECT_EQ(0, Completions(sinkFilter.Get())) << c.running;
    ASSERT_EQ(S_OK, source->Out().DeliverEndFlush());
    if (!c.running) {
      ASSERT_EQ(S_OK, control->Run());
    }
    EXPECT_EQ(0, Completions(sinkFilter.Get())) << c.running;
    // Only the other renderer's event is left; the cancel leaves no entry.
    LONG n = 0;
    control->GetEventCount(&n);
    EXPECT_EQ(1, n) << c.running;
    EXPECT_EQ(1, Completions(source.Get())) << c.running;

    // The new segment's end is what a wait after the seek sees.
    ASSERT_EQ(S_OK, source->Out().DeliverEndOfStream());
    EXPECT_EQ(1, Completions(sinkFilter.Get())) << c.running;
    ASSERT_EQ(S_OK, control->Stop());
  }
  events->Release();
}

// An end of stream that races with a flush is either dropped as flushed or
// reported and then cancelled, never left in the log.
TEST_F(SinkTest, EndOfStreamRacingAFlushIsNeverLeftComplete) {
  Connect();
  ASSERT_EQ(S_OK, control->Run());
  for (int i = 0; i < 1000; ++i) {
    std::thread notice([&] { sinkPin->EndOfStream(); });
    ASSERT_EQ(S_OK, sinkPin->BeginFlush());
    notice.join();
    ASSERT_EQ(0, Completions(sinkFilter.Get())) << i;
    ASSERT_EQ(S_OK, sinkPin->EndFlush());
  }
  ASSERT_EQ(S_OK, control->Stop());
}

}  // namespace
