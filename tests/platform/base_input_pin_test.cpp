// CBaseInputPin: IMemInputPin, the streaming checks and flush flags, and
// what Inactive and BreakConnect do with the allocator.
#include "platform/base/base_input_pin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "event_codes.h"
#include "pin_test_doubles.h"
#include "platform/base/mem_allocator.h"

using namespace pintest;

namespace {

// Receives samples, counting those that pass the base's checks.
class CountingInputPin : public TestInputPin {
 public:
  explicit CountingInputPin(TestFilter* f) : TestInputPin(f) {}
  // The base class answers first, so a sample it turns away during a flush is not counted. The
  // count then decides the result: with failAfter at 2 and two samples already in, the next
  // accepted sample raises received to 3 and is answered E_FAIL even though the base took it.
  STDMETHODIMP Receive(IMediaSample* pSample) override {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr == S_OK) ++received;
    return failAfter >= 0 && received > failAfter ? E_FAIL : hr;
  }
  // A plain int, so the threaded test reads it only after joining the thread that calls Receive.
  int received = 0;
  int failAfter = -1;  // fail every sample after this many
};

// Each test starts with the pins connected on MEDIATYPE_TestA and the receiving filter stopped.
// Anything that needs a committed allocator or a streaming pin has to call Run first.
class InputPinTest : public ::testing::Test, public PinPair<TestOutputPin, CountingInputPin> {
 protected:
  void SetUp() override {
    Build();
    CMediaType t = MakeType(MEDIATYPE_TestA);
    ASSERT_EQ(S_OK, out->Connect(in, &t));
  }
  void TearDown() override { Tear(); }
  // The receiving filter is paused before the sending one, so the input pin already takes samples
  // when the output side starts. Paused is enough for streaming here. A failed ASSERT leaves only
  // this function, and the calling test goes on.
  void Run() {
    ASSERT_EQ(S_OK, down->Pause());
    ASSERT_EQ(S_OK, up->Pause());
  }
  // Needs Run first, because the allocator hands out no buffer until it is committed. The caller
  // owns the returned reference and must release it. EXPECT is used since ASSERT cannot return
  // from a non-void function, so after a failure the result may be null.
  IMediaSample* Buffer() {
    IMediaSample* s = nullptr;
    EXPECT_EQ(S_OK, out->GetDeliveryBuffer(&s, nullptr, nullptr, 0));
    return s;
  }

};

// One pin is walked through the stopped, streaming, flushing and run-time error states. The
// expectations depend on the state left by the step before, so the order matters.
TEST_F(InputPinTest, CheckStreamingFollowsStateFlushAndErrors) {
  EXPECT_EQ(VFW_E_WRONG_STATE, in->CheckStreaming());
  Run();
  EXPECT_EQ(S_OK, in->CheckStreaming());
  ASSERT_EQ(S_OK, in->BeginFlush());
  EXPECT_TRUE(in->IsFlushing());
  // A flush is reported with S_FALSE, which SUCCEEDED treats as success. Callers have to compare
  // with S_OK to notice it.
  EXPECT_EQ(S_FALSE, in->CheckStreaming());
  ASSERT_EQ(S_OK, in->EndFlush());
  EXPECT_EQ(S_OK, in->CheckStreaming());
  in->SetRunTimeError();
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, in->CheckStreaming());
  // The end of a flush clears a run-time error too.
  in->BeginFlush();
  in->EndFlush();
  EXPECT_EQ(S_OK, in->CheckStreaming());
  in->SetRunTimeError();
  down->Stop();  // Inactive clears it
  down->Pause();
  EXPECT_EQ(S_OK, in->CheckStreaming());
}

TEST_F(InputPinTest, ReceiveGathersTheSampleProperties) {
  Run();
  IMediaSample* s = Buffer();
  REFERENCE_TIME t1 = 10, t2 = 20;
  s->SetTime(&t1, &t2);
  s->SetSyncPoint(TRUE);
  s->SetDiscontinuity(TRUE);
  // Fewer bytes than the 64-byte buffer, so that lActual and cbBuffer cannot be mistaken for each
  // other below.
  s->SetActualDataLength(5);
  ASSERT_EQ(S_OK, out->Deliver(s));
  const AM_SAMPLE2_PROPERTIES& p = in->SampleProps();
  // SetTime with both a start and a stop accounts for the two VALID flags, the sync point and the
  // discontinuity for the others. The comparison is exact, so an extra flag such as a type change
  // would fail it.
  EXPECT_EQ(static_cast<DWORD>(AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEVALID |
                               AM_SAMPLE_STOPVALID),
            p.dwSampleFlags);
  EXPECT_EQ(10, p.tStart);
  EXPECT_EQ(20, p.tStop);
  EXPECT_EQ(5, p.lActual);
  EXPECT_EQ(64, p.cbBuffer);
  BYTE* data = nullptr;
  s->GetPointer(&data);
  // Comparing addresses shows that the properties refer to the sample's own buffer and not to a
  // copy.
  EXPECT_EQ(data, p.pbBuffer);
  s->Release();
  EXPECT_EQ(1, in->received);
}

// The same sample is offered in three states: stopped gives VFW_E_WRONG_STATE, flushing S_FALSE
// and streaming S_OK. Receive is called on the input pin directly, because the connection's
// allocator cannot supply a sample while stopped.
TEST_F(InputPinTest, ReceiveRefusesSamplesWhenNotStreaming) {
  IMediaSample* s = nullptr;
  // Not yet committed: take a sample from a separate allocator.
  HRESULT hr = S_OK;
  auto* alloc = new CMemAllocator(NAME("a"), nullptr, &hr);
  alloc->AddRef();
  // One buffer of 8 bytes with alignment 1 and no prefix, as a single sample is reused throughout.
  ALLOCATOR_PROPERTIES req{1, 8, 1, 0}, actual;
  alloc->SetProperties(&req, &actual);
  alloc->Commit();
  alloc->GetBuffer(&s, nullptr, nullptr, 0);
  EXPECT_EQ(VFW_E_WRONG_STATE, in->Receive(s));
  Run();
  in->BeginFlush();
  EXPECT_EQ(S_FALSE, in->Receive(s));
  in->EndFlush();
  EXPECT_EQ(S_OK, in->Receive(s));
  // The sample goes back before Decommit and the final Release, so the allocator has no buffer
  // outstanding when it is given up.
  s->Release();
  alloc->Decommit();
  alloc->Release();
}

TEST_F(InputPinTest, ATypeChangeThePinRefusesIsARunTimeError) {
  Run();
  // Changed only after the connection was made, so from here on the accepted list decides: TestA
  // passes and TestB does not.
  in->acceptAny = false;
  in->accepted = {MakeType(MEDIATYPE_TestA)};
  IMediaSample* s = Buffer();
  CMediaType accepted = MakeType(MEDIATYPE_TestA);
  s->SetMediaType(&accepted);
  EXPECT_EQ(S_OK, out->Deliver(s));
  // SampleProps describes the latest sample received, so the flag is read before the next Deliver.
  EXPECT_TRUE(in->SampleProps().dwSampleFlags & AM_SAMPLE_TYPECHANGED);
  CMediaType refused = MakeType(MEDIATYPE_TestB);
  s->SetMediaType(&refused);
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, out->Deliver(s));
  // The refusal outlasts the sample that caused it: the pin stays in error until a flush ends or
  // the filter stops.
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, in->CheckStreaming());
  s->Release();
}

TEST_F(InputPinTest, ReceiveMultipleStopsAtTheFirstAnswerThatIsNotSOk) {
  Run();
  // Both samples are held at once, so the connection's allocator must have at least two buffers.
  IMediaSample* samples[2] = {Buffer(), Buffer()};
  LONG processed = -1;
  ASSERT_EQ(S_OK, in->ReceiveMultiple(samples, 2, &processed));
  EXPECT_EQ(2, processed);
  // Two samples have been received by now, so the first one of the next batch makes the count 3
  // and fails. Processed is then 0, since the failing sample is not included.
  in->failAfter = 2;
  EXPECT_EQ(E_FAIL, in->ReceiveMultiple(samples, 2, &processed));
  EXPECT_EQ(0, processed);
  // Left at 2, failAfter would turn the flush's S_FALSE into E_FAIL, because received is already
  // 3.
  in->failAfter = -1;
  in->BeginFlush();
  EXPECT_EQ(S_FALSE, in->ReceiveMultiple(samples, 2, &processed));
  EXPECT_EQ(0, processed);
  in->EndFlush();
  samples[0]->Release();
  samples[1]->Release();
}

TEST_F(InputPinTest, AllocatorNegotiation) {
  // The output pin took the input pin's allocator and told it so.
  ASSERT_NE(nullptr, in->Allocator());
  EXPECT_EQ(out->Allocator(), in->Allocator());
  EXPECT_FALSE(in->IsReadOnly());
  IMemAllocator* a = nullptr;
  ASSERT_EQ(S_OK, in->GetAllocator(&a));
  EXPECT_EQ(in->Allocator(), a);
  // GetAllocator hands out a counted reference, unlike Allocator(), whose result is used without a
  // Release.
  a->Release();
  ALLOCATOR_PROPERTIES props{};
  EXPECT_EQ(E_NOTIMPL, in->GetAllocatorRequirements(&props));

  HRESULT hr = S_OK;
  auto* other = new CMemAllocator(NAME("other"), nullptr, &hr);
  other->AddRef();
  ASSERT_EQ(S_OK, in->NotifyAllocator(other, TRUE));
  EXPECT_EQ(static_cast<IMemAllocator*>(other), in->Allocator());
  EXPECT_TRUE(in->IsReadOnly());
  EXPECT_EQ(E_POINTER, in->NotifyAllocator(nullptr, FALSE));
  other->Release();
}

TEST_F(InputPinTest, InactiveDecommitsAndBreakConnectReleasesTheAllocator) {
  Run();
  IMediaSample* s = nullptr;
  // Borrowed without an AddRef, so its last use comes before the pins let go of the allocator in
  // Disconnect.
  IMemAllocator* a = in->Allocator();
  ASSERT_EQ(S_OK, a->GetBuffer(&s, nullptr, nullptr, 0));
  s->Release();
  // The filter is stopped in the middle of a flush, which lets the test see that stopping clears
  // the flushing flag as well as decommitting.
  in->BeginFlush();
  ASSERT_EQ(S_OK, down->Stop());
  EXPECT_FALSE(in->IsFlushing());
  EXPECT_EQ(VFW_E_NOT_COMMITTED, a->GetBuffer(&s, nullptr, nullptr, 0));
  up->Stop();
  ASSERT_EQ(S_OK, in->Disconnect());
  EXPECT_EQ(nullptr, in->Allocator());
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, in->Inactive());
}

TEST_F(InputPinTest, GetAllocatorMakesOneWhenThereIsNone) {
  // SetUp already gave the input pin an allocator, so the connection is undone first. Each
  // Disconnect clears only its own side, hence the two calls.
  up->Stop();
  out->Disconnect();
  in->Disconnect();
  ASSERT_EQ(nullptr, in->Allocator());
  IMemAllocator* a = nullptr;
  ASSERT_EQ(S_OK, in->GetAllocator(&a));
  ASSERT_NE(nullptr, a);
  IMemAllocator* b = nullptr;
  ASSERT_EQ(S_OK, in->GetAllocator(&b));
  // The second call returns the allocator made by the first and adds another reference, so both
  // pointers need a Release.
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
}

TEST_F(InputPinTest, ReceiveCanBlockAsksWhatLiesDownstream) {
  // An input pin of a filter without outputs (a renderer) may block.
  EXPECT_EQ(S_OK, in->ReceiveCanBlock());
  // Add an unconnected output pin: nothing downstream can block.
  auto* through = new TestOutputPin(down, L"Through");
  down->AddPin(through);
  EXPECT_EQ(S_FALSE, in->ReceiveCanBlock());
  // Connected to an input pin that may block.
  TestFilter* sink = new TestFilter();
  sink->AddRef();
  auto* sinkIn = new TestInputPin(sink, L"SinkIn");
  sink->AddPin(sinkIn);
  sinkIn->acceptAny = true;
  through->acceptAny = true;
  CMediaType t = MakeType(MEDIATYPE_TestA);
  ASSERT_EQ(S_OK, through->Connect(sinkIn, &t));
  EXPECT_EQ(S_OK, in->ReceiveCanBlock());
  // Both ends are disconnected before the sink is released, so neither pin still refers to the
  // other when the sink goes.
  through->Disconnect();
  sinkIn->Disconnect();
  sink->Release();
}

TEST_F(InputPinTest, AnswersIMemInputPinAndIPin) {
  for (const IID* iid : {&IID_IMemInputPin, &IID_IPin, &IID_IQualityControl, &IID_IUnknown}) {
    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, in->QueryInterface(*iid, reinterpret_cast<void**>(&unk)));
    unk->Release();
  }
  Quality q{};
  EXPECT_EQ(S_OK, in->Notify(nullptr, q));
}

TEST_F(InputPinTest, FlushesBeginWhileAnotherThreadReceives) {
  Run();
  // The atomics are shared by the two threads while both run. The streaming thread alone adds to
  // refused and attempts, and the main thread alone sets stop.
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::atomic<int> refused{0};
  std::atomic<int> attempts{0};
  std::thread streaming([&] {
    while (!stop) {
      IMediaSample* s = nullptr;
      if (out->GetDeliveryBuffer(&s, nullptr, nullptr, 0) != S_OK) break;
      if (in->Receive(s) == S_FALSE) ++refused;
      s->Release();
      ++attempts;
    }
    // Also reached when GetDeliveryBuffer fails and breaks the loop. Without it the flushing loop
    // would wait forever for 50 attempts that can no longer come.
    ended = true;
  });
  // Flushes go on until the streaming thread has received a good number of
  // samples among them, however the two threads are scheduled.
  for (int i = 0; i < 200 || (attempts.load() < 50 && !ended.load()); ++i) {
    in->BeginFlush();
    std::this_thread::yield();
    in->EndFlush();
  }
  stop = true;
  streaming.join();
  // Each BeginFlush was paired with an EndFlush, so whatever the interleaving, the pin must end up
  // streaming again.
  EXPECT_EQ(S_OK, in->CheckStreaming());
  EXPECT_GT(in->received + refused.load(), 0);
}

}  // namespace
