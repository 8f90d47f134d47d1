// COutputQueue: delivers samples to a downstream input pin, on a thread of
// its own (bQueue) or directly on the caller's.
//
// Queued samples leave in order through the pin's ReceiveMultiple, in
// batches of at most lBatchSize. With bBatchExact a batch goes only when it
// is full, unless SendAnyway or an end of stream (or new segment) asks for
// what is there; without it, whatever is queued goes as soon as the thread
// gets to it. EOS and NewSegment pass downstream after the samples queued
// before them.
//
// The thread sleeps only when it has found nothing to do for a while
// (kLookForWork): a streaming thread that hands it work faster than that
// never has to wake it.
//
// Once the downstream pin answers anything but S_OK, and from BeginFlush on,
// the queue remembers that answer: later samples are released undelivered,
// Receive returns it and no end of stream is passed, until EndFlush.
#pragma once

#include <atomic>
#include <chrono>

#include "filter_interfaces.h"
#include "platform/base/am_event.h"
#include "platform/base/crit_sec.h"
#include "platform/base/queue_ring.h"
#include "platform/base/thread_handle.h"
#include "sample_interfaces.h"
#include "system_services.h"

// Samples the queue's list is sized for at first.
#define DEFAULTCACHE 10

class COutputQueue : public CCritSec {
 public:
  // pInputPin: the downstream pin, which must offer IMemInputPin. bAuto:
  // queue only when the pin says its Receive can block (ReceiveCanBlock);
  // otherwise bQueue decides. lListSize: the packets the list has room for
  // before it first grows. dwPriority is accepted and every thread runs at
  // the normal priority. bFlushingOpt: a flush with nothing delivered since
  // the last one is not passed on.
  COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE, LONG lBatchSize = 1,
               BOOL bBatchExact = FALSE, LONG lListSize = DEFAULTCACHE, DWORD dwPriority = THREAD_PRIORITY_NORMAL,
               bool bFlushingOpt = false);
  // Stops and joins the thread; samples still queued are released undelivered.
  ~COutputQueue();
  COutputQueue(const COutputQueue&) = delete;
  COutputQueue& operator=(const COutputQueue&) = delete;

  // Drops what is queued and calls the downstream BeginFlush on the calling
  // thread; samples received from now on are refused.
  void BeginFlush();
  // Waits until the thread has dropped everything, calls the downstream
  // EndFlush on the calling thread, and forgets the remembered answer.
  void EndFlush();
  // End of stream after the samples queued so far; dropped during a flush.
  void EOS();
  // Sends the samples held now without waiting for a full batch.
  void SendAnyway();
  void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // Takes over the caller's reference on the sample, whether or not it is
  // delivered. S_OK when queued (or delivered); otherwise the remembered
  // answer, the sample released.
  HRESULT Receive(IMediaSample* pSample);
  HRESULT ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed);

  // Nothing queued or batched and the thread waiting for work.
  BOOL IsIdle();
  BOOL IsQueued() const { return m_hSem != nullptr; }

 protected:
  enum class PacketKind { kSample, kEndOfStream, kNewSegment };
  struct Packet {
    PacketKind kind;
    IMediaSample* pSample;  // kSample: one reference
    REFERENCE_TIME tStart;  // kNewSegment
    REFERENCE_TIME tStop;
    double dRate;
  };

  DWORD ThreadProc();
  // The delivery thread's entry: runs ThreadProc of the queue it is given.
  static DWORD WINAPI InitialThreadProc(LPVOID pv);
  // How long the thread goes on looking for work after its last batch
  // before it sleeps: longer than a streaming thread takes to parse one
  // input buffer, short enough to cost nothing worth counting while the
  // stream waits for its source.
  static constexpr std::chrono::microseconds kLookForWork{100};

  // The thread has work: tells a thread that is looking for it, and answers
  // whether it sleeps on m_hSem (1) or not (0); from now on it counts as
  // awake. Call with the lock held, then WakeThread with the answer once the
  // lock is released, so that the woken thread does not at once wait for
  // the lock its waker still holds.
  LONG NoteWork();
  void WakeThread(LONG lSleepers);
  // The thread's look for work: returns once NoteWork has been called since
  // the count was lWorkSeen, or kLookForWork has passed. Without the lock.
  void LookForWork(LONG lWorkSeen) const;
  // Releases the queued and batched samples undelivered; call with the lock
  // held, from the thread when there is one.
  void FreeSamples();
  // Appends one packet; E_OUTOFMEMORY when the list cannot grow.
  HRESULT QueuePacket(const Packet& packet);

  IPin* m_pPin;                         // downstream pin; one reference
  IMemInputPin* m_pInputPin = nullptr;  // its push interface; one reference
  BOOL m_bBatchExact;                   // send only full batches unless asked
  LONG m_lBatchSize;                    // most samples per ReceiveMultiple
  CQueueRing<Packet> m_List;            // queued packets, oldest first
  HANDLE m_hSem = nullptr;              // the thread waits on it; only when queued
  LONG m_lWaiting = 0;                  // the thread is waiting on m_hSem
  BOOL m_bLooking = FALSE;              // the thread is looking for work, awake (LookForWork)
  std::atomic<LONG> m_lWork{0};         // NoteWork calls so far; what LookForWork watches
  CAMEvent m_evFlushComplete;           // set by the thread once a flush dropped everything
  CThreadHandle m_thread;               // the delivery thread, when queued
  IMediaSample** m_ppSamples = nullptr; // the batch being built; owned by the thread
  LONG m_nBatched = 0;                  // samples in m_ppSamples
  BOOL m_bFlushing = FALSE;             // between BeginFlush and EndFlush
  BOOL m_bFlushed = TRUE;               // nothing received since the last flush
  bool m_bFlushingOpt;                  // skip flushes when m_bFlushed
  BOOL m_bTerminate = FALSE;            // the thread is to end
  BOOL m_bSendAnyway = FALSE;           // send the partial batch
  HRESULT m_hr = S_OK;                  // the remembered answer; S_OK while delivering
};
