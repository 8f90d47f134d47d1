// Where a seek lands: samples after the seek are held until one reaches
// the target (then everything held is written, in time order across the
// pins) or the reader catches up without one (then they are dropped and
// playback goes on from the live edge); pins that deliver at once from
// threads of their own keep their order.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/sinks/seek_landing.h"
#include "host/sinks/stream_writer.h"
#include "program_support.h"

namespace {

using host_test::CTempDir;
using host_test::ReadWholeFile;

// Two pins writing files in a folder of their own.
class SeekLandingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      std::string error;
      ASSERT_TRUE(m_writers[i].Open(STREAM_WRITER_FILES, m_dir.Path(), "pin" + std::to_string(i), "bin", &error))
          << error;
    }
    m_landing.Arm({&m_writers[0], &m_writers[1]});
  }

  // Offers a sample of one byte `tag` stamped `t` (no time for t = kNone).
  HRESULT Offer(int slot, uint8_t tag, REFERENCE_TIME t) {
    return m_landing.Offer(slot, &tag, 1, t != kNone, t, false, 0, true);
  }
  // The bytes a pin wrote, once the files are closed.
  std::vector<uint8_t> Written(int slot) {
    std::string error;
    m_writers[slot].Close(&error);
    return ReadWholeFile(m_dir.File("pin" + std::to_string(slot) + ".bin"));
  }

  static constexpr REFERENCE_TIME kNone = INT64_MIN;
  CTempDir m_dir;
  CStreamWriter m_writers[2];
  CSeekLanding m_landing;
};

TEST_F(SeekLandingTest, HeldUntilASampleReachesTheTargetThenWrittenInTimeOrder) {
  EXPECT_EQ(m_landing.State(), LANDING_HOLDING);
  ASSERT_EQ(S_OK, Offer(0, 'a', -7000000));
  ASSERT_EQ(S_OK, Offer(1, 'b', -9000000));
  ASSERT_EQ(S_OK, Offer(0, 'c', kNone));  // keeps its place behind 'a'
  ASSERT_EQ(S_OK, Offer(1, 'd', -6000000));
  EXPECT_EQ(m_writers[0].Totals().samples, 0);
  REFERENCE_TIME latest = 0;
  ASSERT_TRUE(m_landing.LatestHeldTime(&latest));
  EXPECT_EQ(latest, -6000000);
  // Pin 1 reaches the target: everything comes out, then this sample.
  ASSERT_EQ(S_OK, Offer(1, 'e', 0));
  EXPECT_EQ(m_landing.State(), LANDING_IN_DATA);
  ASSERT_EQ(S_OK, Offer(0, 'f', -100));  // now straight through
  EXPECT_FALSE(m_landing.LandAtLiveEdge());
  EXPECT_EQ(Written(0), (std::vector<uint8_t>{'a', 'c', 'f'}));
  EXPECT_EQ(Written(1), (std::vector<uint8_t>{'b', 'd', 'e'}));
}

// With both pins writing into one file (as they do into one program
// stream), the release shows its order: by time across the pins, a sample
// without a time right behind its pin's previous one.
TEST_F(SeekLandingTest, TheReleaseMergesThePinsByTime) {
  CSeekLanding shared;
  shared.Arm({&m_writers[0], &m_writers[0]});
  auto offer = [&](int slot, uint8_t tag, REFERENCE_TIME t) {
    ASSERT_EQ(S_OK, shared.Offer(slot, &tag, 1, t != kNone, t, false, 0, true));
  };
  offer(0, 'a', -7000000);
  offer(1, 'b', -9000000);
  offer(0, 'c', kNone);
  offer(1, 'd', -6000000);
  offer(1, 'e', 10);
  EXPECT_EQ(Written(0), (std::vector<uint8_t>{'b', 'a', 'c', 'd', 'e'}));
}

TEST_F(SeekLandingTest, CaughtUpWithoutReachingTheTargetLandsAtTheLiveEdge) {
  ASSERT_EQ(S_OK, Offer(0, 'a', -80000000));
  ASSERT_EQ(S_OK, Offer(1, 'b', -79000000));
  EXPECT_TRUE(m_landing.LandAtLiveEdge());
  EXPECT_FALSE(m_landing.LandAtLiveEdge());
  EXPECT_EQ(m_landing.State(), LANDING_LIVE_EDGE);
  REFERENCE_TIME latest = 0;
  ASSERT_TRUE(m_landing.LatestHeldTime(&latest));
  EXPECT_EQ(latest, -79000000);
  // What the growing file brings from then on is written.
  ASSERT_EQ(S_OK, Offer(0, 'c', -78000000));
  EXPECT_EQ(Written(0), (std::vector<uint8_t>{'c'}));
  EXPECT_TRUE(Written(1).empty());
}

// Two delivery threads at once, one of them releasing: each pin's bytes
// come out in the order it delivered them, none lost or doubled.
TEST_F(SeekLandingTest, PinsOnTheirOwnThreadsKeepTheirOrder) {
  constexpr int kSamples = 2000;
  std::atomic<int> ready{0};
  auto deliver = [&](int slot) {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    for (int i = 0; i < kSamples; ++i) {
      // Pin 0 reaches the target half way; pin 1 never does.
      const REFERENCE_TIME t = slot == 0 && i >= kSamples / 2 ? i : i - kSamples;
      ASSERT_EQ(S_OK, Offer(slot, static_cast<uint8_t>(i), t));
    }
  };
  std::thread a(deliver, 0), b(deliver, 1);
  a.join();
  b.join();
  for (int slot = 0; slot < 2; ++slot) {
    const std::vector<uint8_t> bytes = Written(slot);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kSamples)) << slot;
    for (int i = 0; i < kSamples; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i)) << slot << " " << i;
  }
}

}  // namespace
