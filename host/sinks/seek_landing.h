// CSeekLanding: where a seek by time lands, decided from what the pins
// receive after it. The filter's search lands a little before the target
// (0.5 to 0.75 s) whenever the data reaches it; for a target beyond the
// data it lands somewhere near the end of what exists, and the samples
// that follow all lie far before the target. So the sinks hold (copy) what
// arrives after the seek until one of two things happens:
//  - a sample stamped at or after the target arrives: the target lies in
//    the data. Everything held is written, in time order across the pins,
//    and from then on every sample goes straight through;
//  - the reader has handed over everything the file holds and the sinks
//    have it (the host's end-of-run check says so) without such a sample:
//    the target lies beyond the data. What was held is dropped and the
//    run continues at the live edge, where a growing file will go on.
// Should the held bytes exceed kHoldLimitBytes first, the target counts as
// lying in the data. Safe to call from every sink's delivery thread and
// the host's thread at once.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "hresult.h"
#include "wintypes.h"

class CStreamWriter;

enum LandingState {
  LANDING_NONE = 0,       // no seek: samples go straight through
  LANDING_HOLDING = 1,    // undecided: samples are held
  LANDING_IN_DATA = 2,    // the target lies in the data
  LANDING_LIVE_EDGE = 3,  // the target lies beyond the data: playback goes on from its end
};

class CSeekLanding {
 public:
  // Starts holding for the pins whose writers these are (borrowed; they
  // outlive the landing's use). Before the seek.
  void Arm(const std::vector<CStreamWriter*>& writers);

  // A sample of pin `slot` after the seek: written, held, or the one that
  // releases everything held. The writer's result for this sample.
  HRESULT Offer(int slot, const BYTE* pData, LONG cbData, bool bHasStart, REFERENCE_TIME rtStart, bool bHasStop,
                REFERENCE_TIME rtStop, bool bSync);
  // The reader has caught up without any sample reaching the target: drops
  // what is held and lands at the live edge. False when already decided.
  bool LandAtLiveEdge();

  LandingState State() const;
  // The latest time stamp that arrived while holding; false before one.
  bool LatestHeldTime(REFERENCE_TIME* prt) const;

  static constexpr size_t kHoldLimitBytes = size_t{64} << 20;

 private:
  struct HeldSample {
    std::vector<BYTE> bytes;     // a copy: the filter's buffer must go back to it
    bool bHasStart;              // the sample's times, as received
    REFERENCE_TIME rtStart;
    bool bHasStop;
    REFERENCE_TIME rtStop;
    bool bSync;
  };
  // Writes everything held, in time order across the pins (a sample
  // without a time keeps its place behind its pin's previous one).
  void ReleaseLocked();

  mutable std::mutex m_lock;                      // guards everything below; held while releasing
  LandingState m_state = LANDING_NONE;            // see State
  std::vector<CStreamWriter*> m_writers;          // per slot; borrowed
  std::vector<std::deque<HeldSample>> m_held;     // per slot, in arrival order
  size_t m_cbHeld = 0;                            // bytes held in all
  bool m_bHaveLatest = false;                     // m_rtLatest holds a time
  REFERENCE_TIME m_rtLatest = 0;                  // see LatestHeldTime
};
