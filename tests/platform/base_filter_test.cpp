// CBaseFilter: state changes walking the pins, pin lookup, graph membership,
// events, identity.
#include "platform/base/base_filter.h"

#include <gtest/gtest.h>

#include "event_codes.h"
#include "platform/base/auto_lock.h"
#include "pin_test_doubles.h"

using namespace pintest;

namespace {

// A graph stand-in that records the events it is sent.
class RecordingGraph : public IFilterGraph, public IMediaEventSink {
 public:
  // Both base interfaces derive from IUnknown, so a request for it is answered through
  // IFilterGraph to give one fixed identity. With offerSink off, the sink interface is refused
  // like an unknown one.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
      *ppv = static_cast<IFilterGraph*>(this);
    } else if (riid == IID_IMediaEventSink && offerSink) {
      *ppv = static_cast<IMediaEventSink*>(this);
    } else {
      *ppv = nullptr;
      // Returns before AddRef, since a failed query must not leave a reference behind.
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // The count is only recorded for tests to read. Release never deletes, because the graphs are
  // local variables in the tests.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
  STDMETHODIMP Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override {
    events.push_back({code, p1, p2});
    return S_OK;
  }

  struct Event {
    LONG code;
    LONG_PTR p1, p2;
  };
  std::vector<Event> events;
  int refs = 0;
  bool offerSink = true;
};

class FilterTest : public ::testing::Test {
 protected:
  // source.out -> filter.in, filter.out -> sink.in: a chain, as in a graph.
  void SetUp() override {
    // Builds three filters so that the one under test has a connected input and a connected
    // output, with a third pin left unconnected.
    filter = new TestFilter();
    source = new TestFilter();
    sink = new TestFilter();
    // This is the fixture's own reference to each filter, given back at the end of TearDown.
    for (TestFilter* f : {filter, source, sink}) f->AddRef();
    in = new TestInputPin(filter, L"In");
    out = new TestOutputPin(filter, L"Out");
    spare = new TestOutputPin(filter, L"Spare");
    // The order of adding matters: the expected logs list the input pin before the output pin.
    filter->AddPin(in);
    filter->AddPin(out);
    filter->AddPin(spare);
    peerOut = new TestOutputPin(source, L"PeerOut");
    source->AddPin(peerOut);
    peerIn = new TestInputPin(sink, L"PeerIn");
    sink->AddPin(peerIn);
    for (auto* p : {in, peerIn}) p->acceptAny = true;
    for (auto* p : {out, spare, peerOut}) p->acceptAny = true;
    CMediaType t = MakeType(MEDIATYPE_TestA);
    // The output pin starts each connection and the input pin receives it. Both ends were told to
    // accept any type beforehand.
    ASSERT_EQ(S_OK, peerOut->Connect(in, &t));
    ASSERT_EQ(S_OK, out->Connect(peerIn, &t));
    // Drops anything logged during setup, so each test compares only the calls it causes itself.
    filter->log.clear();
  }
  void TearDown() override {
    // Filters are stopped first, since DirectShow pins are meant to be disconnected only while
    // their filter is stopped.
    for (TestFilter* f : {filter, source, sink}) f->Stop();
    // Disconnect releases one side of a connection, so both ends of each pair are called.
    peerOut->Disconnect();
    in->Disconnect();
    out->Disconnect();
    peerIn->Disconnect();
    for (TestFilter* f : {filter, source, sink}) f->Release();
  }
  FILTER_STATE State() {
    FILTER_STATE s;
    // With a timeout of 0 the call does not wait, and S_OK means that no state change is still
    // pending.
    EXPECT_EQ(S_OK, filter->GetState(0, &s));
    return s;
  }

  TestFilter* filter = nullptr;
  TestFilter* source = nullptr;
  TestFilter* sink = nullptr;
  TestInputPin* in = nullptr;
  TestOutputPin* out = nullptr;
  TestOutputPin* spare = nullptr;  // never connected
  TestInputPin* peerIn = nullptr;
  TestOutputPin* peerOut = nullptr;
};

TEST_F(FilterTest, StateChangesWalkTheConnectedPins) {
  EXPECT_EQ(State_Stopped, State());
  ASSERT_EQ(S_OK, filter->Pause());
  EXPECT_EQ(State_Paused, State());
  // The spare pin is missing from this log because it has no connection. The same holds for the
  // Run and Inactive logs below.
  EXPECT_EQ((CallLog{"in.Active", "out.Active"}), filter->log);

  filter->log.clear();
  ASSERT_EQ(S_OK, filter->Pause());  // paused already: nothing to activate
  EXPECT_TRUE(filter->log.empty());

  ASSERT_EQ(S_OK, filter->Run(0));
  EXPECT_EQ(State_Running, State());
  EXPECT_EQ((CallLog{"in.Run", "out.Run"}), filter->log);

  filter->log.clear();
  ASSERT_EQ(S_OK, filter->Stop());
  EXPECT_EQ(State_Stopped, State());
  EXPECT_EQ((CallLog{"in.Inactive", "out.Inactive"}), filter->log);

  filter->log.clear();
  ASSERT_EQ(S_OK, filter->Stop());  // stopped already
  EXPECT_TRUE(filter->log.empty());
}

TEST_F(FilterTest, RunFromStoppedPausesFirst) {
  ASSERT_EQ(S_OK, filter->Run(1234));
  EXPECT_EQ(State_Running, State());
  // Run goes through the paused state, so both pins are activated before either is told to run.
  EXPECT_EQ((CallLog{"in.Active", "out.Active", "in.Run", "out.Run"}), filter->log);
}

// A filter that sequences its own pause, as a splitter does (its output
// queues before its input's reader), and never calls the default one.
class OwnPauseFilter : public TestFilter {
 public:
  STDMETHODIMP Pause() override {
    CAutoLock lock(Lock());
    // Records the state found on entry, which lets the test tell a pause made from stopped from
    // any other.
    log.push_back(IsStopped() ? "Pause from stopped" : "Pause");
    // The default Pause is not called, so the override has to change the state itself.
    m_State = State_Paused;
    return S_OK;
  }
};

TEST(FilterRunTest, RunFromStoppedUsesTheSubclassPause) {
  auto* filter = new OwnPauseFilter();
  filter->AddRef();
  // Run must reach Pause through the virtual call. If it used the base version directly, the log
  // would stay empty.
  ASSERT_EQ(S_OK, filter->Run(0));
  FILTER_STATE s;
  ASSERT_EQ(S_OK, filter->GetState(0, &s));
  EXPECT_EQ(State_Running, s);
  EXPECT_EQ((CallLog{"Pause from stopped"}), filter->log);
  // Running already: Run pauses nothing.
  ASSERT_EQ(S_OK, filter->Run(0));
  EXPECT_EQ((CallLog{"Pause from stopped"}), filter->log);
  filter->Release();
}

TEST_F(FilterTest, AFailingActiveStopsThePause) {
  out->activeResult = E_OUTOFMEMORY;
  // The pin's error code comes back from Pause unchanged, and the filter must not report itself as
  // paused.
  EXPECT_EQ(E_OUTOFMEMORY, filter->Pause());
  EXPECT_EQ(State_Stopped, State());
  out->activeResult = S_OK;
}

TEST_F(FilterTest, ActiveCommitsTheOutputAllocator) {
  // The allocator is already there from connecting in SetUp, but it gives out buffers only between
  // Pause and Stop.
  ASSERT_NE(nullptr, out->Allocator());
  ASSERT_EQ(S_OK, filter->Pause());
  IMediaSample* sample = nullptr;
  ASSERT_EQ(S_OK, out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0));
  // The buffer goes back before Stop, so the failure that follows comes from the decommitted
  // allocator and not from a sample still in use.
  sample->Release();
  ASSERT_EQ(S_OK, filter->Stop());
  EXPECT_EQ(VFW_E_NOT_COMMITTED, out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0));
}

TEST_F(FilterTest, FindPinByName) {
  IPin* pin = nullptr;
  ASSERT_EQ(S_OK, filter->FindPin(L"Out", &pin));
  EXPECT_EQ(static_cast<IPin*>(out), pin);
  // FindPin adds a reference for the caller, which must be released here.
  pin->Release();
  // The variable still holds the pin from the first lookup, so the null check that follows proves
  // that a failed search clears it.
  EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(L"Nothing", &pin));
  EXPECT_EQ(nullptr, pin);
  EXPECT_EQ(E_POINTER, filter->FindPin(L"Out", nullptr));
}

TEST_F(FilterTest, JoinFilterGraphKeepsNoReferenceAndNamesTheFilter) {
  RecordingGraph graph;
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, L"Named"));
  // The graph holds references to its filters, so a counted reference back would form a cycle that
  // keeps both alive.
  EXPECT_EQ(0, graph.refs);
  FILTER_INFO info;
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_STREQ(L"Named", info.achName);
  EXPECT_EQ(static_cast<IFilterGraph*>(&graph), info.pGraph);
  EXPECT_EQ(1, graph.refs);  // QueryFilterInfo hands out a reference
  info.pGraph->Release();

  // A null graph means leaving it. The null name that comes with it must read back as an empty
  // string.
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_STREQ(L"", info.achName);
  EXPECT_EQ(nullptr, info.pGraph);
  // Without a graph there is no sink to receive the event, and the caller is told so.
  EXPECT_EQ(E_NOTIMPL, filter->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
}

TEST_F(FilterTest, NotifyEventReachesTheGraphsSink) {
  RecordingGraph graph;
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, L"F"));
  EXPECT_EQ(S_OK, filter->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
  EXPECT_EQ(S_OK, filter->NotifyEvent(EC_COMPLETE, S_OK, 0));
  EXPECT_EQ(S_OK, filter->NotifyEvent(EC_COMPLETE, S_OK, 77));
  ASSERT_EQ(3u, graph.events.size());
  // The error event keeps its zero second parameter, because only a completion has the filter
  // filled in.
  EXPECT_EQ(EC_ERRORABORT, graph.events[0].code);
  EXPECT_EQ(static_cast<LONG_PTR>(E_FAIL), graph.events[0].p1);
  EXPECT_EQ(0, graph.events[0].p2);
  // A completion names the filter that completed unless the caller did.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(filter)), graph.events[1].p2);
  EXPECT_EQ(77, graph.events[2].p2);
  // The filter keeps a bare pointer to the graph, so it has to leave before the local graph object
  // is destroyed.
  filter->JoinFilterGraph(nullptr, nullptr);

  RecordingGraph noSink;
  noSink.offerSink = false;
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(&noSink, L"F"));
  // Having a graph is not enough: if it offers no event sink, the result is the same as with no
  // graph.
  EXPECT_EQ(E_NOTIMPL, filter->NotifyEvent(EC_COMPLETE, S_OK, 0));
  filter->JoinFilterGraph(nullptr, nullptr);
}

TEST_F(FilterTest, IdentityAndInterfaces) {
  CLSID clsid;
  ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
  EXPECT_EQ(CLSID_TestFilter, clsid);
  // Each interface must be available on the filter itself, and each successful query is paired
  // with a Release.
  for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup, &IID_IUnknown}) {
    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(*iid, reinterpret_cast<void**>(&unk)));
    unk->Release();
  }
  void* p = nullptr;
  EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IPin, &p));
  LPWSTR vendor = nullptr;
  EXPECT_EQ(E_NOTIMPL, filter->QueryVendorInfo(&vendor));
  // No setup data: nothing to register.
  EXPECT_EQ(S_FALSE, filter->Register());
  EXPECT_EQ(S_FALSE, filter->Unregister());
}

TEST_F(FilterTest, PinVersionChangesWithThePins) {
  // Compared with its own earlier value, so the test does not depend on how adding pins in SetUp
  // affected the number.
  LONG v = filter->GetPinVersion();
  filter->IncrementPinVersion();
  EXPECT_EQ(v + 1, filter->GetPinVersion());
}

TEST_F(FilterTest, StreamTimeNeedsAClock) {
  REFERENCE_TIME t = 0;
  EXPECT_EQ(VFW_E_NO_CLOCK, filter->StreamTime(t));
  // A made-up non-null value that is never dereferenced. It shows that GetSyncSource really writes
  // null when no clock is set.
  IReferenceClock* clock = reinterpret_cast<IReferenceClock*>(0x1);
  EXPECT_EQ(S_OK, filter->GetSyncSource(&clock));
  EXPECT_EQ(nullptr, clock);
}

}  // namespace
