// CCountingInputPin: the input of the benchmarks' sink. It accepts any type,
// counts the samples and bytes it is handed and drops them at once, and notes
// the first time-stamped sample after each flush (where a seek landed). With
// holding on it behaves like a renderer in a paused graph: after that first
// stamped sample it waits in Receive until the graph runs, a flush begins or
// the filter stops, so a paused graph goes quiet instead of reading on.
//
// With keeping on it behaves like a renderer's queue: it keeps the samples
// it takes until it holds more than a number of bytes or a span of stream
// time, then lets the oldest go, and drops what it keeps at a flush or a
// stop.
//
// The platform's recording sink keeps a record of every sample; over
// hundreds of megabytes that record would be most of the memory measured.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/base_input_pin.h"

class CCountingInputPin : public CBaseInputPin {
 public:
  using Clock = std::chrono::steady_clock;

  CCountingInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CCountingInputPin() override;

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  STDMETHODIMP Receive(IMediaSample* pSample) override;
  // Holding may block the caller.
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;

  // From the filter when it goes from running to paused.
  void OnPaused();
  // Whether Receive holds after the first stamped sample while paused.
  void SetHold(bool bHold) { m_bHold.store(bHold); }
  // Keeps the newest samples, at most cbBytes of them when cbBytes > 0,
  // else at most rtSpan of stream time (0 and 0: keeps none). Set before
  // the graph runs.
  void SetKeep(LONG cbBytes, REFERENCE_TIME rtSpan) {
    m_cbKeep = cbBytes;
    m_rtKeep = rtSpan;
  }
  // Called in Receive for every sample taken, with its start time (or
  // INT64_MIN without one) and when it arrived; set before the graph runs.
  void SetSampleHook(std::function<void(REFERENCE_TIME, Clock::time_point)> hook) { m_hook = std::move(hook); }

  LONGLONG Samples() const { return m_cSamples.load(std::memory_order_relaxed); }
  LONGLONG Bytes() const { return m_cbBytes.load(std::memory_order_relaxed); }
  LONGLONG EndOfStreams() const { return m_cEndOfStreams.load(); }
  LONGLONG Flushes() const;
  // When the last sample arrived (the clock's epoch before the first).
  Clock::time_point LastReceive() const { return Clock::time_point(Clock::duration(m_llLastReceive.load())); }

  // The first stamped sample after the cFlushes-th flush (0: since the start).
  struct FirstStamp {
    REFERENCE_TIME rtStart = 0;  // its start time
    Clock::time_point at;        // when it arrived
  };
  // Waits until at least cFlushes flushes have begun and a stamped sample
  // arrived after the last of them; false when the time-out passes first.
  bool WaitForFirstStamp(LONGLONG cFlushes, std::chrono::milliseconds timeout, FirstStamp* pStamp);

 private:
  // Whether a Receive that has seen its stamp should go on waiting; with m_mutex held.
  bool HoldsNow() const;
  // Keeps pSample (stamped at rtStart) and gives back, into *pRelease, the
  // oldest kept ones beyond the limit; with m_mutex held.
  void KeepSample(IMediaSample* pSample, REFERENCE_TIME rtStart, std::vector<IMediaSample*>* pRelease);
  // Every kept sample, for the caller to release; with m_mutex held.
  std::vector<IMediaSample*> TakeKept();
  static void ReleaseAll(const std::vector<IMediaSample*>& samples);

  struct Kept {
    IMediaSample* pSample;   // one reference
    LONG cb;                 // its actual length
    REFERENCE_TIME rtStart;  // its start time (the last stamp's when it has none)
  };

  std::atomic<LONGLONG> m_cSamples{0};       // samples received
  std::atomic<LONGLONG> m_cbBytes{0};        // their actual lengths added up
  std::atomic<LONGLONG> m_cEndOfStreams{0};  // end-of-stream notices while streaming
  std::atomic<Clock::rep> m_llLastReceive{0};  // arrival of the last sample, in clock ticks
  std::atomic<bool> m_bHold{false};          // see SetHold
  std::function<void(REFERENCE_TIME, Clock::time_point)> m_hook;  // see SetSampleHook

  mutable std::mutex m_mutex;                // guards the members below and orders flushes with stamps
  std::condition_variable m_cv;              // a stamp arrived, or a hold may end
  LONGLONG m_cFlushes = 0;                   // flushes begun
  bool m_bStamped = false;                   // a stamped sample arrived since the last flush
  FirstStamp m_first;                        // that sample, when m_bStamped
  bool m_bRunning = false;                   // the filter runs (holding ends)
  bool m_bInactive = true;                   // the filter is stopped (holding ends)
  LONG m_cbKeep = 0;                         // see SetKeep
  REFERENCE_TIME m_rtKeep = 0;               // see SetKeep
  std::deque<Kept> m_kept;                   // kept samples, oldest first
  LONG m_cbKept = 0;                         // their bytes
  REFERENCE_TIME m_rtNewest = 0;             // the newest stamp among them
};
