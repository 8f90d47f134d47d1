// The system's Sample Grabber (Wine's) behind the filter's pins. While the
// graph is paused it answers ReceiveMultiple with S_FALSE and passes
// nothing on, though its Receive takes the same sample in the same state;
// with a renderer behind it the graph stays paused until the renderer has
// a sample, so the pins' first batch meets the grabber paused. The pins
// deliver through ReceiveMultiple, and S_FALSE tells a pin to stop until
// the next flush: the grabber sees nothing more until a seek flushes.
#include <gtest/gtest.h>

#include <qedit.h>

#include <thread>
#include <vector>

#include "platform/base/am_event.h"
#include "platform/base/auto_lock.h"
#include "tests/windows/push_source_filter.h"
#include "tests/windows/reference_data.h"
#include "tests/windows/relay_filter.h"
#include "tests/windows/test_environment.h"
#include "tests/windows/tone_fixture.h"
#include "tests/windows/wait_until.h"
#include "tests/windows/wine_graph.h"

namespace {

// The SDK's CLSID_SampleGrabber and CLSID_NullRenderer, which the MinGW
// headers do not declare.
QOR_DEFINE_GUID(CLSID_SampleGrabberFilter, 0xc1f400a0, 0x3f08, 0x11d3, 0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e,
                0x37);
QOR_DEFINE_GUID(CLSID_NullRendererFilter, 0xc1f400a4, 0x3f08, 0x11d3, 0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e,
                0x37);

constexpr DWORD kWaitMs = 60000;

// The grabber's callback: counts what the grabber saw. Lives on the test's
// stack, longer than the grabber holds it.
class CGrabbedCount : public ISampleGrabberCB {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double, IMediaSample* pSample) override {
    {
      CAutoLock lock(&m_lock);
      m_cSamples++;
      m_cbBytes += static_cast<size_t>(pSample->GetActualDataLength());
    }
    m_evSeen.Set();
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

  LONG Samples() const {
    CAutoLock lock(&m_lock);
    return m_cSamples;
  }
  // TRUE once the grabber has seen cb bytes; FALSE after dwTimeoutMs.
  bool WaitForBytes(size_t cb, DWORD dwTimeoutMs) const {
    return WaitUntil(&m_lock, &m_evSeen, [&] { return m_cbBytes >= cb; }, dwTimeoutMs);
  }

 private:
  mutable CCritSec m_lock;      // guards the counts
  LONG m_cSamples = 0;          // samples the grabber handed to the callback
  size_t m_cbBytes = 0;         // their bytes
  mutable CAMEvent m_evSeen;    // set at every sample (automatic reset)
};

// A Sample Grabber calling back into pCount for every sample it passes
// (SampleCB), added to the graph behind pUp; a Null Renderer behind it when
// asked (the grabber's output takes the type its input connected with).
void AddGrabber(CWineGraph* pGraph, IBaseFilter* pUp, CGrabbedCount* pCount, bool bRenderer,
                CComRef<IBaseFilter>* pGrabber) {
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleGrabberFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   pGrabber->ReceiveVoid()));
  CComRef<ISampleGrabber> grabber;
  ASSERT_EQ(S_OK, pGrabber->As(IID_ISampleGrabber, &grabber));
  ASSERT_EQ(S_OK, grabber->SetCallback(pCount, 0));
  ASSERT_EQ(S_OK, pGraph->Add(pGrabber->Get(), L"Sample Grabber"));
  ASSERT_EQ(S_OK, pGraph->Connect(pUp, pGrabber->Get()));
  if (!bRenderer) return;
  CComRef<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullRendererFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   renderer.ReceiveVoid()));
  ASSERT_EQ(S_OK, pGraph->Add(renderer.Get(), L"Null Renderer"));
  ASSERT_EQ(S_OK, pGraph->Connect(pGrabber->Get(), renderer.Get()));
}

// One whole frame of the fixture, timed.
PushedSample Frame(const std::vector<BYTE>& tone, size_t k) {
  PushedSample s;
  s.data.assign(tone.begin() + static_cast<std::ptrdiff_t>(k * kToneFrameBytes),
                tone.begin() + static_cast<std::ptrdiff_t>((k + 1) * kToneFrameBytes));
  s.bTimeValid = TRUE;
  s.bSyncPoint = TRUE;
  s.rtStart = REFERENCE_TIME(k) * kToneFrameDuration;
  s.rtStop = s.rtStart + 1;
  return s;
}

// The smallest graph: a push source into the grabber, with and without a
// renderer behind it.
TEST(SampleGrabber, RefusesABatchWhilePausedButTakesASingleSample) {
  const std::vector<BYTE> tone = ToneBytes();
  ASSERT_EQ(kToneFrames * kToneFrameBytes, tone.size());
  for (const bool bRenderer : {false, true}) {
    SCOPED_TRACE(bRenderer ? "with a renderer" : "alone");
    CGrabbedCount count;
    CComRef<CPushSourceFilter> source = NewTestFilter<CPushSourceFilter>(ToneType());
    ASSERT_TRUE(source);
    CComRef<IBaseFilter> grabber;
    {
      CWineGraph graph;
      ASSERT_EQ(S_OK, graph.CreateManager());
      ASSERT_EQ(S_OK, graph.Add(source.Get(), L"Source"));
      AddGrabber(&graph, source.Get(), &count, bRenderer, &grabber);
      // A renderer completes its pause only once it has a sample.
      EXPECT_EQ(bRenderer ? S_FALSE : S_OK, graph.Pause());

      EXPECT_EQ(S_FALSE, source->Output()->PushMultiple({Frame(tone, 0), Frame(tone, 1)}));
      EXPECT_EQ(0, count.Samples());
      // A renderer holds the single sample until the graph runs.
      HRESULT hrSingle = E_FAIL;
      std::thread single([&] { hrSingle = source->Output()->Push(Frame(tone, 2)); });
      if (!bRenderer) single.join();
      EXPECT_EQ(S_OK, graph.Run());
      if (bRenderer) single.join();
      EXPECT_EQ(S_OK, hrSingle);
      EXPECT_EQ(1, count.Samples());

      // Running, it takes batches.
      EXPECT_EQ(S_OK, source->Output()->PushMultiple({Frame(tone, 3), Frame(tone, 4)}));
      EXPECT_EQ(3, count.Samples());
      EXPECT_EQ(S_OK, graph.Stop());
    }
  }
}

// The filter's "Audio" pin into the grabber and a renderer, through a relay
// that shows the pin's batches and the grabber's answers.
class AudioPinIntoTheSampleGrabber : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false)); }
  static void TearDownTestSuite() { RunRegsvr32(ModuleFile(), true); }

  CGrabbedCount count;
  CWineGraph graph;
};

TEST_F(AudioPinIntoTheSampleGrabber, GetsNothingAfterAPausedBatchUntilASeekFlushes) {
  DemuxedStream demuxed;
  ASSERT_TRUE(FindDemuxedStream("0xC2", &demuxed));
  CComRef<CRelayFilter> relay = NewTestFilter<CRelayFilter>(CRelayFilter::kPassThrough);
  ASSERT_TRUE(relay);
  ASSERT_EQ(S_OK, graph.Open(SourceFile("host/sample/sample.vob")));
  ASSERT_EQ(S_OK, graph.AddBehind(L"Audio", relay.Get(), L"Relay"));
  CComRef<IBaseFilter> grabber;
  AddGrabber(&graph, relay.Get(), &count, true, &grabber);
  // Without a clock the renderer takes the samples as they come, not at
  // their times.
  ASSERT_EQ(S_OK, graph.UseNoClock());

  // Paused, the pin's first batch is refused.
  EXPECT_EQ(S_FALSE, graph.Pause());
  ASSERT_TRUE(relay->WaitForAnsweredSamples(1, kWaitMs));
  std::vector<CRelayFilter::Answer> answers = relay->Answers();
  ASSERT_EQ(1u, answers.size());
  EXPECT_TRUE(answers[0].bMultiple);
  EXPECT_EQ(S_FALSE, answers[0].hr);
  // Running, the grabber would take batches, but the pin has stopped
  // sending: the answer stands until a flush.
  ASSERT_EQ(S_OK, graph.Run());
  EXPECT_EQ(1u, relay->Answers().size());
  EXPECT_EQ(0, count.Samples());

  // What a player can do: seek once the graph runs. The flush clears the
  // pin's remembered answer, and the whole stream comes again.
  relay->Received().Clear();
  CComRef<IMediaSeeking> seeking;
  ASSERT_EQ(S_OK, CComRef<IPin>::Share(graph.Output(graph.OutputIndex(L"Audio"))).As(IID_IMediaSeeking, &seeking));
  REFERENCE_TIME start = 0;
  ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  ASSERT_TRUE(count.WaitForBytes(demuxed.size, kWaitMs));
  ASSERT_TRUE(relay->WaitForAnsweredSamples(1 + relay->Received().SampleCount(), kWaitMs));
  ASSERT_EQ(S_OK, graph.Stop());
  answers = relay->Answers();
  for (size_t i = 1; i < answers.size(); ++i) EXPECT_EQ(S_OK, answers[i].hr) << i;
  EXPECT_EQ(relay->Received().SampleCount(), count.Samples());
  EXPECT_EQ(0, graph.CountEvents(EC_ERRORABORT));
}

}  // namespace
