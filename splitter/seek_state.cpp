/*
 * Moves a seek through its phases without a lock, by compare and swap on m_word. BeginSearch,
 * EndSearch and Reset take the same path: Claim flags the word, the values are stored, and Publish
 * clears the flag. TakeRestart writes no values, so it changes the phase in one exchange and needs
 * no flag. Report copies the values between two reads of the word and starts again if the word
 * moved.
 */
#include "splitter/seek_state.h"

#include <thread>

template <typename From>
bool CSeekState::Claim(From from, SeekState to, uint32_t* pClaimed) {
  uint32_t word = m_word.load(std::memory_order_acquire);
  for (;;) {
    if ((word & kWriting) != 0) {
      // Another change is being written: a few stores, never a wait.
      std::this_thread::yield();
      word = m_word.load(std::memory_order_acquire);
      continue;
    }
    if (!from(PhaseOf(word))) return false;
    // The count goes up here and not again in Publish. From word 0 (idle), BeginSearch claims 8 |
    // 4 | 1 = 13 and publishes 9; EndSearch with a wait then claims 21 and publishes 18. An
    // overflowing count wraps without touching the low three bits.
    const uint32_t claimed = ((word & ~(kPhaseMask | kWriting)) + kChange) | kWriting | static_cast<uint32_t>(to);
    // A failed exchange reloads word, so the loop tests the flag and the phase again on the fresh
    // value.
    if (m_word.compare_exchange_weak(word, claimed, std::memory_order_acq_rel, std::memory_order_acquire)) {
      *pClaimed = claimed;
      return true;
    }
  }
}

void CSeekState::Publish(uint32_t claimed, SeekState phase) {
  // A plain store is enough: while kWriting is set, neither Claim nor TakeRestart can change the
  // word.
  m_word.store((claimed & ~(kPhaseMask | kWriting)) | static_cast<uint32_t>(phase), std::memory_order_release);
}

bool CSeekState::BeginSearch(REFERENCE_TIME rtBase) {
  uint32_t claimed = 0;
  // The claimed word already shows SEEK_SEARCHING, so AcceptsSamples refuses samples before the
  // first value is stored.
  if (!Claim([](SeekState s) { return s == SEEK_IDLE; }, SEEK_SEARCHING, &claimed)) return false;
  m_rtBase.store(rtBase, std::memory_order_release);
  // Changes are claimed one at a time: this thread's is the only write.
  m_cSeeks.store(m_cSeeks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  m_bEnded.store(false, std::memory_order_release);
  m_llPosition.store(0, std::memory_order_release);
  m_bPlaced.store(false, std::memory_order_release);
  m_bHasTime.store(false, std::memory_order_release);
  m_rtPosition.store(0, std::memory_order_release);
  Publish(claimed, SEEK_SEARCHING);
  return true;
}

bool CSeekState::EndSearch(const SeekPlace& place, bool bWaitForHeader, LONGLONG* pllRestart) {
  // Samples stay refused until the place is written.
  uint32_t claimed = 0;
  if (!Claim([](SeekState s) { return s == SEEK_SEARCHING; }, SEEK_SEARCHING, &claimed)) return false;
  m_llPosition.store(place.llPosition, std::memory_order_release);
  m_bPlaced.store(place.bPlaced, std::memory_order_release);
  m_bHasTime.store(place.bHasTime, std::memory_order_release);
  m_rtPosition.store(place.bHasTime ? place.rtPosition : 0, std::memory_order_release);
  m_bEnded.store(true, std::memory_order_release);
  Publish(claimed, bWaitForHeader ? SEEK_RESTART_PENDING : SEEK_IDLE);
  *pllRestart = bWaitForHeader ? 0 : place.llPosition;
  return true;
}

bool CSeekState::TakeRestart(bool bHeaderDelivered, LONGLONG* pllPosition) {
  if (!bHeaderDelivered) return false;
  uint32_t word = m_word.load(std::memory_order_acquire);
  // No wait for a writer here: the call returns false and leaves any pending restart for a later
  // call.
  if ((word & kWriting) != 0 || PhaseOf(word) != SEEK_RESTART_PENDING) return false;
  // The position was published with this word; nothing writes it without
  // changing the word first, which the exchange below would see.
  const LONGLONG llPosition = m_llPosition.load(std::memory_order_acquire);
  // For example, 18 (two changes, restart pending) becomes 24 (three changes, idle).
  const uint32_t idle = ((word & ~(kPhaseMask | kWriting)) + kChange) | static_cast<uint32_t>(SEEK_IDLE);
  // The strong form matters because there is no retry loop: a spurious failure would look like no
  // restart.
  if (!m_word.compare_exchange_strong(word, idle, std::memory_order_acq_rel, std::memory_order_acquire)) return false;
  *pllPosition = llPosition;
  return true;
}

// The count in m_word survives, so an overlapping Report notices the reset even when the phase was
// idle before and after.
void CSeekState::Reset() {
  uint32_t claimed = 0;
  (void)Claim([](SeekState) { return true; }, SEEK_IDLE, &claimed);
  m_rtBase.store(0, std::memory_order_release);
  m_cSeeks.store(0, std::memory_order_release);
  m_bEnded.store(false, std::memory_order_release);
  m_llPosition.store(0, std::memory_order_release);
  m_bPlaced.store(false, std::memory_order_release);
  m_bHasTime.store(false, std::memory_order_release);
  m_rtPosition.store(0, std::memory_order_release);
  Publish(claimed, SEEK_IDLE);
}

SeekReport CSeekState::Report() const {
  for (;;) {
    const uint32_t before = m_word.load(std::memory_order_acquire);
    if ((before & kWriting) != 0) {
      std::this_thread::yield();
      continue;
    }
    SeekReport r;
    r.state = PhaseOf(before);
    r.cSeeks = m_cSeeks.load(std::memory_order_acquire);
    r.bEnded = m_bEnded.load(std::memory_order_acquire);
    r.rtTarget = m_rtBase.load(std::memory_order_acquire);
    r.place.llPosition = m_llPosition.load(std::memory_order_acquire);
    r.place.bPlaced = m_bPlaced.load(std::memory_order_acquire);
    r.place.bHasTime = m_bHasTime.load(std::memory_order_acquire);
    r.place.rtPosition = m_rtPosition.load(std::memory_order_acquire);
    // A value read that a later change wrote makes that change's claim
    // visible here: the word differs, and the values are read again.
    if (m_word.load(std::memory_order_acquire) == before) return r;
  }
}
