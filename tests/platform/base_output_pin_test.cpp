// CBaseOutputPin: IMemInputPin required of the peer, the allocator choice,
// commit and decommit, delivery and the stream notices passed on.
#include "platform/base/base_output_pin.h"

#include <gtest/gtest.h>

#include "pin_test_doubles.h"

using namespace pintest;

namespace {

// An input pin that logs stream notices and can refuse its allocator.
class NoticeInputPin : public TestInputPin {
 public:
  explicit NoticeInputPin(TestFilter* f) : TestInputPin(f) {}
  // Answers S_OK without asking the base, so the end of the stream is logged whatever state the
  // pin is in.
  STDMETHODIMP EndOfStream() override {
    Log("EndOfStream");
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override {
    Log("BeginFlush");
    return CBaseInputPin::BeginFlush();
  }
  STDMETHODIMP EndFlush() override {
    Log("EndFlush");
    return CBaseInputPin::EndFlush();
  }
  STDMETHODIMP NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r) override {
    Log("NewSegment");
    return CBaseInputPin::NewSegment(a, b, r);
  }
  // With noAllocator set the base is never asked, which pushes the output pin onto the path where
  // it makes an allocator itself.
  STDMETHODIMP GetAllocator(IMemAllocator** pp) override {
    if (noAllocator) {
      *pp = nullptr;
      return VFW_E_NO_ALLOCATOR;
    }
    return CBaseInputPin::GetAllocator(pp);
  }
  // The call is logged even when it is refused. On a refusal the base never sees the allocator, so
  // this pin does not take it on.
  STDMETHODIMP NotifyAllocator(IMemAllocator* a, BOOL ro) override {
    Log("NotifyAllocator");
    return refuseNotify ? E_FAIL : CBaseInputPin::NotifyAllocator(a, ro);
  }
  bool noAllocator = false;
  bool refuseNotify = false;
};

// An input pin without IMemInputPin.
class PullOnlyInputPin : public TestInputPin {
 public:
  explicit PullOnlyInputPin(TestFilter* f) : TestInputPin(f, L"Pull") {}
  // The class still implements IMemInputPin in C++, and only the query for it is refused. The
  // output pin therefore has to find out through QueryInterface.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IMemInputPin) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return TestInputPin::NonDelegatingQueryInterface(riid, ppv);
  }
};

// The pair is built but left unconnected, so a test can set props, noAllocator or refuseNotify
// before it calls Connect.
class OutputPinTest : public ::testing::Test, public PinPair<TestOutputPin, NoticeInputPin> {
 protected:
  void SetUp() override {
    Build();
  }
  void TearDown() override { Tear(); }
  // Returns the result instead of asserting it, because some tests expect the connection to fail.
  HRESULT Connect() {
    CMediaType t = MakeType(MEDIATYPE_TestA);
    return out->Connect(in, &t);
  }

};

TEST_F(OutputPinTest, APeerWithoutPushInputCannotConnect) {
  auto* pull = new PullOnlyInputPin(down);
  down->AddPin(pull);
  pull->acceptAny = true;
  CMediaType t = MakeType(MEDIATYPE_TestA);
  EXPECT_EQ(E_NOINTERFACE, out->Connect(pull, &t));
  EXPECT_FALSE(out->IsConnected());
  // The refusal must also leave no peer interface behind in the output pin.
  EXPECT_EQ(nullptr, out->PeerInput());
}

TEST_F(OutputPinTest, UsesThePeersAllocatorWithItsOwnBufferSize) {
  out->props = ALLOCATOR_PROPERTIES{5, 1000, 1, 0};
  ASSERT_EQ(S_OK, Connect());
  ASSERT_NE(nullptr, out->Allocator());
  EXPECT_EQ(in->Allocator(), out->Allocator());
  ALLOCATOR_PROPERTIES p{};
  // The properties are read from the allocator both pins share, so they show that the output pin's
  // request of 5 buffers of 1000 bytes was applied to an allocator the peer supplied.
  out->Allocator()->GetProperties(&p);
  EXPECT_EQ(5, p.cBuffers);
  EXPECT_EQ(1000, p.cbBuffer);
}

TEST_F(OutputPinTest, MakesItsOwnAllocatorWhenThePeerHasNone) {
  in->noAllocator = true;
  ASSERT_EQ(S_OK, Connect());
  ASSERT_NE(nullptr, out->Allocator());
  EXPECT_EQ(out->Allocator(), in->Allocator());  // told through NotifyAllocator
}

// A pin that always uses an allocator of its own, read-only downstream,
// without asking the peer for one: CompleteConnect must reach this override.
class OwnAllocatorOutputPin : public TestOutputPin {
 public:
  explicit OwnAllocatorOutputPin(TestFilter* f) : TestOutputPin(f, L"Own") {}
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override {
    Log("DecideAllocator");
    // On success ppAlloc holds a reference that passes to the caller. The failure path below has
    // to give it back.
    HRESULT hr = InitAllocator(ppAlloc);
    if (FAILED(hr)) return hr;
    // The peer is not asked for its requirements, so the buffer size is decided from all zeros.
    ALLOCATOR_PROPERTIES none = {};
    hr = DecideBufferSize(*ppAlloc, &none);
    // TRUE tells the peer that the buffers are read-only, which the test reads back through
    // IsReadOnly. The peer may still refuse, and that fails the whole decision.
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, TRUE);
    if (FAILED(hr)) {
      (*ppAlloc)->Release();
      *ppAlloc = nullptr;
    }
    return hr;
  }
};

TEST_F(OutputPinTest, CompleteConnectUsesTheSubclassDecideAllocator) {
  auto* own = new OwnAllocatorOutputPin(up);
  up->AddPin(own);
  own->acceptAny = true;
  CMediaType t = MakeType(MEDIATYPE_TestA);
  // Drops whatever was logged before this connection, so that the filtered list below holds only
  // its calls.
  up->log.clear();
  ASSERT_EQ(S_OK, own->Connect(in, &t));
  CallLog allocation;
  for (const std::string& call : up->log)
    if (call.find("Decide") != std::string::npos) allocation.push_back(call);
  // The entries carry the tag "out." although this pin is named Own. DecideBufferSize comes second
  // because the override calls it itself.
  EXPECT_EQ((CallLog{"out.DecideAllocator", "out.DecideBufferSize"}), allocation);
  ASSERT_NE(nullptr, own->Allocator());
  EXPECT_EQ(own->Allocator(), in->Allocator());
  EXPECT_TRUE(in->IsReadOnly());
  // The pin is started and stopped directly, without its filter, so the filters still count as
  // stopped for the Disconnect calls that follow.
  EXPECT_EQ(S_OK, own->Active());
  EXPECT_EQ(S_OK, own->Inactive());
  EXPECT_EQ(S_OK, in->Disconnect());
  EXPECT_EQ(S_OK, own->Disconnect());
}

TEST_F(OutputPinTest, ARefusedAllocatorFailsTheConnection) {
  in->refuseNotify = true;
  EXPECT_EQ(E_FAIL, Connect());
  // The receiver had already completed its half when the allocator was refused, so the failure has
  // to undo both sides.
  EXPECT_FALSE(out->IsConnected());
  EXPECT_FALSE(in->IsConnected());
  EXPECT_EQ(nullptr, out->Allocator());
}

TEST_F(OutputPinTest, ActiveCommitsAndInactiveDecommits) {
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, out->Active());
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, out->Inactive());
  ASSERT_EQ(S_OK, Connect());
  IMediaSample* s = nullptr;
  // Connecting chooses the allocator but does not commit it, so no buffer is available until
  // Active.
  EXPECT_EQ(VFW_E_NOT_COMMITTED, out->GetDeliveryBuffer(&s, nullptr, nullptr, 0));
  ASSERT_EQ(S_OK, out->Active());
  ASSERT_EQ(S_OK, out->GetDeliveryBuffer(&s, nullptr, nullptr, 0));
  EXPECT_EQ(VFW_E_WRONG_STATE, out->Deliver(s));  // the peer's filter is stopped
  // Delivery needs both halves: a committed allocator on this side and a filter that is not
  // stopped on the other. The sample refused above is still held and can be delivered again.
  ASSERT_EQ(S_OK, down->Pause());
  EXPECT_EQ(S_OK, out->Deliver(s));
  s->Release();
  ASSERT_EQ(S_OK, out->Inactive());
  EXPECT_EQ(VFW_E_NOT_COMMITTED, out->GetDeliveryBuffer(&s, nullptr, nullptr, 0));
}

TEST_F(OutputPinTest, StreamNoticesReachThePeer) {
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->DeliverEndOfStream());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->DeliverBeginFlush());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->DeliverEndFlush());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->DeliverNewSegment(0, 1, 1.0));
  // The missing connection is reported before the sample matters, so a null one can be passed
  // here.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->Deliver(nullptr));
  ASSERT_EQ(S_OK, Connect());
  // Connecting logs calls too, NotifyAllocator among them, and the comparison below is exact.
  down->log.clear();
  EXPECT_EQ(S_OK, out->DeliverNewSegment(0, 1, 1.0));
  EXPECT_EQ(S_OK, out->DeliverBeginFlush());
  EXPECT_EQ(S_OK, out->DeliverEndFlush());
  EXPECT_EQ(S_OK, out->DeliverEndOfStream());
  EXPECT_EQ((CallLog{"in.NewSegment", "in.BeginFlush", "in.EndFlush", "in.EndOfStream"}), down->log);
  // An output pin itself takes no stream notices.
  EXPECT_EQ(E_UNEXPECTED, out->EndOfStream());
  EXPECT_EQ(E_UNEXPECTED, out->BeginFlush());
  EXPECT_EQ(E_UNEXPECTED, out->EndFlush());
}

TEST_F(OutputPinTest, BreakConnectReleasesTheAllocatorAndThePeersInterface) {
  ASSERT_EQ(S_OK, Connect());
  IMemAllocator* a = out->Allocator();
  // An extra reference keeps the allocator alive after the pins release it, so its state can still
  // be checked.
  a->AddRef();
  // Commits the allocator first. Otherwise the VFW_E_NOT_COMMITTED below would prove nothing about
  // Disconnect. Only the pin is activated, so the filter is still stopped and Disconnect is
  // allowed.
  ASSERT_EQ(S_OK, out->Active());
  ASSERT_EQ(S_OK, out->Disconnect());
  EXPECT_EQ(nullptr, out->Allocator());
  EXPECT_EQ(nullptr, out->PeerInput());
  IMediaSample* s = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, a->GetBuffer(&s, nullptr, nullptr, 0));  // decommitted on the way
  a->Release();
}

}  // namespace
