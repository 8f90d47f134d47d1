// CAsyncReader: IAsyncReader over a file that may still be growing. Length
// reports the file's size at every call; reads take whatever exists now.
// Queued requests (Request/WaitForNext) are served in order by a worker
// thread of the reader's own, started by the first request.
//
// The object answers its IUnknown through an owner (the source's output pin,
// which hands this interface out); without an owner it is a standalone COM
// object with its own count (QorCreateFileReader), which then owns its file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "sample_interfaces.h"
#include "system_control_interfaces.h"
#include "platform/base/unknown.h"
#include "platform/system/growing_file.h"

class CAsyncReader : public CUnknown, public IAsyncReader, public IQorFileSourceInfo {
 public:
  // pFile is borrowed and must outlive the reader; it need not be open yet.
  CAsyncReader(LPUNKNOWN pOwner, const CGrowingFile* pFile);
  ~CAsyncReader() override;

  // A standalone reader over its own file: IAsyncReader and
  // IQorFileSourceInfo, the requested one with a reference.
  static HRESULT CreateStandalone(LPCOLESTR pszFileName, REFIID riid, void** ppv);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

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

  // IQorFileSourceInfo. The alignment is stated to callers: positions,
  // lengths and buffers of aligned reads must be multiples of it.
  STDMETHODIMP GetCounters(QOR_FILE_SOURCE_COUNTERS* pCounters) override;
  STDMETHODIMP ResetCounters() override;
  STDMETHODIMP SetAlignment(LONG cbAlign) override;

  LONG Alignment() const { return m_cbAlign.load(); }

  // Ends the worker thread; requests still queued stay unanswered (the
  // reader holds no references on them). Called before the file goes away.
  void Shutdown();

 private:
  struct PendingRequest {
    IMediaSample* pSample;  // borrowed: the caller keeps its reference
    DWORD_PTR dwUser;       // handed back with the sample
    HRESULT hr;             // the read's result, once done
  };

  // The byte range an aligned read of this sample covers, checked against
  // the alignment and the sample's size.
  HRESULT RangeOf(IMediaSample* pSample, LONGLONG* pllPosition, LONG* plLength) const;
  // Reads the sample's range into it and sets its actual length.
  HRESULT ReadInto(IMediaSample* pSample);
  // A memory allocator of the reader's own, for callers that propose none.
  static HRESULT CreateOwnAllocator(IMemAllocator** ppAllocator);
  HRESULT ReadCounted(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead);
  void WorkerLoop();

  std::unique_ptr<CGrowingFile> m_pOwnedFile;  // a standalone reader's file
  const CGrowingFile* m_pFile;                 // the file read; borrowed unless owned
  std::atomic<LONG> m_cbAlign{1};     // stated alignment

  std::mutex m_mutex;                      // guards the queues and flags below
  std::condition_variable m_cvWork;        // the worker: a request was queued, or exit
  std::condition_variable m_cvDone;        // waiters: a request completed, or a flush began
  std::deque<PendingRequest> m_queued;     // not yet started, in order
  std::deque<PendingRequest> m_done;       // completed or cancelled, in order
  int m_cInProgress = 0;                   // taken by the worker, not yet done
  bool m_bFlushing = false;                // between BeginFlush and EndFlush
  bool m_bExit = false;                    // the worker must end
  std::thread m_worker;                    // started by the first Request

  std::atomic<LONGLONG> m_cLengthQueries{0};
  std::atomic<LONGLONG> m_cSyncReads{0};
  std::atomic<LONGLONG> m_cAlignedReads{0};
  std::atomic<LONGLONG> m_cRequests{0};
  std::atomic<LONGLONG> m_cbRead{0};
};
