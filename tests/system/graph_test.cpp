// The filter graph: membership and names, connections, state changes with
// the downstream filters first, events, and what releasing the graph does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/com_ref.h"
#include "platform/system/system_objects.h"
#include "test_filters.h"

namespace {

// Builds small graphs from journaling test filters and checks what the graph does to their
// references, pins and states. Calls go in through the graph and its control interface; the
// effects are read from the filters themselves and from the StateJournal they share. Taking the
// journal also empties it, so tests drain it before the step they want to observe. The tests keep
// their own filter references, which lets them inspect filters after the graph has gone.
const CMediaType kVideo = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);

class GraphTest : public ::testing::Test {
 protected:
  // The journal outlives a single test, so it is emptied here to keep earlier entries out of later
  // comparisons.
  void SetUp() override {
    ASSERT_EQ(S_OK, QorCreateFilterGraph(IID_IFilterGraph, graph.ReceiveVoid()));
    ASSERT_EQ(S_OK, graph.As(IID_IQorGraphControl, &control));
    StateJournal::Get().Take();
  }
  // Releases the graph now (the filters survive on the test's references).
  void ReleaseGraph() {
    // Both members refer to the same graph object. Resetting just one would leave it alive, and
    // its filters would stay joined.
    control.Reset();
    graph.Reset();
  }

  CComRef<IFilterGraph> graph;
  CComRef<IQorGraphControl> control;
};

// QueryFilterInfo returns the graph with an added reference, which is dropped at once. The pointer
// passed back through ppGraph is therefore not owned and serves for comparison only.
std::wstring NameInGraph(IBaseFilter* pFilter, IFilterGraph** ppGraph = nullptr) {
  FILTER_INFO info = {};
  pFilter->QueryFilterInfo(&info);
  if (ppGraph) *ppGraph = info.pGraph;
  if (info.pGraph) info.pGraph->Release();
  return info.achName;
}

TEST_F(GraphTest, AddFilterJoinsTheGraphAndHoldsAReference) {
  PushSource* source = NewFilter<PushSource>("source", kVideo);
  // The count is taken while only the test holds the filter, so the graph's share shows as exactly
  // one more, and RemoveFilter must bring it back to this value.
  ULONG before = source->Refs();
  ASSERT_EQ(S_OK, graph->AddFilter(source, L"Source"));
  EXPECT_EQ(before + 1, source->Refs());
  IFilterGraph* joined = nullptr;
  EXPECT_EQ(L"Source", NameInGraph(source, &joined));
  EXPECT_EQ(graph.Get(), joined);
  EXPECT_EQ(E_INVALIDARG, graph->AddFilter(source, L"Again"));
  EXPECT_EQ(E_POINTER, graph->AddFilter(nullptr, L"x"));

  IBaseFilter* found = nullptr;
  ASSERT_EQ(S_OK, graph->FindFilterByName(L"Source", &found));
  EXPECT_EQ(static_cast<IBaseFilter*>(source), found);
  found->Release();
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->FindFilterByName(L"Nothing", &found));
  EXPECT_EQ(nullptr, found);

  ASSERT_EQ(S_OK, graph->RemoveFilter(source));
  EXPECT_EQ(before, source->Refs());
  // The comma expression calls NameInGraph first, which overwrites joined, and then yields the new
  // value. Null here means the filter no longer knows a graph.
  EXPECT_EQ(nullptr, joined = (NameInGraph(source, &joined), joined));
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(source));
  source->Release();
}

TEST_F(GraphTest, DuplicateNamesAreMadeUnique) {
  PushSource* a = NewFilter<PushSource>("a", kVideo);
  PushSource* b = NewFilter<PushSource>("b", kVideo);
  PushSource* c = NewFilter<PushSource>("c", kVideo);
  EXPECT_EQ(S_OK, graph->AddFilter(a, L"Same"));
  // This is a success code: the filter is added, but under a changed name. The first keeps "Same",
  // and the next two get a space and a four-digit number, 0001 and 0002.
  EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph->AddFilter(b, L"Same"));
  EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph->AddFilter(c, L"Same"));
  EXPECT_EQ(L"Same", NameInGraph(a));
  EXPECT_EQ(L"Same 0001", NameInGraph(b));
  EXPECT_EQ(L"Same 0002", NameInGraph(c));

  IEnumFilters* pEnum = nullptr;
  ASSERT_EQ(S_OK, graph->EnumFilters(&pEnum));
  IBaseFilter* filters[4] = {};
  ULONG fetched = 0;
  // Four are requested and three exist, so the call returns S_FALSE yet still delivers three
  // filters, each with a reference to release.
  EXPECT_EQ(S_FALSE, pEnum->Next(4, filters, &fetched));
  ASSERT_EQ(3u, fetched);
  EXPECT_EQ(static_cast<IBaseFilter*>(a), filters[0]);
  EXPECT_EQ(static_cast<IBaseFilter*>(b), filters[1]);
  EXPECT_EQ(static_cast<IBaseFilter*>(c), filters[2]);
  for (ULONG i = 0; i < fetched; ++i) filters[i]->Release();
  EXPECT_EQ(S_OK, pEnum->Reset());
  EXPECT_EQ(S_OK, pEnum->Skip(2));
  IEnumFilters* pClone = nullptr;
  ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
  // A clone starts at the position of its source. After Reset and Skip(2) that is index 2, so the
  // next filter is c. The fetched count may be null because one item is requested.
  EXPECT_EQ(S_OK, pClone->Next(1, filters, nullptr));
  EXPECT_EQ(static_cast<IBaseFilter*>(c), filters[0]);
  filters[0]->Release();
  pClone->Release();
  pEnum->Release();
  ReleaseGraph();
  a->Release();
  b->Release();
  c->Release();
}

TEST_F(GraphTest, ConnectDirectChecksPinsAndPassesTheType) {
  PushSource* source = NewFilter<PushSource>("source", kVideo);
  PassThrough* middle = NewFilter<PassThrough>("middle", kVideo);
  PushSource* outsider = NewFilter<PushSource>("outsider", kVideo);
  ASSERT_EQ(S_OK, graph->AddFilter(source, L"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(middle, L"Middle"));

  EXPECT_EQ(VFW_E_INVALID_DIRECTION, graph->ConnectDirect(&middle->In(), &source->Out(), nullptr));
  EXPECT_EQ(VFW_E_NOT_IN_GRAPH, graph->ConnectDirect(&outsider->Out(), &middle->In(), nullptr));
  CMediaType audio = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload);
  // Without a format type the audio type is only partial, so the pins look for a type that fits it
  // and find none. Once FORMAT_None is set the type is complete and is offered as it stands, which
  // gives a different refusal.
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, graph->ConnectDirect(&source->Out(), &middle->In(), &audio));
  audio.SetFormatType(&FORMAT_None);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, graph->ConnectDirect(&source->Out(), &middle->In(), &audio));
  EXPECT_FALSE(source->Out().IsConnected());

  ASSERT_EQ(S_OK, graph->ConnectDirect(&source->Out(), &middle->In(), &kVideo));
  EXPECT_TRUE(middle->In().CurrentMediaType() == kVideo);
  // Disconnect takes one pin only; the peer stays connected until asked.
  ASSERT_EQ(S_OK, graph->Disconnect(&middle->In()));
  EXPECT_FALSE(middle->In().IsConnected());
  EXPECT_TRUE(source->Out().IsConnected());
  ASSERT_EQ(S_OK, graph->Disconnect(&source->Out()));

  // Without a type the pins agree on one.
  ASSERT_EQ(S_OK, graph->ConnectDirect(&source->Out(), &middle->In(), nullptr));
  EXPECT_TRUE(middle->In().CurrentMediaType() == kVideo);
  // Only the input pin is named, but a connection has two ends, so both are checked afterwards.
  ASSERT_EQ(S_OK, graph->Reconnect(&middle->In()));
  EXPECT_TRUE(source->Out().IsConnected());
  EXPECT_TRUE(middle->In().IsConnected());

  // Connections change only while stopped.
  ASSERT_EQ(S_OK, control->Pause());
  EXPECT_EQ(VFW_E_NOT_STOPPED, graph->Disconnect(&middle->In()));
  // The input is already connected, yet the expected answer concerns the state: that check comes
  // before the condition of the pins.
  EXPECT_EQ(VFW_E_NOT_STOPPED, graph->ConnectDirect(&middle->Out(), &middle->In(), nullptr));
  ASSERT_EQ(S_OK, control->Stop());

  // Removing a filter disconnects both sides of its connections.
  ASSERT_EQ(S_OK, graph->RemoveFilter(middle));
  EXPECT_FALSE(source->Out().IsConnected());
  EXPECT_FALSE(middle->In().IsConnected());
  ReleaseGraph();
  source->Release();
  middle->Release();
  outsider->Release();
}

// source -> middle -> sink, added in an order unlike the chain's.
struct Chain {
  PushSource* source = NewFilter<PushSource>("source", kVideo);
  PassThrough* middle = NewFilter<PassThrough>("middle", kVideo);
  PassThrough* sink = NewFilter<PassThrough>("sink", kVideo);
  // Drops only the test's references. If the graph still holds the filters when a test body ends,
  // they live on until the fixture releases the graph.
  ~Chain() {
    source->Release();
    middle->Release();
    sink->Release();
  }
};

TEST_F(GraphTest, StateChangesReachDownstreamFiltersFirst) {
  Chain chain;
  // Adding middle, source, sink matches the expected sink, middle, source neither forwards nor
  // backwards, so the order seen below can come only from the connections.
  ASSERT_EQ(S_OK, graph->AddFilter(chain.middle, L"Middle"));
  ASSERT_EQ(S_OK, graph->AddFilter(chain.source, L"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(chain.sink, L"Sink"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(&chain.source->Out(), &chain.middle->In(), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(&chain.middle->Out(), &chain.sink->In(), nullptr));
  StateJournal::Get().Take();

  using V = std::vector<std::string>;
  ASSERT_EQ(S_OK, control->Pause());
  EXPECT_EQ((V{"sink:Pause", "middle:Pause", "source:Pause"}), StateJournal::Get().Take());
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ((V{"sink:Stop", "middle:Stop", "source:Stop"}), StateJournal::Get().Take());

  // Run from stopped pauses first; Stop from running pauses first.
  ASSERT_EQ(S_OK, control->Run());
  // The whole chain finishes pausing before any filter runs, so there are two passes of three
  // entries and not a Pause and Run pair per filter.
  EXPECT_EQ((V{"sink:Pause", "middle:Pause", "source:Pause", "sink:Run", "middle:Run", "source:Run"}),
            StateJournal::Get().Take());
  FILTER_STATE state;
  ASSERT_EQ(S_OK, control->GetState(&state));
  EXPECT_EQ(State_Running, state);
  EXPECT_EQ(S_OK, chain.source->GetState(0, &state));
  EXPECT_EQ(State_Running, state);
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ((V{"sink:Pause", "middle:Pause", "source:Pause", "sink:Stop", "middle:Stop", "source:Stop"}),
            StateJournal::Get().Take());
  ASSERT_EQ(S_OK, control->GetState(&state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(GraphTest, AFailedPauseStopsEveryFilter) {
  Chain chain;
  ASSERT_EQ(S_OK, graph->AddFilter(chain.source, L"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(chain.middle, L"Middle"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(&chain.source->Out(), &chain.middle->In(), nullptr));
  chain.source->FailPause(E_OUTOFMEMORY);
  StateJournal::Get().Take();
  EXPECT_EQ(E_OUTOFMEMORY, control->Run());
  using V = std::vector<std::string>;
  // The source logs its Pause even though it fails. Every filter is then stopped, including the
  // one that failed, and no Run entry appears because the second pass never begins.
  EXPECT_EQ((V{"middle:Pause", "source:Pause", "middle:Stop", "source:Stop"}), StateJournal::Get().Take());
  FILTER_STATE state;
  ASSERT_EQ(S_OK, control->GetState(&state));
  EXPECT_EQ(State_Stopped, state);
  EXPECT_EQ(S_OK, chain.middle->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(GraphTest, EventsAreRecordedAndWaitedFor) {
  PushSource* source = NewFilter<PushSource>("source", kVideo);
  ASSERT_EQ(S_OK, graph->AddFilter(source, L"Source"));
  ASSERT_EQ(S_OK, source->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
  ASSERT_EQ(S_OK, source->NotifyEvent(EC_COMPLETE, S_OK, 0));

  LONG count = 0;
  ASSERT_EQ(S_OK, control->GetEventCount(&count));
  ASSERT_EQ(2, count);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // GetEvent reads by position and removes nothing, so with two events recorded, indexes 0 and 1
  // are valid and 2 is refused.
  ASSERT_EQ(S_OK, control->GetEvent(0, &code, &p1, &p2));
  EXPECT_EQ(EC_ERRORABORT, code);
  EXPECT_EQ(E_FAIL, static_cast<HRESULT>(p1));
  ASSERT_EQ(S_OK, control->GetEvent(1, &code, &p1, &p2));
  EXPECT_EQ(EC_COMPLETE, code);
  // The filter names itself in EC_COMPLETE.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(source)), p2);
  EXPECT_EQ(E_INVALIDARG, control->GetEvent(2, &code, &p1, &p2));

  // A timeout of zero still succeeds, because the event is already recorded. Outputs that are not
  // wanted may be null.
  EXPECT_EQ(S_OK, control->WaitForEvent(EC_ERRORABORT, 0, &p1, nullptr));
  EXPECT_EQ(E_FAIL, static_cast<HRESULT>(p1));
  // Without this the recorded EC_COMPLETE would satisfy the next wait at once, and the timeout
  // would go untested.
  ASSERT_EQ(S_OK, control->ClearEvents());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(E_ABORT, control->WaitForEvent(EC_COMPLETE, 50, nullptr, nullptr));
  // The limit is 45 ms for a 50 ms wait, which leaves room for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));

  // An event from another thread ends a wait.
  std::thread notifier([source] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source->NotifyEvent(EC_USERABORT, 7, 8);
  });
  // The 20 ms sleep lets the wait normally begin first. Should the event arrive earlier, it is
  // recorded and still found, so the result does not depend on timing.
  EXPECT_EQ(S_OK, control->WaitForEvent(EC_USERABORT, 5000, &p1, &p2));
  EXPECT_EQ(7, p1);
  EXPECT_EQ(8, p2);
  // The thread uses source through a plain pointer, so it must end before the graph and the filter
  // are released.
  notifier.join();
  ReleaseGraph();
  source->Release();
}

TEST_F(GraphTest, ReleasingTheGraphStopsDisconnectsAndReleasesItsFilters) {
  Chain chain;
  ULONG before = chain.source->Refs();
  ASSERT_EQ(S_OK, graph->AddFilter(chain.source, L"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(chain.middle, L"Middle"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(&chain.source->Out(), &chain.middle->In(), nullptr));
  ASSERT_EQ(S_OK, control->Run());
  // Drops the entries made by Run, leaving only those caused by the release.
  StateJournal::Get().Take();
  ReleaseGraph();
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"middle:Pause", "source:Pause", "middle:Stop", "source:Stop"}), StateJournal::Get().Take());
  EXPECT_FALSE(chain.source->Out().IsConnected());
  EXPECT_FALSE(chain.middle->In().IsConnected());
  // A non-null start value proves that the query really wrote null, which a pointer already null
  // could not show.
  IFilterGraph* joined = reinterpret_cast<IFilterGraph*>(0x1);
  NameInGraph(chain.source, &joined);
  EXPECT_EQ(nullptr, joined);
  EXPECT_EQ(before, chain.source->Refs());
}

}  // namespace
