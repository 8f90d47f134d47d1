// CMemoryAsyncReader: an IAsyncReader over bytes in memory, standing in for
// the file source of a recording that may still be growing. The visible
// length can be set and grown while another thread reads or polls; the
// content is a byte pattern (the default) or a byte vector; results can be
// forced; RequestAllocator adopts the proposed allocator, declines it for
// one of its own, or fails. Every call is counted or recorded, and a test
// can wait for a number of length queries or flushes (a state, not a time).
//
// Reads follow the file source: a read that runs into the visible end
// returns what exists with S_FALSE, and an aligned read whose start, length
// or buffer is off the alignment is refused with VFW_E_BADALIGN. Request reads at once and queues the
// sample; WaitForNext hands queued samples back in order and, since nothing
// is ever in flight, answers VFW_E_TIMEOUT when none is queued
// (VFW_E_WRONG_STATE while flushing).
//
// The object is the upstream pin as well: QueryInterface answers IUnknown
// and, unless told otherwise, IAsyncReader. The test owns the object (stack
// or unique_ptr); AddRef and Release only count references, so that a test
// can see what the code under test still holds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform.h"

namespace qor_test {

class CMemoryAsyncReader : public IAsyncReader {
 public:
  // How RequestAllocator answers.
  enum class AllocatorMode {
    kAdopt,    // SetProperties on the proposed allocator and hand it back
    kDecline,  // hand back an allocator of the reader's own instead
    kFail,     // return the failure set with SetAllocatorResult
  };

  // One SyncReadAligned call as the reader saw it.
  struct ReadRecord {
    LONGLONG llStart;         // first byte asked for
    LONGLONG llStop;          // byte after the last one asked for
    LONGLONG llLengthAtRead;  // the visible length when the read was made
  };

  // Pattern content, llLength bytes of it visible.
  explicit CMemoryAsyncReader(LONGLONG llLength = 0);
  virtual ~CMemoryAsyncReader();
  CMemoryAsyncReader(const CMemoryAsyncReader&) = delete;
  CMemoryAsyncReader& operator=(const CMemoryAsyncReader&) = delete;

  // The byte at offset i of the pattern content; it tells where a byte came
  // from (neighbours differ, and so do bytes 64 KiB apart).
  static BYTE PatternByte(LONGLONG i) {
    return static_cast<BYTE>((static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ull) >> 56);
  }

  // The length the reader reports and reads up to, as a recording grows;
  // the content stays what it is (reads of a byte vector also stop at its
  // end).
  void SetLength(LONGLONG llLength);
  // Content: these bytes, all visible.
  void SetData(std::vector<BYTE> data);
  // A result for Length to return instead of answering (nothing is written
  // to its arguments when it is a failure); S_OK answers normally, another
  // success code answers with the length and that code.
  void SetLengthResult(HRESULT hr);
  // A failure for SyncRead and SyncReadAligned to return without reading;
  // S_OK reads normally.
  void SetReadResult(HRESULT hr);
  // Result of later BeginFlush calls; a failure does not start a flush.
  void SetBeginFlushResult(HRESULT hr);
  void SetAllocatorMode(AllocatorMode mode) { m_mode.store(mode); }
  void SetAllocatorResult(HRESULT hr) { m_hrAllocator.store(hr); }
  // An alignment (a power of two) the reader imposes on the allocator it
  // adopts or makes.
  void SetAlignment(LONG cbAlign) { m_cbAlign.store(cbAlign); }
  // Whether QueryInterface offers IAsyncReader.
  void SetOffersReader(bool bOffers) { m_bOffersReader.store(bOffers); }
  // A sample WaitForNext hands back once with VFW_E_WRONG_STATE, as a
  // cancelled request; the reader holds a reference on it until then.
  void QueueCancelled(IMediaSample* pSample);

  // The content at [llStart, llStart + cb), cut at the visible end.
  std::vector<BYTE> Expected(LONGLONG llStart, LONG cb) const;

  // Calls so far.
  int LengthCalls() const { return m_cLength.load(); }
  int SyncReadCalls() const { return m_cSyncRead.load(); }
  int BeginFlushCalls() const { return m_cBeginFlush.load(); }
  int EndFlushCalls() const { return m_cEndFlush.load(); }
  // Samples WaitForNext has handed back.
  int SamplesReturned() const { return m_cReturned.load(); }
  // Position and count of the last SyncRead.
  LONGLONG LastReadPosition() const { return m_llLastPosition.load(); }
  LONG LastReadCount() const { return m_cbLastRead.load(); }
  // Every SyncReadAligned call, in order.
  std::vector<ReadRecord> Reads() const;
  // Every SyncRead call, in order.
  std::vector<ReadRecord> UnalignedReads() const;
  // Times of every length query, in order.
  std::vector<std::chrono::steady_clock::time_point> LengthTimes() const;
  // The request RequestAllocator was last given.
  ALLOCATOR_PROPERTIES LastRequest() const;
  // The reader's own allocator (kDecline), without a reference; or NULL.
  IMemAllocator* OwnAllocator() const { return m_pOwnAlloc; }
  // References others hold now.
  LONG RefCount() const { return m_cRef.load(); }

  // Waits until at least n length queries have been made; false after a
  // generous deadline.
  bool WaitForLengthCalls(int n);
  // Waits until at least n BeginFlush calls have been made; false after a
  // generous deadline.
  bool WaitForBeginFlushCalls(int n);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_cRef); }

  // IAsyncReader. Aligned reads and requests read the sample's range (its
  // times are byte offsets times 10^7) and set its actual length to what
  // was read.
  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  // A sample waiting for WaitForNext.
  struct Done {
    IMediaSample* pSample;  // one reference, handed on by WaitForNext
    DWORD_PTR dwUser;       // the caller's cookie
    HRESULT hr;             // what WaitForNext answers with it
  };

  // Copies what exists of [llPosition, llPosition + cb); the count copied.
  // Called with m_mutex held.
  LONG CopyLocked(LONGLONG llPosition, LONG cb, BYTE* pBuffer) const;
  // Reads the sample's range with m_mutex held, recording it when bRecord.
  HRESULT ReadSampleLocked(IMediaSample* pSample, bool bRecord);

  mutable std::mutex m_mutex;          // guards everything below that is not atomic
  std::condition_variable m_cvCalls;   // signalled on every length query and BeginFlush
  LONGLONG m_llLength = 0;             // visible length
  bool m_bUseData = false;             // content from m_data rather than the pattern
  std::vector<BYTE> m_data;            // content when m_bUseData
  HRESULT m_hrLength = S_OK;           // forced Length result
  HRESULT m_hrRead = S_OK;             // forced read failure
  HRESULT m_hrBeginFlush = S_OK;       // what BeginFlush answers
  bool m_bFlushing = false;            // between a successful BeginFlush and EndFlush
  std::deque<Done> m_done;             // samples for WaitForNext, in order
  std::vector<ReadRecord> m_reads;     // every aligned read
  std::vector<ReadRecord> m_unaligned; // every SyncRead
  std::vector<std::chrono::steady_clock::time_point> m_lengthTimes;  // every length query
  ALLOCATOR_PROPERTIES m_lastRequest = {};  // RequestAllocator's last request
  IMemAllocator* m_pOwnAlloc = nullptr;     // the reader's own allocator, one reference
  std::atomic<AllocatorMode> m_mode{AllocatorMode::kAdopt};  // RequestAllocator's answer
  std::atomic<HRESULT> m_hrAllocator{E_FAIL};  // failure for AllocatorMode::kFail
  std::atomic<LONG> m_cbAlign{1};              // alignment imposed on the allocator
  std::atomic<bool> m_bOffersReader{true};     // QueryInterface answers IAsyncReader
  std::atomic<int> m_cLength{0};               // Length calls
  std::atomic<int> m_cSyncRead{0};             // SyncRead calls
  std::atomic<int> m_cBeginFlush{0};           // BeginFlush calls
  std::atomic<int> m_cEndFlush{0};             // EndFlush calls
  std::atomic<int> m_cReturned{0};             // samples WaitForNext handed back
  std::atomic<LONGLONG> m_llLastPosition{-1};  // position of the last SyncRead
  std::atomic<LONG> m_cbLastRead{-1};          // count of the last SyncRead
  std::atomic<LONG> m_cRef{0};                 // references others hold
};

}  // namespace qor_test
