// CSampleGatherer: how an output pin turns the parser's payloads into media
// samples and gathers them for its queue. Each payload becomes one sample
// over the input bytes (nothing is copied), stamped with its time minus the
// seek base (stop one unit later) and marked a sync point when it has a
// time, and marked a discontinuity when the parser marked one since the last
// sample. The samples made during the parse of one input buffer are handed
// on together, so that the queue is called once per buffer and not once per
// payload, or as soon as kBatchSize of them are gathered.
//
// Plain logic without threads or locks: the pin calls it on the streaming
// thread (or while nothing streams), and the data-path fuzzer runs the same
// object, so the rule it checks is the pin's.
#pragma once

#include "platform.h"

class CSplitterOutputAllocator;

class CSampleGatherer {
 public:
  // Samples handed on in one call at most.
  static constexpr LONG kBatchSize = 50;

  // Where the gathered samples go.
  class CBatchReceiver {
   public:
    // Takes over the reference of each of the cSamples samples, whatever it
    // answers.
    virtual HRESULT ReceiveBatch(IMediaSample** ppSamples, LONG cSamples) = 0;

   protected:
    ~CBatchReceiver() = default;
  };

  // pReceiver is borrowed and outlives the gatherer.
  explicit CSampleGatherer(CBatchReceiver* pReceiver) : m_pReceiver(pReceiver) {}
  // Releases what is still gathered, undelivered.
  ~CSampleGatherer() { Drop(); }
  CSampleGatherer(const CSampleGatherer&) = delete;
  CSampleGatherer& operator=(const CSampleGatherer&) = delete;

  // Makes a sample from pAlloc over the cb bytes at pData, stamps it as said
  // above with rtTime - rtSeekBase when bTimeValid, and gathers it; a full
  // batch is handed on at once. E_OUTOFMEMORY when pAlloc makes no sample;
  // the receiver's answer when the batch went; S_OK otherwise.
  [[nodiscard]] HRESULT Gather(CSplitterOutputAllocator* pAlloc, const BYTE* pData, LONG cb, REFERENCE_TIME rtTime,
                               BOOL bTimeValid, REFERENCE_TIME rtSeekBase);
  // The next sample gathered follows a jump of the recording's clocks.
  void MarkDiscontinuity() { m_bNextDiscontinuity = true; }
  // Hands what is gathered to the receiver, oldest first; S_OK when nothing
  // is, else the receiver's answer.
  HRESULT Send();
  // Releases the gathered samples undelivered. A discontinuity marked and
  // not yet stamped stays marked.
  void Drop();

  LONG Count() const { return m_cGathered; }
  // Gathered sample i (0 <= i < Count()), oldest first; borrowed.
  IMediaSample* Sample(LONG i) const { return m_gathered[i]; }

 private:
  CBatchReceiver* const m_pReceiver;         // where batches go; borrowed
  IMediaSample* m_gathered[kBatchSize] = {};  // one reference each, oldest first
  LONG m_cGathered = 0;                      // samples in m_gathered
  bool m_bNextDiscontinuity = false;         // the next sample follows a clock jump
};
