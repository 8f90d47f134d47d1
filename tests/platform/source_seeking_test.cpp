// CSourceSeeking: capabilities, the one time format, and how SetPositions
// stores start and stop before it tells the subclass.
#include "platform/base/source_seeking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_guids.h"

namespace {

// Records the Change* calls and what the object held at each.
class RecordingSeeking : public CSourceSeeking {
 public:
  // The base is constructed before m_hr and m_lock, so its constructor can be given their
  // addresses but must not use the objects yet. The initializer of m_hr runs after the base
  // constructor has returned.
  RecordingSeeking() : CSourceSeeking(NAME("seeking"), nullptr, &m_hr, &m_lock) {}

  struct Call {
    std::string what;
    REFERENCE_TIME start, stop;
    // Sampled inside the callback, and true only if the calling thread itself owns m_lock at that
    // moment.
    bool lockHeld;
  };
  std::vector<Call> calls;
  // What the overrides hand back to the base; a test sets a failure here to see how SetPositions
  // reports it.
  HRESULT stopResult = S_OK;
  HRESULT startResult = S_OK;
  HRESULT m_hr = S_OK;

  // Writes the protected fields directly, so no Change call is recorded, and moves the stop to the
  // new end as well.
  void SetDuration(REFERENCE_TIME d) {
    m_rtDuration = d;
    m_rtStop = d;
  }
  DWORD Caps() const { return m_dwSeekingCaps; }
  LONG Refs() const { return m_cRef.load(); }

 protected:
  // Reads the stored members, so each record shows what the base had written by then. The record
  // is made before the chosen result is returned, so a failing call is counted too.
  HRESULT ChangeStart() override {
    calls.push_back({"start", m_rtStart, m_rtStop, m_lock.IsOwnedByCurrentThread()});
    return startResult;
  }
  HRESULT ChangeStop() override {
    calls.push_back({"stop", m_rtStart, m_rtStop, m_lock.IsOwnedByCurrentThread()});
    return stopResult;
  }
  HRESULT ChangeRate() override {
    calls.push_back({"rate", m_rtStart, m_rtStop, m_lock.IsOwnedByCurrentThread()});
    return S_OK;
  }

 private:
  CCritSec m_lock;
};

TEST(SourceSeekingTest, CapabilitiesAndFields) {
  RecordingSeeking s;
  // 0x37 is the sum of the five flags listed below; the bit 0x08 missing from it is
  // AM_SEEKING_CanGetCurrentPos.
  EXPECT_EQ(0x37u, s.Caps());
  DWORD caps = 0;
  ASSERT_EQ(S_OK, s.GetCapabilities(&caps));
  EXPECT_EQ(static_cast<DWORD>(AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                               AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
            caps);

  struct Case {
    DWORD asked;
    HRESULT result;
    // The bits that CheckCapabilities leaves in the caller's variable, namely those both asked for
    // and supported.
    DWORD left;
  };
  // The result depends on how much of the request is supported: all of it gives S_OK, a part gives
  // S_FALSE and none gives E_FAIL. An empty request counts as fully met.
  const Case cases[] = {
      {AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration, S_OK,
       AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration},
      {AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos, S_FALSE, AM_SEEKING_CanSeekAbsolute},
      {AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanPlayBackwards, E_FAIL, 0},
      {0, S_OK, 0},
  };
  for (const Case& c : cases) {
    // CheckCapabilities overwrites its argument, so a copy is passed and the original stays
    // available for the messages.
    DWORD asked = c.asked;
    EXPECT_EQ(c.result, s.CheckCapabilities(&asked)) << c.asked;
    EXPECT_EQ(c.left, asked) << c.asked;
  }

  double rate = 0;
  ASSERT_EQ(S_OK, s.GetRate(&rate));
  EXPECT_EQ(1.0, rate);
  // Starting from -1 makes a returned 0 proof that the value was written.
  LONGLONG start = -1, stop = -1;
  ASSERT_EQ(S_OK, s.GetPositions(&start, &stop));
  EXPECT_EQ(0, start);
  LONGLONG preroll = -1;
  ASSERT_EQ(S_OK, s.GetPreroll(&preroll));
  EXPECT_EQ(0, preroll);
  LONGLONG current = 0;
  // Agrees with the capabilities above, which do not offer the current position.
  EXPECT_EQ(E_NOTIMPL, s.GetCurrentPosition(&current));
}

TEST(SourceSeekingTest, OnlyMediaTime) {
  RecordingSeeking s;
  GUID format = GUID_NULL;
  ASSERT_EQ(S_OK, s.QueryPreferredFormat(&format));
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
  ASSERT_EQ(S_OK, s.GetTimeFormat(&format));
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
  EXPECT_EQ(S_OK, s.IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(S_FALSE, s.IsFormatSupported(&TIME_FORMAT_BYTE));
  EXPECT_EQ(S_OK, s.IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(S_FALSE, s.IsUsingTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_OK, s.SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(E_INVALIDARG, s.SetTimeFormat(&TIME_FORMAT_BYTE));
  LONGLONG out = 0;
  // A null format pointer stands for the format in use, which is media time, so the value passes
  // through unchanged.
  EXPECT_EQ(S_OK, s.ConvertTimeFormat(&out, nullptr, 1234, &TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(1234, out);
  // The target is checked here and the source on the next line; either one being another format is
  // refused.
  EXPECT_EQ(E_INVALIDARG, s.ConvertTimeFormat(&out, &TIME_FORMAT_BYTE, 1, nullptr));
  EXPECT_EQ(E_INVALIDARG, s.ConvertTimeFormat(&out, nullptr, 1, &TIME_FORMAT_FRAME));
}

TEST(SourceSeekingTest, DurationStopAndAvailable) {
  RecordingSeeking s;
  // Reference time counts units of 100 ns, so this is 9 seconds.
  s.SetDuration(90'000'000);
  LONGLONG d = 0, stop = 0, earliest = -1, latest = -1;
  ASSERT_EQ(S_OK, s.GetDuration(&d));
  EXPECT_EQ(90'000'000, d);
  ASSERT_EQ(S_OK, s.GetStopPosition(&stop));
  EXPECT_EQ(90'000'000, stop);
  ASSERT_EQ(S_OK, s.GetAvailable(&earliest, &latest));
  EXPECT_EQ(0, earliest);
  EXPECT_EQ(90'000'000, latest);
}

// One SetPositions call and its outcome. A value whose flags are AM_SEEKING_NoPositioning must
// have no effect, whatever number stands there.
struct PositionCase {
  const char* name;
  LONGLONG start;
  DWORD startFlags;
  LONGLONG stop;
  DWORD stopFlags;
  LONGLONG expectedStart;
  LONGLONG expectedStop;
  std::vector<std::string> calls;  // in order
};

class SetPositionsTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(SetPositionsTest, StoresThenTellsStopBeforeStart) {
  const PositionCase& c = GetParam();
  RecordingSeeking s;
  s.SetDuration(1000);
  // A first absolute seek gives the relative cases something to move from.
  LONGLONG a = 100, b = 800;
  // The cases start from 100 and 800. RelativeBoth then gives 100 - 50 = 50 and 800 + 100 = 900.
  // IncrementalStop counts from the new start, 200 + 50 = 250, so the start has to be settled
  // before the stop.
  ASSERT_EQ(S_OK, s.SetPositions(&a, AM_SEEKING_AbsolutePositioning, &b, AM_SEEKING_AbsolutePositioning));
  // Drops the two records of the preparing seek, so that only the call under test is compared.
  s.calls.clear();

  LONGLONG start = c.start, stop = c.stop;
  ASSERT_EQ(S_OK, s.SetPositions(&start, c.startFlags, &stop, c.stopFlags));
  LONGLONG gotStart = 0, gotStop = 0;
  s.GetPositions(&gotStart, &gotStop);
  EXPECT_EQ(c.expectedStart, gotStart);
  EXPECT_EQ(c.expectedStop, gotStop);
  std::vector<std::string> calls;
  for (const auto& call : s.calls) {
    calls.push_back(call.what);
    // Both values are already stored, and the lock is free, at every call.
    EXPECT_EQ(c.expectedStart, call.start);
    EXPECT_EQ(c.expectedStop, call.stop);
    EXPECT_FALSE(call.lockHeld);
  }
  // Comparing whole vectors checks the order and also that a position left alone causes no call;
  // "Neither" expects an empty list.
  EXPECT_EQ(c.calls, calls);
}

// The lambda turns each case name into part of the test's name, so names must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetPositionsTest,
    ::testing::Values(
        PositionCase{"AbsoluteBoth", 300, AM_SEEKING_AbsolutePositioning, 600, AM_SEEKING_AbsolutePositioning, 300,
                     600, {"stop", "start"}},
        PositionCase{"AbsoluteStartOnly", 300, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning, 300, 800,
                     {"start"}},
        PositionCase{"AbsoluteStopOnly", 0, AM_SEEKING_NoPositioning, 500, AM_SEEKING_AbsolutePositioning, 100, 500,
                     {"stop"}},
        PositionCase{"RelativeBoth", -50, AM_SEEKING_RelativePositioning, 100, AM_SEEKING_RelativePositioning, 50,
                     900, {"stop", "start"}},
        PositionCase{"IncrementalStop", 200, AM_SEEKING_AbsolutePositioning, 50, AM_SEEKING_IncrementalPositioning,
                     200, 250, {"stop", "start"}},
        PositionCase{"Neither", 1, AM_SEEKING_NoPositioning, 2, AM_SEEKING_NoPositioning, 100, 800, {}},
        PositionCase{"ModifiersIgnored", 300, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, 0,
                     AM_SEEKING_NoPositioning, 300, 800, {"start"}}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST(SourceSeekingTest, SetPositionsRefusesBadArguments) {
  RecordingSeeking s;
  LONGLONG t = 5;
  // An incremental stop is measured from the start; a start has nothing to be measured from, so
  // this mode is refused for it.
  EXPECT_EQ(E_INVALIDARG, s.SetPositions(&t, AM_SEEKING_IncrementalPositioning, nullptr, 0));
  // A null pointer is an error only where the flags ask for that position to be set.
  EXPECT_EQ(E_POINTER, s.SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  EXPECT_EQ(E_POINTER, s.SetPositions(nullptr, 0, nullptr, AM_SEEKING_AbsolutePositioning));
  // The arguments are refused before either Change method is called.
  EXPECT_TRUE(s.calls.empty());
}

TEST(SourceSeekingTest, ReturnTimeWritesTheStoredValuesBack) {
  RecordingSeeking s;
  LONGLONG start = 10, stop = 0;
  ASSERT_EQ(S_OK, s.SetPositions(&start, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                 AM_SEEKING_NoPositioning));
  start = 5;
  stop = 20;
  // The caller's 5 and 20 are replaced by absolute times: 10 + 5 = 15 for the start, then 15 + 20
  // = 35 for the stop.
  ASSERT_EQ(S_OK, s.SetPositions(&start, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, &stop,
                                 AM_SEEKING_IncrementalPositioning | AM_SEEKING_ReturnTime));
  EXPECT_EQ(15, start);
  EXPECT_EQ(35, stop);
}

TEST(SourceSeekingTest, AFailingChangeIsReportedAndBothAreStillCalled) {
  RecordingSeeking s;
  s.stopResult = E_FAIL;
  LONGLONG a = 1, b = 2;
  EXPECT_EQ(E_FAIL, s.SetPositions(&a, AM_SEEKING_AbsolutePositioning, &b, AM_SEEKING_AbsolutePositioning));
  // The failure from ChangeStop, which comes first, does not keep ChangeStart from being called.
  EXPECT_EQ(2u, s.calls.size());
  s.stopResult = S_OK;
  s.startResult = E_UNEXPECTED;
  EXPECT_EQ(E_UNEXPECTED, s.SetPositions(&a, AM_SEEKING_AbsolutePositioning, &b, AM_SEEKING_AbsolutePositioning));
}

TEST(SourceSeekingTest, SetRateStoresThenCallsChangeRate) {
  RecordingSeeking s;
  ASSERT_EQ(S_OK, s.SetRate(2.0));
  ASSERT_EQ(1u, s.calls.size());
  EXPECT_EQ("rate", s.calls[0].what);
  EXPECT_FALSE(s.calls[0].lockHeld);
  double rate = 0;
  s.GetRate(&rate);
  EXPECT_EQ(2.0, rate);
}

TEST(SourceSeekingTest, AnswersIMediaSeeking) {
  auto* s = new RecordingSeeking();
  // A new object has no references yet; this one belongs to the test, and QueryInterface adds the
  // second.
  s->NonDelegatingAddRef();
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(S_OK, s->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  // The cast matters because the interface may lie at a different address from the object that
  // contains it.
  EXPECT_EQ(static_cast<IMediaSeeking*>(s), seeking);
  EXPECT_EQ(2, s->Refs());
  seeking->Release();
  void* p = nullptr;
  EXPECT_EQ(E_NOINTERFACE, s->QueryInterface(IID_IPin, &p));
  s->NonDelegatingRelease();
}

}  // namespace
