// CFuzzSampleHolder: the data-path fuzzer's stand-in for every filter
// downstream of the splitter. It keeps some output samples and lets the
// others go at once, as the knobs say, and checks each kept sample when it
// lets it go: its bytes must still be the stream's bytes at its offset, so
// a buffer reused or overwritten while a sample pointed into it shows.
#pragma once

#include <deque>
#include <vector>

#include "fuzz/splitter_fuzz_common.h"
#include "platform.h"

namespace qor_fuzz {

class CFuzzSampleHolder {
 public:
  CFuzzSampleHolder(const SplitterKnobs& knobs, const std::vector<BYTE>& stream);
  // Lets go of whatever is still kept, without checks (only reached early
  // when a run is abandoned).
  ~CFuzzSampleHolder();
  CFuzzSampleHolder(const CFuzzSampleHolder&) = delete;
  CFuzzSampleHolder& operator=(const CFuzzSampleHolder&) = delete;

  // The input block, known once the input allocator is committed.
  void SetBlock(const BYTE* pBlock, LONG cbBuffer) {
    m_pBlock = pBlock;
    m_cbBuffer = cbBuffer;
  }

  // Takes the one reference of a new output sample made of delivery d with
  // the seek base rtSeekBase; keeps it or lets it go.
  void Take(IMediaSample* pSample, const Delivery& d, REFERENCE_TIME rtSeekBase);
  // Lets go of one kept sample that holds input buffer n; false when none
  // does.
  bool ReleaseOneHolding(LONG n);
  // Called after each input buffer: the periodic release of the knobs.
  void AfterBuffer(uint32_t cBuffersFed);
  // Lets go of every kept sample, checking each.
  void ReleaseAll();
  // Whether a kept sample holds input buffer n.
  bool Holds(LONG n) const;
  // Stops the run when a kept sample's bytes overlap [p, p + cb).
  void RequireNoneIn(const BYTE* p, LONG cb, const char* what) const;
  size_t KeptCount() const { return m_kept.size(); }

 private:
  // One kept sample and what it must still show.
  struct Held {
    IMediaSample* pSample;   // one reference, owned
    const BYTE* pData;       // its first byte, in the input block
    LONG cb;                 // its length
    LONGLONG llOffset;       // stream offset of its first byte
    REFERENCE_TIME rtTime;   // its start time, when bTimeValid
    BOOL bTimeValid;         // whether it carries a time (and is a sync point)
    bool bDiscontinuity;     // whether it carries the discontinuity flag
    LONG lBuffer;            // number of the input buffer it holds (of its first byte, or the one before)
  };

  // Checks kept sample i and lets go of it.
  void ReleaseAt(size_t i);
  // Picks the kept sample that goes next, by the knobs' order.
  size_t NextToRelease();

  const SplitterKnobs m_knobs;       // the keeping policy
  const std::vector<BYTE>& m_stream;  // the whole stream; borrowed from the run
  const BYTE* m_pBlock = nullptr;    // start of the input block; borrowed
  LONG m_cbBuffer = 1;               // size of one input buffer
  std::deque<Held> m_kept;           // kept samples, oldest first
  uint64_t m_cTaken = 0;             // samples taken so far
  uint32_t m_rng;                    // state of the scattered order
};

}  // namespace qor_fuzz
