// CScriptedReader: an IAsyncReader whose behaviour a test sets: a length
// that can grow while a reader thread polls it, content from a byte pattern
// or a byte vector, failures on demand, and an allocator negotiation that
// adopts the proposed allocator, fixes an alignment, declines it or fails.
// It records every length query, aligned read and flush, and lets a test
// wait for a number of length queries or flushes (a state, not a time).
//
// The object is the upstream pin as well: QueryInterface answers IUnknown
// and, unless told otherwise, IAsyncReader. References are counted but the
// test owns the object; RefCount() shows what others still hold.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform.h"

class CScriptedReader : public IAsyncReader {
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
    LONGLONG llLengthAtRead;  // the input's length when the read was made
  };

  CScriptedReader();
  virtual ~CScriptedReader();
  CScriptedReader(const CScriptedReader&) = delete;
  CScriptedReader& operator=(const CScriptedReader&) = delete;

  // The byte at an offset of the pattern content.
  static BYTE PatternByte(LONGLONG llOffset);

  // Content: the pattern, llLength bytes of it (the default, 0 bytes).
  void SetLength(LONGLONG llLength);
  // Content: these bytes; the length becomes their count.
  void SetData(std::vector<BYTE> data);
  // Result of later Length calls (a failure leaves the outputs untouched).
  void SetLengthResult(HRESULT hr);
  // Result of later SyncReadAligned calls; a failure reads nothing.
  void SetReadResult(HRESULT hr);
  // Result of later BeginFlush calls.
  void SetBeginFlushResult(HRESULT hr);
  void SetAllocatorMode(AllocatorMode mode) { m_mode = mode; }
  void SetAllocatorResult(HRESULT hr) { m_hrAllocator = hr; }
  // An alignment the reader imposes on the allocator it adopts or makes.
  void SetAlignment(LONG lAlign) { m_lAlign = lAlign; }
  // Whether QueryInterface offers IAsyncReader.
  void SetOffersReader(bool bOffers) { m_bOffersReader = bOffers; }
  // A sample WaitForNext hands back once, as a cancelled request; the
  // reader holds a reference on it until then.
  void QueueCancelled(IMediaSample* pSample);

  // The bytes of the content at [llStart, llStart + cb), cut at the length.
  std::vector<BYTE> Expected(LONGLONG llStart, LONG cb) const;

  int LengthCalls() const { return m_cLengthCalls.load(); }
  int BeginFlushCalls() const { return m_cBeginFlush.load(); }
  int EndFlushCalls() const { return m_cEndFlush.load(); }
  int CancelledReturned() const { return m_cCancelledReturned.load(); }
  std::vector<ReadRecord> Reads() const;
  // Times of every length query, in order.
  std::vector<std::chrono::steady_clock::time_point> LengthTimes() const;
  // The request RequestAllocator was last given.
  ALLOCATOR_PROPERTIES LastRequest() const;
  // The reader's own allocator (kDecline), without a reference; or NULL.
  IMemAllocator* OwnAllocator() const { return m_pOwnAlloc; }
  LONG RefCount() const { return m_cRef.load(); }

  // Waits until at least n length queries have been made; FALSE after a
  // generous deadline.
  bool WaitForLengthCalls(int n);
  // Waits until at least n BeginFlush calls have been made (the worker
  // makes one after every run); FALSE after a generous deadline.
  bool WaitForBeginFlushCalls(int n);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IAsyncReader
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
  // Copies content bytes at [llStart, llStart + cb) cut at the length; the
  // count copied. Called with m_mutex held.
  LONG CopyLocked(LONGLONG llStart, LONG cb, BYTE* pBuffer) const;

  mutable std::mutex m_mutex;                  // guards everything below not atomic
  std::condition_variable m_cvCalls;           // signalled on every length query and BeginFlush
  LONGLONG m_llLength = 0;                     // bytes "written so far"
  bool m_bUseData = false;                     // content from m_data rather than the pattern
  std::vector<BYTE> m_data;                    // content when m_bUseData
  HRESULT m_hrLength = S_OK;                   // what Length answers
  HRESULT m_hrRead = S_OK;                     // what SyncReadAligned answers
  HRESULT m_hrBeginFlush = S_OK;               // what BeginFlush answers
  std::vector<ReadRecord> m_reads;             // every aligned read
  std::vector<std::chrono::steady_clock::time_point> m_lengthTimes;  // every length query
  std::vector<IMediaSample*> m_cancelled;      // queued for WaitForNext, one reference each
  ALLOCATOR_PROPERTIES m_lastRequest = {};     // RequestAllocator's last request
  std::atomic<AllocatorMode> m_mode{AllocatorMode::kAdopt};  // RequestAllocator's answer
  std::atomic<HRESULT> m_hrAllocator{E_FAIL};  // failure for AllocatorMode::kFail
  std::atomic<LONG> m_lAlign{1};               // alignment imposed on the allocator
  std::atomic<bool> m_bOffersReader{true};     // QueryInterface answers IAsyncReader
  IMemAllocator* m_pOwnAlloc = nullptr;        // the reader's own allocator, one reference
  std::atomic<int> m_cLengthCalls{0};          // Length calls
  std::atomic<int> m_cBeginFlush{0};           // BeginFlush calls
  std::atomic<int> m_cEndFlush{0};             // EndFlush calls
  std::atomic<int> m_cCancelledReturned{0};    // samples WaitForNext handed back
  std::atomic<LONG> m_cRef{0};                 // references others hold
};
