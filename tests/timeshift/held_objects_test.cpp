// What a host kept of the filter, used after the rest is gone: an output
// pin and its IMediaSeeking, the pin's type enumerator and the filter's pin
// enumerator, after the graph that played the recording was torn down and
// the filter released; and an IMediaSeeking kept across a change of
// recording, which must not seek the new one. Under ASan nothing may touch
// freed memory, and the leak check at exit finds nothing kept alive.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/com_ref.h"
#include "tests/support/held_interface_calls.h"
#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;

HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start) {
  return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// The filter's pin named `name`, as a host finds it through EnumPins.
CComRef<IPin> PinNamed(IBaseFilter* pFilter, const wchar_t* name) {
  CComRef<IEnumPins> pins;
  if (FAILED(pFilter->EnumPins(pins.Receive()))) return {};
  for (;;) {
    CComRef<IPin> pin;
    if (pins->Next(1, pin.Receive(), nullptr) != S_OK) return {};
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) continue;
    CComRef<IBaseFilter> owner = CComRef<IBaseFilter>::Adopt(info.pFilter);
    if (std::wstring(info.achName) == name) return pin;
  }
}

class HeldObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    SyntheticRecording recording(SyntheticRecording::PacksFor(4));
    m_file.Append(recording.All());
  }

  CTempFile m_file;
};

// A host that played a recording keeps what it had and tears the graph down
// (stop, filters removed, filter released): every method still answers, as
// on a disconnected pin, and the objects go with their last reference.
TEST_F(HeldObjects, EverythingAHostKeptAnswersAfterTheGraphAndTheFilterAreGone) {
  auto graph = std::make_unique<TimeshiftGraph>();
  ASSERT_EQ(S_OK, graph->ConnectInput(m_file.WidePath()));
  ASSERT_EQ(S_OK, graph->ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph->Run());
  ASSERT_TRUE(graph->WaitForSamples(graph->OutputIndex(L"Video"), 20));

  CComRef<IPin> video = PinNamed(graph->Filter(), L"Video");
  ASSERT_TRUE(video);
  CComRef<IMediaSeeking> seeking;
  ASSERT_EQ(S_OK, video->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()));
  CComRef<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, video->EnumMediaTypes(types.Receive()));
  CComRef<IEnumPins> pins;
  ASSERT_EQ(S_OK, graph->Filter()->EnumPins(pins.Receive()));
  graph.reset();

  // The filter lives on with its held pin; the teardown disconnected its
  // input, so it lists the input alone. The pin enumerator holds the filter
  // until it goes, then only the held pin does.
  ASSERT_EQ(S_OK, pins->Reset());
  ULONG fetched = 0;
  IPin* got[2] = {};
  EXPECT_EQ(S_FALSE, pins->Next(2, got, &fetched));
  ASSERT_EQ(1u, fetched);
  CComRef<IPin> input = CComRef<IPin>::Adopt(got[0]);
  PIN_DIRECTION dir = PINDIR_OUTPUT;
  EXPECT_EQ(S_OK, input->QueryDirection(&dir));
  EXPECT_EQ(PINDIR_INPUT, dir);
  input.Reset();
  pins.Reset();

  CallEach(video.Get(), UnconnectedOutputPinCalls());
  CallEach(seeking.Get(), PinSeekingCalls());
  video.Reset();
  CallEach(seeking.Get(), PinSeekingCalls());
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, types->Reset());
  ASSERT_EQ(S_OK, types->Next(1, &pmt, nullptr));
  EXPECT_EQ(MEDIATYPE_Video, pmt->majortype);
  DeleteMediaType(pmt);
  seeking.Reset();
  AM_MEDIA_TYPE* again = nullptr;
  ASSERT_EQ(S_OK, types->Reset());
  ASSERT_EQ(S_OK, types->Next(1, &again, nullptr));
  DeleteMediaType(again);
}

// A host switching recordings keeps the old video pin's IMediaSeeking: the
// old pin left the filter with the disconnection, and a seek through it
// changes nothing of the new connection. The new pin's seeking object does.
TEST_F(HeldObjects, ASeekThroughAPinOfTheLastRecordingDoesNotMoveTheNewOne) {
  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.ConnectInput(m_file.WidePath()));
  CComRef<IMediaSeeking> old = graph.Seeking(graph.OutputIndex(L"Video"));
  ASSERT_TRUE(old);
  ASSERT_EQ(S_OK, graph.DisconnectInput());
  CallEach(old.Get(), PinSeekingCalls());
  ASSERT_EQ(S_OK, graph.ReconnectInput());
  const LONGLONG reads = graph.Counters().cSyncReads;

  ASSERT_EQ(S_OK, SeekTo(old.Get(), 3 * kSecond));
  EXPECT_EQ(0, graph.Filter()->GetSeekBase());
  EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
  EXPECT_EQ(reads, graph.Counters().cSyncReads);  // no search read the new file

  CComRef<IMediaSeeking> current = graph.Seeking(graph.OutputIndex(L"Video"));
  ASSERT_TRUE(current);
  EXPECT_NE(old.Get(), current.Get());
  ASSERT_EQ(S_OK, SeekTo(current.Get(), 3 * kSecond));
  EXPECT_EQ(3 * kSecond, graph.Filter()->GetSeekBase());
  EXPECT_LT(reads, graph.Counters().cSyncReads);
}

}  // namespace
}  // namespace qor_test
