// The objects the splitter hands out, held past their owners as COM lets a
// host hold them: an output pin past its filter, a pin's seeking object past
// the pin, the input's disconnection and the filter, and enumerators past
// all of them, released in every order. Every call must answer as on a
// disconnected pin, nothing may touch freed memory (ASan), and once the last
// reference goes nothing may be left (no cycle keeps the filter alive).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/com_ref.h"
#include "splitter/splitter_filter.h"
#include "splitter/splitter_output_pin.h"
#include "tests/support/held_interface_calls.h"

namespace qor_test {
namespace {

// A splitter without an input pin whose output pins the test makes, as a
// parser would, through the filter's pin factory. It counts its live
// instances: a filter is destroyed only once no pin of it is held, so none
// alive at the end of a test means nothing of it was left behind. Its
// duration is the program-stream parser's, so that a start reaches the
// filter's Reposition.
class CPinsOnlySplitter : public CSplitterFilter {
 public:
  explicit CPinsOnlySplitter(HRESULT* phr) : CSplitterFilter("pins-only splitter", nullptr, GUID_NULL, phr) {
    m_rtDuration.store(0x7FFFFFFFFFFFFFFF);
    s_cAlive.fetch_add(1);
  }
  ~CPinsOnlySplitter() override { s_cAlive.fetch_sub(1); }
  static int Alive() { return s_cAlive.load(); }
  HRESULT CheckInputType(const CMediaType*) override { return S_FALSE; }
  CBaseParser* CreateParser(CPinFactory*, const CMediaType*) override { return nullptr; }

  // An output pin offering one type of the given major type.
  HRESULT MakeOutput(LPCWSTR pName, const GUID& major) {
    CStreamSink* pSink = nullptr;
    HRESULT hr = m_pinFactory.CreateOutputPin(pName, &pSink);
    if (FAILED(hr)) return hr;
    CMediaType mt(&major);
    return pSink->AddMediaType(&mt);
  }

 private:
  static std::atomic<int> s_cAlive;  // instances not yet destroyed
};

std::atomic<int> CPinsOnlySplitter::s_cAlive{0};

// A filter with a "Video" and an "Audio" output, as a host holds it.
CComRef<IBaseFilter> MakeFilter(CPinsOnlySplitter** ppSplitter = nullptr) {
  HRESULT hr = S_OK;
  auto* pSplitter = new CPinsOnlySplitter(&hr);
  CComRef<IBaseFilter> filter = CComRef<IBaseFilter>::Share(pSplitter);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, pSplitter->MakeOutput(L"Video", MEDIATYPE_Video));
  EXPECT_EQ(S_OK, pSplitter->MakeOutput(L"Audio", MEDIATYPE_Audio));
  if (ppSplitter) *ppSplitter = pSplitter;
  return filter;
}

// The filter's first pin, as EnumPins hands it out.
CComRef<IPin> FirstPin(IBaseFilter* pFilter) {
  CComRef<IEnumPins> pins;
  CComRef<IPin> pin;
  if (SUCCEEDED(pFilter->EnumPins(pins.Receive()))) pins->Next(1, pin.Receive(), nullptr);
  return pin;
}

CComRef<IMediaSeeking> SeekingOf(IPin* pPin) {
  CComRef<IMediaSeeking> seeking;
  EXPECT_EQ(S_OK, pPin->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()));
  return seeking;
}

// What happens to the pin's filter before the held object is called.
struct Past {
  const char* label;
  bool bDisconnect;  // the input disconnects: the output pins leave the filter
  bool bRelease;     // the host releases the filter
};

const Past kPasts[] = {
    {"TheFilter", false, true},
    {"TheDisconnection", true, false},
    {"TheDisconnectionAndTheFilter", true, true},
};

class HeldPast : public ::testing::TestWithParam<Past> {
 protected:
  void Apply(CComRef<IBaseFilter>* pFilter, CPinsOnlySplitter* pSplitter) {
    if (GetParam().bDisconnect) {
      EXPECT_EQ(S_OK, pSplitter->BreakConnect());
    }
    if (GetParam().bRelease) pFilter->Reset();
  }
};

TEST_P(HeldPast, AnOutputPinAnswersEveryCall) {
  for (const HeldCall<IPin>& c : UnconnectedOutputPinCalls()) {
    CPinsOnlySplitter* pSplitter = nullptr;
    CComRef<IBaseFilter> filter = MakeFilter(&pSplitter);
    CComRef<IPin> pin = FirstPin(filter.Get());
    ASSERT_TRUE(pin);
    Apply(&filter, pSplitter);
    EXPECT_EQ(c.expected, c.call(pin.Get())) << c.name;
    pin.Reset();
    filter.Reset();
    EXPECT_EQ(0, CPinsOnlySplitter::Alive()) << c.name;  // nothing outlives the last reference
  }
}

TEST_P(HeldPast, ASeekingObjectAnswersEveryCallAndSeeksNothing) {
  for (const HeldCall<IMediaSeeking>& c : PinSeekingCalls()) {
    CPinsOnlySplitter* pSplitter = nullptr;
    CComRef<IBaseFilter> filter = MakeFilter(&pSplitter);
    CComRef<IMediaSeeking> seeking = SeekingOf(FirstPin(filter.Get()).Get());
    ASSERT_TRUE(seeking);
    Apply(&filter, pSplitter);
    EXPECT_EQ(c.expected, c.call(seeking.Get())) << c.name;
    if (filter) {
      EXPECT_EQ(0, pSplitter->GetSeekBase()) << c.name;
      EXPECT_EQ(SEEK_IDLE, pSplitter->GetSeekState()) << c.name;
    }
    filter.Reset();
    seeking.Reset();
    EXPECT_EQ(0, CPinsOnlySplitter::Alive()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Owners, HeldPast, ::testing::ValuesIn(kPasts),
                         [](const auto& info) { return std::string(info.param.label); });

// A held pin keeps its filter: the filter it names is the one that made it
// and still lists it, until the input disconnects.
TEST(HeldOutputPin, KeepsItsFilterUntilReleased) {
  CPinsOnlySplitter* pSplitter = nullptr;
  CComRef<IBaseFilter> filter = MakeFilter(&pSplitter);
  IBaseFilter* const pMade = filter.Get();
  CComRef<IPin> pin = FirstPin(filter.Get());
  filter.Reset();
  EXPECT_EQ(1, CPinsOnlySplitter::Alive());

  PIN_INFO info{};
  ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
  CComRef<IBaseFilter> named = CComRef<IBaseFilter>::Adopt(info.pFilter);
  EXPECT_EQ(pMade, named.Get());
  EXPECT_STREQ(L"Video", info.achName);
  EXPECT_EQ(pin.Get(), FirstPin(named.Get()).Get());
  named.Reset();
  pin.Reset();
  EXPECT_EQ(0, CPinsOnlySplitter::Alive());
}

// The filter's list does not hold the filter: without outside references
// it goes with its last release, and its pins with it.
TEST(HeldOutputPin, TheFilterGoesWithItsLastReferenceWhenNoPinIsHeld) {
  {
    CComRef<IBaseFilter> filter = MakeFilter();
    CComRef<IMediaSeeking> seeking = SeekingOf(FirstPin(filter.Get()).Get());
  }
  EXPECT_EQ(0, CPinsOnlySplitter::Alive());
}

// A host thread enumerates the pins while another makes and removes them,
// as connections and disconnections do: each pin is handed out with its
// reference taken before the filter can let go of it (TSan sees the race
// when the enumerator takes the reference outside the filter's lock).
TEST(HeldOutputPin, EnumeratingRacesTheRemovalOfPins) {
  CPinsOnlySplitter* pSplitter = nullptr;
  CComRef<IBaseFilter> filter = MakeFilter(&pSplitter);
  std::atomic<int> rounds{0};
  std::atomic<bool> stop{false};
  std::thread enumerator([&] {
    CComRef<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(pins.Receive()));
    while (!stop.load()) {
      pins->Reset();
      IPin* got[4] = {};
      ULONG fetched = 0;
      if (SUCCEEDED(pins->Next(4, got, &fetched))) {
        for (ULONG i = 0; i < fetched; ++i) {
          PIN_DIRECTION dir = PINDIR_INPUT;
          EXPECT_EQ(S_OK, got[i]->QueryDirection(&dir));
          got[i]->Release();
        }
      }
      rounds.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    const int seen = rounds.load();
    EXPECT_EQ(S_OK, pSplitter->BreakConnect());
    EXPECT_EQ(S_OK, pSplitter->MakeOutput(L"Video", MEDIATYPE_Video));
    EXPECT_EQ(S_OK, pSplitter->MakeOutput(L"Audio", MEDIATYPE_Audio));
    while (rounds.load() == seen) std::this_thread::yield();
  }
  stop.store(true);
  enumerator.join();
  filter.Reset();
  EXPECT_EQ(0, CPinsOnlySplitter::Alive());
}

// The filter, a pin from its enumerator, the pin's seeking object and type
// enumerator, and the pin enumerator: released in each of the 120 orders,
// with the input disconnecting first or not. Between two releases every
// object still held is used.
class ReleaseOrder : public ::testing::TestWithParam<bool> {};

struct Held {
  CComRef<IBaseFilter> filter;
  CComRef<IPin> pin;
  CComRef<IMediaSeeking> seeking;
  CComRef<IEnumMediaTypes> types;
  CComRef<IEnumPins> pins;

  // Calls a few methods of each object still held.
  void UseAll() {
    if (filter) {
      FILTER_STATE state = State_Running;
      EXPECT_EQ(S_OK, filter->GetState(0, &state));
    }
    if (pin) {
      PIN_INFO info{};
      EXPECT_EQ(S_OK, pin->QueryPinInfo(&info));
      if (info.pFilter) info.pFilter->Release();
      AM_MEDIA_TYPE mt{};
      EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectionMediaType(&mt));
    }
    if (seeking) {
      LONGLONG start = 30000000;
      EXPECT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
      LONGLONG duration = -1;
      EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    }
    if (types) {
      types->Reset();
      AM_MEDIA_TYPE* pmt = nullptr;
      EXPECT_EQ(S_OK, types->Next(1, &pmt, nullptr));
      if (pmt) DeleteMediaType(pmt);
      CComRef<IEnumMediaTypes> clone;
      EXPECT_EQ(S_OK, types->Clone(clone.Receive()));
    }
    if (pins) {
      pins->Reset();
      CComRef<IPin> any;
      pins->Next(1, any.Receive(), nullptr);
    }
  }
  void Release(int which) {
    switch (which) {
      case 0: filter.Reset(); break;
      case 1: pin.Reset(); break;
      case 2: seeking.Reset(); break;
      case 3: types.Reset(); break;
      default: pins.Reset(); break;
    }
  }
};

TEST_P(ReleaseOrder, NoOrderTouchesFreedMemoryOrLeavesAnythingBehind) {
  std::vector<int> order = {0, 1, 2, 3, 4};
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    Held held;
    CPinsOnlySplitter* pSplitter = nullptr;
    held.filter = MakeFilter(&pSplitter);
    held.pin = FirstPin(held.filter.Get());
    held.seeking = SeekingOf(held.pin.Get());
    ASSERT_EQ(S_OK, held.pin->EnumMediaTypes(held.types.Receive()));
    ASSERT_EQ(S_OK, held.filter->EnumPins(held.pins.Receive()));
    if (GetParam()) {
      EXPECT_EQ(S_OK, pSplitter->BreakConnect());
    }
    for (int which : order) {
      held.UseAll();
      held.Release(which);
    }
    EXPECT_EQ(0, CPinsOnlySplitter::Alive());
  } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(Disconnected, ReleaseOrder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AfterTheDisconnection" : "Connected"; });

// A host thread seeks through a held seeking object while another
// disconnects the input and lets go of the pin and the filter: the seeks go
// on answering, and the last release (the seeking object's) frees all.
TEST(HeldSeeking, SeeksRacingTheOtherReleasesAreSafe) {
  CPinsOnlySplitter* pSplitter = nullptr;
  CComRef<IBaseFilter> filter = MakeFilter(&pSplitter);
  CComRef<IPin> pin = FirstPin(filter.Get());
  CComRef<IMediaSeeking> seeking = SeekingOf(pin.Get());
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::thread seeker([&] {
    while (!stop.load()) {
      LONGLONG start = 30000000;
      EXPECT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
      calls.fetch_add(1);
    }
  });
  while (calls.load() < 100) std::this_thread::yield();
  EXPECT_EQ(S_OK, pSplitter->BreakConnect());
  pin.Reset();
  filter.Reset();
  const int after = calls.load();
  while (calls.load() < after + 100) std::this_thread::yield();
  stop.store(true);
  seeker.join();
  seeking.Reset();
  EXPECT_EQ(0, CPinsOnlySplitter::Alive());
}

}  // namespace
}  // namespace qor_test
