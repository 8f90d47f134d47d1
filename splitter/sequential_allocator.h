// CSequentialAllocator: the allocator of the splitter's input. It lets the
// parser see every input byte it has not consumed yet as one contiguous run
// of memory, across buffer boundaries, without copying, and keeps each
// buffer alive while the parser or an output sample still needs its bytes.
//
// Three rules on top of CMemAllocator's block of equal buffers:
//  - buffers go out strictly in address order, cyclically; a request waits
//    for the next one in that order even while others are free. So a held
//    buffer holds back every buffer after it, and an output sample needs to
//    reference only the buffer of its first byte;
//  - the unconsumed bytes of delivered samples (the pending run) are one
//    address and one count, and every buffer holding pending bytes carries a
//    reference of the allocator's own;
//  - when the pending run reaches the end of the block, its tail is copied
//    into the first buffers, ending exactly where the next buffer's data
//    will begin.
//
// A sample may be short (the live edge of a recording that is still being
// written). Its buffer then stays open: the next GetBuffer hands out the
// rest of that buffer (a continuation sample over its free end) instead of
// the next buffer, so that bytes read in small pieces fill the buffers as
// whole reads do and the reader's capacity is the block's bytes, not a
// number of reads. An open buffer carries the allocator's reference until
// it is full or the run is reset (ConsumeAll). The wrap copies at most the
// one incomplete packet the parser leaves.
//
// Threads: GetBuffer runs on the streaming thread under the allocator lock;
// samples come back on any thread under the same lock. AddSample,
// GetPending, Consume and ConsumeAll are called under the filter's receive
// lock only, never concurrently with each other. GetBuffer writes the read
// position only while nothing is pending, and ConsumeAll with nothing pending
// and no open buffer writes nothing, so a reset may overlap the first
// GetBuffer of a run.
// SampleAt reads only the index, which changes only in Alloc (when no sample
// is out), and needs no lock.
#pragma once

#include <memory>

#include "platform/base/mem_allocator.h"

class CSequentialAllocator : public CMemAllocator {
 public:
  // No outer unknown; the creator holds the first reference.
  CSequentialAllocator(LPUNKNOWN pUnk, HRESULT* phr);
  ~CSequentialAllocator() override;

  // Hands out the free end of the open buffer when there is one (and its
  // continuation is not out already), else the next buffer in address
  // order, waiting until it is free; with AM_GBF_NOWAIT, VFW_E_TIMEOUT
  // instead of the wait. Times are ignored. VFW_E_NOT_COMMITTED when not
  // committed (also for a waiter woken by Decommit).
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  // The continuation sample's last release lets go of its buffer; every
  // other sample goes back to the free list.
  STDMETHODIMP ReleaseBuffer(IMediaSample* pSample) override;

  // Appends a sample this allocator handed out to the pending run and keeps
  // a reference on it. S_FALSE: the sample has no data and is ignored.
  // E_INVALIDARG: its data does not continue the pending run (not ours, out
  // of order: a buffer handed out while a buffer was open) or would run
  // past the end of its buffer;
  // nothing is taken and the run is unchanged, since those bytes cannot be
  // presented contiguously.
  [[nodiscard]] HRESULT AddSample(IMediaSample* pSample);

  // The first pending byte; *pcbPending gets the pending count.
  [[nodiscard]] BYTE* GetPending(LONG* pcbPending) const;

  // The parser consumed the first cb pending bytes: buffers passed by the
  // read position are released (an open buffer stays), and a run that
  // reaches the end of the block is wrapped to its start.
  //  E_INVALIDARG: cb is negative or more than is pending; nothing changes.
  //  VFW_E_BUFFER_OVERFLOW: the tail at the end of the block needs more
  //    buffers than lie in front of it, so it cannot be moved (waiting for
  //    them would wait for itself). Returned at once: the consumed bytes are
  //    released, no buffer is taken, and the tail stays pending where it is;
  //    the next Consume tries the wrap again, ConsumeAll drops it.
  //  A GetBuffer failure during the wrap (a decommit while it waits) is
  //  returned as well; buffers already taken for it are given back and the
  //  tail stays pending where it is.
  //  E_UNEXPECTED: a buffer was handed out after the last one of the block
  //    while the tail was still unwrapped (samples delivered out of the
  //    expected order); the tail stays where it is.
  [[nodiscard]] HRESULT Consume(LONG cb);

  // Drops every pending byte (Consume of the whole run) and keeps an open
  // buffer open: for a discontinuity inside a run, whose next bytes may
  // continue that buffer.
  HRESULT DropPending();
  // Drops every pending byte and closes an open buffer: the reset between
  // runs. Cannot fail.
  HRESULT ConsumeAll();

  // Whether a GetBuffer (the reader's, or the wrap's inside Consume) waits
  // now for a buffer that is still out: held downstream by output samples,
  // or by pending bytes. *pcWaits: such waits begun since construction. Any
  // thread.
  void GetWaitStatus(BOOL* pbWaiting, LONG* pcWaits);

  // The sample of the buffer that holds p, without a reference; NULL for an
  // address outside the block. Valid while that sample is out (so that the
  // properties cannot have changed since the index was built).
  [[nodiscard]] IMediaSample* SampleAt(const BYTE* p) const;

 protected:
  // Builds the block through CMemAllocator and the index over it; puts the
  // next buffer and the read position back to the start of the block.
  // VFW_E_BADALIGN when the buffers would not lie back to back (a prefix, or
  // a size that is not a multiple of the alignment).
  HRESULT Alloc() override;
  // The buffer the next GetBuffer hands out when it hands out a whole one,
  // so that a driver on one thread can make it free before it asks (nothing
  // else would free it).
  BYTE* NextBuffer();
  // Whether the next GetBuffer hands out the rest of the open buffer, which
  // needs nothing freed.
  bool ContinuesNext();

 private:
  // Takes the next buffer off the free list if it is there; lock held.
  CMediaSample* TakeNextBuffer();
  // The next buffer in address order (never a continuation), waiting for it
  // unless bNoWait.
  HRESULT GetNextBuffer(IMediaSample** ppBuffer, bool bNoWait);
  // The continuation over the open buffer's free end, with one reference,
  // or NULL when no buffer is open or its continuation is out; lock held.
  IMediaSample* TakeContinuation();
  // Whether the block's last filled byte leaves room in its buffer.
  bool IsBufferOpen() const;
  // Closes the open buffer, with nothing pending: its rest will not be
  // filled, its reference goes, and the next data starts at the next buffer.
  void CloseOpenBuffer();
  // Moves the tail at the end of the block to its start.
  HRESULT Wrap();
  // Drops the allocator's own reference on buffer n.
  void DropBuffer(LONG n);
  // Number of the buffer that holds p.
  LONG BufferNumber(const BYTE* p) const;
  // Start of buffer n.
  BYTE* BufferStart(LONGLONG n) const { return m_pBase + n * m_lSize; }
  // One past the last byte of the block.
  BYTE* BlockEnd() const { return BufferStart(m_lCount); }
  // Asserts the pending run's invariants (debug builds only).
  void CheckRun() const;

  BYTE* m_pNextBuffer = nullptr;  // buffer the next GetBuffer hands out; under the allocator lock
  std::unique_ptr<CMediaSample*[]> m_apIndex;  // sample of buffer i at entry i; owned array, borrowed samples
  LONG m_lPending = 0;            // delivered bytes not yet consumed
  BYTE* m_pReadPos = nullptr;     // first pending byte
  BYTE* m_pBase = nullptr;        // lowest buffer, the start of the block
  std::unique_ptr<CMediaSample> m_pContinuation;  // the sample over an open buffer's free end; owned
  LONG m_lContinued = -1;         // buffer the continuation is out over, -1 while it is in; under the lock
  LONG m_cBufferWaiters = 0;      // GetBuffer calls waiting now; under the lock
  LONG m_cBufferWaits = 0;        // waits begun since construction; under the lock
};
