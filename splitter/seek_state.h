// CSeekState: where a seek stands, and the one place that moves it. A seek
// starts on the thread that calls IMediaSeeking::SetPositions (the search),
// is gated on the streaming thread (samples are refused while the search
// runs; a restart that waits for the video sequence header is taken once the
// header has gone out), and is forgotten when a new recording connects.
//
//   idle --BeginSearch--> searching --EndSearch(found, no wait)--> idle
//                                   --EndSearch(found, wait)-----> restart pending
//   restart pending --TakeRestart(header delivered)--> idle
//   any --Reset (a new connection)--> idle, seek base 0, no seek
//
// Stopping the filter keeps a pending restart: the next run still needs the
// header first.
//
// The values are shared between the seeking thread, the streaming thread
// and whoever asks for a Report, without a lock: each is one atomic. The
// phase sits in one word with a count of its changes and a flag that a
// change is being written; a change claims the word (compare and swap, so
// two changes never interleave), writes the values and publishes the new
// phase. A report is taken whole: the word is read before and after the
// values, and a report is kept only when it did not change between.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform.h"

// Where a seek stands.
enum SeekState : LONG {
  SEEK_IDLE = 0,             // no seek under way
  SEEK_SEARCHING = 1,        // the bisection runs; samples are refused
  SEEK_RESTART_PENDING = 2,  // reading from 0 until the video header went out
};

// Where a search placed the time it was asked for.
struct SeekPlace {
  LONGLONG llPosition = 0;       // the input offset the reader is to go on at, in bytes
  bool bPlaced = false;          // the time could be placed: the search met a time stamp, or needed none (the start)
  bool bHasTime = false;         // rtPosition is known
  REFERENCE_TIME rtPosition = 0; // the time there: the first stamp the search met from it; 0 at byte 0
};

// The latest seek as a host may see it, taken whole.
struct SeekReport {
  SeekState state = SEEK_IDLE;  // the phase now
  LONG cSeeks = 0;              // searches begun since the connection; the latest is the one reported
  bool bEnded = false;          // its search has ended (the restart may still be pending)
  SeekPlace place;              // where it ended, once bEnded
  REFERENCE_TIME rtTarget = 0;  // the time it asked for: the seek base
};

class CSeekState {
 public:
  // Seeking thread. Idle -> searching with the request's time as the new
  // seek base; false (the request is dropped) when a search runs or a
  // restart is pending.
  [[nodiscard]] bool BeginSearch(REFERENCE_TIME rtBase);
  // Seeking thread, once the search placed the time. Without bWaitForHeader
  // the seek is over and the reader restarts at the place found; otherwise
  // that place is kept for later, the reader restarts at 0 and the restart
  // is pending. True with where the reader restarts now (bytes) in
  // *pllRestart; false when the search no longer applies (a new connection
  // reset the state meanwhile): the reader is left alone.
  [[nodiscard]] bool EndSearch(const SeekPlace& place, bool bWaitForHeader, LONGLONG* pllRestart);

  // Streaming thread: whether a sample may be parsed now.
  bool AcceptsSamples() const { return PhaseOf(m_word.load(std::memory_order_acquire)) != SEEK_SEARCHING; }
  // Streaming thread: a pending restart, taken once the header is out; true
  // with the position (bytes) kept by EndSearch.
  [[nodiscard]] bool TakeRestart(bool bHeaderDelivered, LONGLONG* pllPosition);

  // A new recording: nothing of the last one's seek applies to it.
  void Reset();

  SeekState State() const { return PhaseOf(m_word.load(std::memory_order_acquire)); }
  // The time of the last request, which every output sample's time is made
  // relative to.
  REFERENCE_TIME SeekBase() const { return m_rtBase.load(std::memory_order_acquire); }
  // The latest seek, every value of the same moment.
  SeekReport Report() const;

 private:
  // The word: the phase in its low two bits, kWriting while a change is
  // written, the count of changes above.
  static constexpr uint32_t kPhaseMask = 3;
  static constexpr uint32_t kWriting = 4;
  static constexpr uint32_t kChange = 8;
  static SeekState PhaseOf(uint32_t word) { return static_cast<SeekState>(word & kPhaseMask); }
  // Claims the word for a change from a phase `from` accepts, showing phase
  // `to` while the change is written: true with the claimed word, false
  // when the phase is not one `from` accepts.
  template <typename From>
  bool Claim(From from, SeekState to, uint32_t* pClaimed);
  // Ends the change claimed as `claimed`: publishes `phase`, unflagged.
  void Publish(uint32_t claimed, SeekState phase);

  std::atomic<uint32_t> m_word{SEEK_IDLE};         // phase, writing flag, changes
  std::atomic<REFERENCE_TIME> m_rtBase{0};        // the last request's time
  std::atomic<LONG> m_cSeeks{0};                  // see SeekReport::cSeeks
  std::atomic<bool> m_bEnded{false};              // see SeekReport::bEnded
  std::atomic<LONGLONG> m_llPosition{0};          // the place found: where to jump while pending
  std::atomic<bool> m_bPlaced{false};             // ... SeekPlace's other values
  std::atomic<bool> m_bHasTime{false};
  std::atomic<REFERENCE_TIME> m_rtPosition{0};
};
