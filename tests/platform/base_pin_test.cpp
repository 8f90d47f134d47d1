// The connection protocol of CBasePin, driven through two test pins.
#include "platform/base/base_pin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pin_test_doubles.h"

using namespace pintest;

namespace {

// The pins start unconnected and accept types freely unless a test narrows them through acceptAny,
// accepted, offered or failAt. Each filter logs the calls made on its own pin, so the order of
// steps can be checked per side.
class ConnectionTest : public ::testing::Test, public PinPair<TestOutputPin, TestInputPin> {
 protected:
  void SetUp() override { Build(); }
  void TearDown() override { Tear(); }
  // Calls logged on both filters, in order, as "out.X" / "in.X".
  CallLog Calls() const {
    CallLog all = up->log;
    all.insert(all.end(), down->log.begin(), down->log.end());
    return all;
  }
  static bool Contains(const CallLog& log, const std::string& call) {
    return std::find(log.begin(), log.end(), call) != log.end();
  }
  // Gives the first occurrence. A missing call yields log.size(), which would pass for a very late
  // position, so check Contains before comparing indexes.
  static size_t IndexOf(const CallLog& log, const std::string& call) {
    return static_cast<size_t>(std::find(log.begin(), log.end(), call) - log.begin());
  }
  bool BothConnected() const { return out->IsConnected() && in->IsConnected(); }
  // Not the opposite of BothConnected: when one side alone is connected, both answer false. This
  // catches a failed attempt that cleaned up only one end.
  bool NeitherConnected() const { return !out->IsConnected() && !in->IsConnected(); }

};

TEST_F(ConnectionTest, ConnectsWithTheReceiversFirstTypeWhenNoTypeIsGiven) {
  // The two sides offer different types, so the type in use afterwards tells whose list was tried
  // first.
  in->offered = {MakeType(MEDIATYPE_TestA)};
  out->offered = {MakeType(MEDIATYPE_TestB)};
  ASSERT_EQ(S_OK, out->Connect(in, nullptr));
  EXPECT_TRUE(BothConnected());
  EXPECT_EQ(in, out->GetConnected());
  EXPECT_EQ(out, in->GetConnected());
  EXPECT_EQ(MEDIATYPE_TestA, out->CurrentMediaType().majortype);
  EXPECT_EQ(MEDIATYPE_TestA, in->CurrentMediaType().majortype);
  // The connector's steps, the receiver's steps, then the connector completes.
  CallLog expectedUp = {"out.CheckConnect", "out.CheckMediaType", "out.SetMediaType", "out.CompleteConnect",
                        "out.DecideBufferSize"};
  // Both logs are compared whole. A second CheckMediaType, or a BreakConnect on the way to
  // success, would fail the test.
  CallLog expectedDown = {"in.CheckConnect", "in.CheckMediaType", "in.SetMediaType", "in.CompleteConnect"};
  EXPECT_EQ(expectedUp, up->log);
  EXPECT_EQ(expectedDown, down->log);
}

TEST_F(ConnectionTest, FallsBackToItsOwnTypesWhenTheReceiversAreRefused) {
  // The receiver offers TestA but accepts only TestB, so its own offer fails and the connection
  // can succeed only through the connector's list.
  in->acceptAny = false;
  in->offered = {MakeType(MEDIATYPE_TestA)};
  in->accepted = {MakeType(MEDIATYPE_TestB)};
  out->offered = {MakeType(MEDIATYPE_TestB)};
  ASSERT_EQ(S_OK, out->Connect(in, nullptr));
  EXPECT_EQ(MEDIATYPE_TestB, in->CurrentMediaType().majortype);
}

TEST_F(ConnectionTest, PartialTypeSelectsAMatchingCandidate) {
  // The 7 ends up in the first byte of the format block. It marks this candidate, so the last
  // check can show that its format came through to the connection.
  in->offered = {MakeType(MEDIATYPE_TestA), MakeType(MEDIATYPE_TestB, 7)};
  // Only the major type is set, which makes this a filter over the candidates and not a type to
  // connect with. The receiver's first offer, TestA, does not match and is passed over.
  CMediaType partial(&MEDIATYPE_TestB);
  ASSERT_EQ(S_OK, out->Connect(in, &partial));
  EXPECT_EQ(MEDIATYPE_TestB, in->CurrentMediaType().majortype);
  EXPECT_EQ(7, in->CurrentMediaType().Format()[0]);
}

TEST_F(ConnectionTest, CompleteTypeIsTriedAloneAndItsRefusalIsTypeNotAccepted) {
  in->acceptAny = false;
  // The receiver offers a type it would accept, so falling back to the candidate lists would
  // succeed. The refusal shows that a complete type allows no fallback.
  in->offered = {MakeType(MEDIATYPE_TestB)};
  in->accepted = {MakeType(MEDIATYPE_TestB)};
  CMediaType full = MakeType(MEDIATYPE_TestA);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, out->Connect(in, &full));
  EXPECT_TRUE(NeitherConnected());
  // The receiver's own type was never tried.
  EXPECT_EQ(1, std::count(down->log.begin(), down->log.end(), "in.CheckMediaType"));
}

// Neither offered type is acceptable to the receiver. Running out of candidates gives
// VFW_E_NO_ACCEPTABLE_TYPES, whereas a refused complete type gives VFW_E_TYPE_NOT_ACCEPTED.
TEST_F(ConnectionTest, NoAcceptableTypeAmongTheCandidates) {
  in->acceptAny = false;
  in->offered = {MakeType(MEDIATYPE_TestA)};
  out->offered = {MakeType(MEDIATYPE_TestB)};
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, out->Connect(in, nullptr));
  EXPECT_TRUE(NeitherConnected());
}

TEST_F(ConnectionTest, ReceiveConnectionTurnsSFalseIntoTypeNotAccepted) {
  in->acceptAny = false;
  CMediaType type = MakeType(MEDIATYPE_TestA);
  // Calls the receiving half alone, with no Connect on the output pin. BreakConnect must still run
  // on the receiver, even though it never became connected.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, in->ReceiveConnection(out, &type));
  EXPECT_FALSE(in->IsConnected());
  EXPECT_TRUE(Contains(down->log, "in.BreakConnect"));
}

TEST_F(ConnectionTest, RefusalCodesAreKeptWhenTheyAreNotPlainRefusals) {
  in->failAt = FailAt::kCheckMediaType;
  in->refusal = E_OUTOFMEMORY;
  CMediaType full = MakeType(MEDIATYPE_TestA);
  EXPECT_EQ(E_OUTOFMEMORY, out->Connect(in, &full));
  // E_FAIL counts as a plain refusal of the type and is translated, while E_OUTOFMEMORY above
  // reached the caller unchanged. The same pins are used again, so the first failure must not
  // block a second attempt.
  in->refusal = E_FAIL;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, out->Connect(in, &full));
}

TEST_F(ConnectionTest, SameDirectionIsRefused) {
  // The extra pin sits on the other filter, so the direction is the only thing wrong with the
  // pairing.
  TestOutputPin* out2 = new TestOutputPin(down, L"Out2");
  down->AddPin(out2);
  CMediaType full = MakeType(MEDIATYPE_TestA);
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, out->Connect(out2, &full));
  TestInputPin* in2 = new TestInputPin(up, L"In2");
  up->AddPin(in2);
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, in->ReceiveConnection(in2, &full));
  EXPECT_FALSE(out->IsConnected());
  EXPECT_FALSE(in->IsConnected());
}

// One row per protocol step and side. The row selects where the failure is injected and what
// Connect must then return.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique and contain no spaces or
  // punctuation.
  const char* name;
  bool onReceiver;  // which side fails
  FailAt step;
  HRESULT expected;  // Connect's answer with a complete type
};

// Inherits the connection fixture, so each row gets a freshly built pair of pins and empty of
// earlier failures.
class ConnectionFailureTest : public ConnectionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectionFailureTest, BreakConnectFollowsTheFailingStepAndAReconnectWorks) {
  const FailureCase& c = GetParam();
  (c.onReceiver ? in->failAt : out->failAt) = c.step;
  // A complete type leaves a single candidate, so the failing step's result is not hidden by an
  // attempt with another type.
  CMediaType full = MakeType(MEDIATYPE_TestA);
  EXPECT_EQ(c.expected, out->Connect(in, &full));
  EXPECT_TRUE(NeitherConnected());
  EXPECT_EQ(nullptr, out->Allocator());
  EXPECT_EQ(nullptr, out->PeerInput());

  // The failing side breaks after its failing step.
  const CallLog& failing = c.onReceiver ? down->log : up->log;
  std::string tag = c.onReceiver ? "in." : "out.";
  // Indexed by the numeric value of FailAt, so the order must follow that enumeration. The empty
  // first entry fills index 0, which no row uses.
  static const char* kStepNames[] = {"", "CheckConnect", "CheckMediaType", "SetMediaType", "CompleteConnect"};
  std::string step = tag + kStepNames[static_cast<int>(c.step)];
  // Both calls must be present before their positions are compared, because IndexOf gives the
  // log's size for a missing one.
  ASSERT_TRUE(Contains(failing, step));
  ASSERT_TRUE(Contains(failing, tag + "BreakConnect"));
  EXPECT_LT(IndexOf(failing, step), IndexOf(failing, tag + "BreakConnect"));
  // The connector always cleans up after a failed attempt.
  EXPECT_TRUE(Contains(up->log, "out.BreakConnect"));

  (c.onReceiver ? in->failAt : out->failAt) = FailAt::kNone;
  EXPECT_EQ(S_OK, out->Connect(in, &full));
  EXPECT_TRUE(BothConnected());
}

// The codes match between the two halves of the table: a failure in the receiver reaches Connect's
// caller as the same failure in the connector would. Names come out like
// Steps/ConnectionFailureTest.BreakConnectFollowsTheFailingStepAndAReconnectWorks/ReceiverSetMediaType.
INSTANTIATE_TEST_SUITE_P(
    Steps, ConnectionFailureTest,
    ::testing::Values(FailureCase{"ConnectorCheckConnect", false, FailAt::kCheckConnect, E_FAIL},
                      FailureCase{"ConnectorCheckMediaType", false, FailAt::kCheckMediaType, VFW_E_TYPE_NOT_ACCEPTED},
                      FailureCase{"ConnectorSetMediaType", false, FailAt::kSetMediaType, E_OUTOFMEMORY},
                      FailureCase{"ConnectorCompleteConnect", false, FailAt::kCompleteConnect, E_ABORT},
                      FailureCase{"ReceiverCheckConnect", true, FailAt::kCheckConnect, E_FAIL},
                      FailureCase{"ReceiverCheckMediaType", true, FailAt::kCheckMediaType, VFW_E_TYPE_NOT_ACCEPTED},
                      FailureCase{"ReceiverSetMediaType", true, FailAt::kSetMediaType, E_OUTOFMEMORY},
                      FailureCase{"ReceiverCompleteConnect", true, FailAt::kCompleteConnect, E_ABORT}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The connector completes last, after the receiver has finished its half. A failure at that point
// must therefore reach back and break a receiver that had already succeeded.
TEST_F(ConnectionTest, ConnectorCompleteConnectFailureAlsoDisconnectsTheReceiver) {
  out->failAt = FailAt::kCompleteConnect;
  CMediaType full = MakeType(MEDIATYPE_TestA);
  EXPECT_EQ(E_ABORT, out->Connect(in, &full));
  EXPECT_TRUE(Contains(down->log, "in.CompleteConnect"));
  EXPECT_TRUE(Contains(down->log, "in.BreakConnect"));
  EXPECT_FALSE(in->IsConnected());
}

TEST_F(ConnectionTest, AlreadyConnectedAndDisconnect) {
  CMediaType full = MakeType(MEDIATYPE_TestA);
  ASSERT_EQ(S_OK, out->Connect(in, &full));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, out->Connect(in, &full));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, in->ReceiveConnection(out, &full));
  // Leaves only the calls made by Disconnect for the exact comparison below.
  down->log.clear();
  EXPECT_EQ(S_OK, in->Disconnect());
  EXPECT_EQ(CallLog{"in.BreakConnect"}, down->log);
  // A second Disconnect is harmless and is told apart by S_FALSE. The output pin is still
  // connected at this point, because a Disconnect covers one side only.
  EXPECT_EQ(S_FALSE, in->Disconnect());
  EXPECT_EQ(S_OK, out->Disconnect());
  EXPECT_EQ(nullptr, out->Allocator());
  // Reconnecting after a disconnect gives a fresh connection.
  EXPECT_EQ(S_OK, out->Connect(in, &full));
  EXPECT_TRUE(BothConnected());
}

TEST_F(ConnectionTest, ConnectionsDoNotChangeWhileTheFilterRuns) {
  CMediaType full = MakeType(MEDIATYPE_TestA);
  ASSERT_EQ(S_OK, out->Connect(in, &full));
  // Only the receiving filter is paused, and the input pin's Disconnect is refused. After both
  // sides are disconnected, the same is tried with the output pin and its own filter.
  ASSERT_EQ(S_OK, down->Pause());
  EXPECT_EQ(VFW_E_NOT_STOPPED, in->Disconnect());
  EXPECT_TRUE(in->IsConnected());
  ASSERT_EQ(S_OK, down->Stop());
  ASSERT_EQ(S_OK, out->Disconnect());
  ASSERT_EQ(S_OK, in->Disconnect());
  ASSERT_EQ(S_OK, up->Pause());
  EXPECT_EQ(VFW_E_NOT_STOPPED, out->Connect(in, &full));
  up->Stop();
}

TEST_F(ConnectionTest, ConnectionMediaTypeIsACopyOrEmpty) {
  AM_MEDIA_TYPE mt;
  // Fills the structure with a non-zero pattern, so that a field the failing call left unwritten
  // would show up in the checks.
  std::memset(&mt, 0xAB, sizeof(mt));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectionMediaType(&mt));
  EXPECT_EQ(GUID_NULL, mt.majortype);
  EXPECT_EQ(GUID_NULL, mt.subtype);
  EXPECT_EQ(nullptr, mt.pbFormat);
  EXPECT_EQ(0u, mt.cbFormat);

  CMediaType full = MakeType(MEDIATYPE_TestA, 9);
  ASSERT_EQ(S_OK, out->Connect(in, &full));
  ASSERT_EQ(S_OK, in->ConnectionMediaType(&mt));
  EXPECT_EQ(MEDIATYPE_TestA, mt.majortype);
  ASSERT_EQ(4u, mt.cbFormat);
  EXPECT_EQ(9, mt.pbFormat[0]);
  // Different addresses with equal contents mean the format block was copied. The caller owns that
  // copy and frees it with FreeMediaType.
  EXPECT_NE(in->CurrentMediaType().pbFormat, mt.pbFormat);
  FreeMediaType(mt);
  EXPECT_EQ(E_POINTER, in->ConnectionMediaType(nullptr));
}

TEST_F(ConnectionTest, ConnectedToAddsAReference) {
  // Starts as a non-null value that must never be used, so the check below shows that the failing
  // call cleared it.
  IPin* peer = reinterpret_cast<IPin*>(0x1);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectedTo(&peer));
  EXPECT_EQ(nullptr, peer);
  CMediaType full = MakeType(MEDIATYPE_TestA);
  ASSERT_EQ(S_OK, out->Connect(in, &full));
  // The filter's count is watched because a reference to the pin is counted on the filter that
  // owns it.
  LONG before = down->RefCount();
  ASSERT_EQ(S_OK, out->ConnectedTo(&peer));
  EXPECT_EQ(static_cast<IPin*>(in), peer);
  EXPECT_EQ(before + 1, down->RefCount());
  peer->Release();
  EXPECT_EQ(before, down->RefCount());
}

TEST_F(ConnectionTest, PinInformation) {
  PIN_INFO info;
  LONG before = up->RefCount();
  ASSERT_EQ(S_OK, out->QueryPinInfo(&info));
  EXPECT_EQ(static_cast<IBaseFilter*>(up), info.pFilter);
  EXPECT_EQ(PINDIR_OUTPUT, info.dir);
  EXPECT_STREQ(L"Out", info.achName);
  EXPECT_EQ(before + 1, up->RefCount());
  // QueryPinInfo returns the filter with a reference added, and the caller must release it or the
  // filter stays alive.
  info.pFilter->Release();

  PIN_DIRECTION dir;
  ASSERT_EQ(S_OK, in->QueryDirection(&dir));
  EXPECT_EQ(PINDIR_INPUT, dir);

  LPWSTR id = nullptr;
  ASSERT_EQ(S_OK, in->QueryId(&id));
  EXPECT_STREQ(L"In", id);
  // The id is a separate allocation that belongs to the caller.
  CoTaskMemFree(id);

  EXPECT_EQ(E_NOTIMPL, in->QueryInternalConnections(nullptr, nullptr));
}

TEST_F(ConnectionTest, QueryAcceptReportsFailuresAsSFalse) {
  in->acceptAny = false;
  in->accepted = {MakeType(MEDIATYPE_TestA)};
  CMediaType a = MakeType(MEDIATYPE_TestA);
  CMediaType b = MakeType(MEDIATYPE_TestB);
  EXPECT_EQ(S_OK, in->QueryAccept(&a));
  EXPECT_EQ(S_FALSE, in->QueryAccept(&b));
  // Type a was accepted a moment ago, so the S_FALSE now comes from the injected error.
  // E_UNEXPECTED itself does not get through to the caller.
  in->failAt = FailAt::kCheckMediaType;
  in->refusal = E_UNEXPECTED;
  EXPECT_EQ(S_FALSE, in->QueryAccept(&a));
}

TEST_F(ConnectionTest, PinReferencesAreCountedOnTheFilter) {
  LONG before = up->RefCount();
  out->AddRef();
  EXPECT_EQ(before + 1, up->RefCount());
  IUnknown* unk = nullptr;
  ASSERT_EQ(S_OK, out->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&unk)));
  EXPECT_EQ(before + 2, up->RefCount());
  // This reference came through IQualityControl and the next through the pin itself. Both count on
  // the same filter, so the total returns to where it began.
  unk->Release();
  out->Release();
  EXPECT_EQ(before, up->RefCount());
  void* p = nullptr;
  EXPECT_EQ(E_NOINTERFACE, out->QueryInterface(IID_IMemInputPin, &p));
  EXPECT_EQ(nullptr, p);
}

// A pin that counts its own references, as a pin that outlives its place
// in the filter must.
class SelfCountedPin : public TestOutputPin {
 public:
  explicit SelfCountedPin(TestFilter* f, bool* destroyed) : TestOutputPin(f, L"Own"), m_destroyed(destroyed) {}
  ~SelfCountedPin() override { *m_destroyed = true; }
  // Goes straight to CUnknown's own counter, past the pin behaviour that counts on the filter. The
  // matching Release must be overridden too, or the two calls would work on different counters.
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override { return CUnknown::NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override { return CUnknown::NonDelegatingRelease(); }

 private:
  // Borrowed. The flag must outlive the pin, because the destructor writes through it.
  bool* m_destroyed;
};

TEST_F(ConnectionTest, APinMayCountItsOwnReferences) {
  bool destroyed = false;
  auto* pin = new SelfCountedPin(up, &destroyed);
  // Read after the pin is constructed, so only the AddRef calls that follow can affect the
  // comparison.
  LONG filterRefs = up->RefCount();
  pin->AddRef();
  pin->AddRef();
  EXPECT_EQ(filterRefs, up->RefCount());
  pin->Release();
  EXPECT_FALSE(destroyed);
  // The pin was never added to the filter, so the two references taken above are the only ones.
  // Dropping the second destroys it.
  pin->Release();
  EXPECT_TRUE(destroyed);
}

}  // namespace
