// CMemoryAsyncReader: an IAsyncReader over bytes in memory, standing in for
// the file source of a recording that may still be growing. The visible
// length can be set and grown while other threads read; results can be
// forced; every call is counted.
//
// Reads follow the file source: a read that runs into the visible end
// returns what exists with S_FALSE. Request does its read at once and queues
// the sample; WaitForNext hands queued samples back in order and, since
// nothing is ever in flight, answers VFW_E_TIMEOUT when none is queued
// (VFW_E_WRONG_STATE while flushing). RequestAllocator adopts the preferred
// allocator (there is none of its own).
//
// The test owns the object (stack or unique_ptr); AddRef and Release only
// count references, so that a test can see what the code under test holds.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform.h"

namespace qor_test {

class CMemoryAsyncReader : public IAsyncReader {
 public:
  // All of the bytes are visible at first.
  explicit CMemoryAsyncReader(std::vector<BYTE> bytes = {});
  virtual ~CMemoryAsyncReader() = default;
  CMemoryAsyncReader(const CMemoryAsyncReader&) = delete;
  CMemoryAsyncReader& operator=(const CMemoryAsyncReader&) = delete;

  // The byte at offset i of the default content, a pattern that tells where
  // a byte came from.
  static BYTE PatternByte(LONGLONG i) {
    return static_cast<BYTE>((static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ull) >> 56);
  }
  // cb bytes of that pattern from offset 0.
  static std::vector<BYTE> Pattern(size_t cb);

  // The length the reader reports and reads up to; may exceed the bytes
  // held (Length then reports it, reads still stop at the bytes).
  void SetLength(LONGLONG llLength);
  // Appends bytes and makes them visible, as a recording grows.
  void Append(const std::vector<BYTE>& bytes);
  LONGLONG VisibleLength() const;

  // Alignment stated to RequestAllocator (a power of two).
  void SetAlignment(LONG cbAlign) { m_cbAlign.store(cbAlign); }
  // A result for Length to return instead of answering (nothing is written
  // to its arguments when it is a failure); S_OK answers normally, another
  // success code answers with the length and that code.
  void ForceLengthResult(HRESULT hr) { m_hrLength.store(hr); }
  // A failure for SyncRead and SyncReadAligned to return without reading;
  // S_OK reads normally.
  void ForceReadResult(HRESULT hr) { m_hrRead.store(hr); }

  // Calls so far.
  LONG LengthCalls() const { return m_cLength.load(); }
  LONG SyncReadCalls() const { return m_cSyncRead.load(); }
  LONG AlignedReadCalls() const { return m_cAlignedRead.load(); }
  LONG RequestCalls() const { return m_cRequest.load(); }
  // Position and count of the last SyncRead.
  LONGLONG LastReadPosition() const { return m_llLastPosition.load(); }
  LONG LastReadCount() const { return m_cbLastRead.load(); }
  // References others hold now.
  LONG Refs() const { return m_cRef.load(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_cRef); }

  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  // Reads the sample's range (its times are byte offsets times 10^7) into
  // it and sets its actual length to what was read.
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  // A request done at once, waiting for WaitForNext.
  struct Done {
    IMediaSample* pSample;  // the caller's sample; borrowed
    DWORD_PTR dwUser;       // the caller's cookie
    HRESULT hr;             // the read's result
  };

  // Copies what exists of [llPosition, llPosition + cb) under the lock.
  HRESULT ReadLocked(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead);
  HRESULT ReadSample(IMediaSample* pSample);

  mutable std::mutex m_mutex;          // guards the bytes, length and queue
  std::vector<BYTE> m_bytes;           // the input
  LONGLONG m_llLength;                 // visible length
  std::deque<Done> m_done;             // requests done, in order
  bool m_bFlushing = false;            // between BeginFlush and EndFlush
  std::atomic<LONG> m_cbAlign{1};      // alignment stated to RequestAllocator
  std::atomic<HRESULT> m_hrLength{S_OK};  // forced Length result
  std::atomic<HRESULT> m_hrRead{S_OK};    // forced read failure
  std::atomic<LONG> m_cLength{0};      // Length calls
  std::atomic<LONG> m_cSyncRead{0};    // SyncRead calls
  std::atomic<LONG> m_cAlignedRead{0};  // SyncReadAligned calls
  std::atomic<LONG> m_cRequest{0};     // Request calls
  std::atomic<LONGLONG> m_llLastPosition{-1};  // position of the last SyncRead
  std::atomic<LONG> m_cbLastRead{-1};  // count of the last SyncRead
  std::atomic<LONG> m_cRef{0};         // references others hold
};

}  // namespace qor_test
