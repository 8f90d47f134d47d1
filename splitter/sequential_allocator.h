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
// written): the next one then starts at the next buffer, so once the parser
// has consumed what it could, the unconsumed tail of a short sample moves to
// the end of its own buffer. Either move copies at most the one incomplete
// packet the parser leaves.
//
// Threads: GetBuffer runs on the streaming thread under the allocator lock;
// samples come back on any thread under the same lock. AddSample,
// GetPending, Consume and ConsumeAll are called under the filter's receive
// lock only, never concurrently with each other. GetBuffer writes the read
// position only while nothing is pending, and ConsumeAll with nothing pending
// writes nothing, so a reset may overlap the first GetBuffer of a run.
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

  // Hands out the next buffer in address order, waiting until it is free.
  // Times and flags are ignored. VFW_E_NOT_COMMITTED when not committed
  // (also for a waiter woken by Decommit).
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;

  // Appends a sample this allocator handed out to the pending run and keeps
  // a reference on it. S_FALSE: the sample has no data and is ignored.
  // E_INVALIDARG: its data does not continue the pending run (not ours, out
  // of order, or a second sample after a short one with no Consume between)
  // or would run past the end of the block;
  // nothing is taken and the run is unchanged, since those bytes cannot be
  // presented contiguously.
  [[nodiscard]] HRESULT AddSample(IMediaSample* pSample);

  // The first pending byte; *pcbPending gets the pending count.
  [[nodiscard]] BYTE* GetPending(LONG* pcbPending) const;

  // The parser consumed the first cb pending bytes: buffers passed by the
  // read position are released, the tail of a short sample moves to the end
  // of its buffer, and a run that reaches the end of the block is wrapped to
  // its start.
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

  // Drops every pending byte (Consume of the whole run); cannot fail.
  HRESULT ConsumeAll();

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
  // The buffer the next GetBuffer hands out, so that a driver on one thread
  // can make it free before it asks (nothing else would free it).
  BYTE* NextBuffer();

 private:
  // Takes the next buffer off the free list if it is there; lock held.
  CMediaSample* TakeNextBuffer();
  // Moves the tail at the end of the block to its start.
  HRESULT Wrap();
  // After a short sample the run ends inside its buffer while the next
  // sample's data starts at the next buffer: moves the pending tail to the
  // end of its buffer, so that the run goes on without a gap.
  void CloseGap();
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
};
