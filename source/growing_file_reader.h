// CGrowingFileReader: the IAsyncReader the source's output pin hands out,
// over the filter's open file. Length reports the file's size at every call,
// so a reader downstream sees a recording grow; reads take whatever exists
// now, at 64-bit offsets. Aligned reads (SyncReadAligned, Request) take their
// byte range from the sample's times (bytes * 10^7) and must keep the
// alignment the reader states, which the allocator it settles on keeps too.
//
// The object answers its IUnknown through its owner, the pin, so a peer
// holding this interface keeps the pin and its filter alive.
#pragma once

#include <atomic>

#include "platform/base/growing_file.h"
#include "platform/base/unknown.h"
#include "sample_interfaces.h"
#include "source/file_source_info.h"
#include "source/read_request_queue.h"

class CGrowingFileReader : public CUnknown, public IAsyncReader {
 public:
  // pFile is the filter's and outlives the reader; it need not be open yet.
  CGrowingFileReader(LPUNKNOWN pOwner, const CGrowingFile* pFile, HRESULT* phr);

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

  // The stated alignment: a power of two (E_INVALIDARG otherwise). The
  // filter allows a change only while the pin is not connected.
  HRESULT SetAlignment(LONG cbAlign);
  LONG Alignment() const { return m_cbAlign.load(); }

  QOR_FILE_SOURCE_COUNTERS Counters() const;
  void ResetCounters();

 private:
  // The byte range an aligned read of this sample covers, checked against
  // the alignment and the sample's size.
  HRESULT RangeOf(IMediaSample* pSample, LONGLONG* pllPosition, LONG* plLength) const;
  // Reads the sample's range into it and sets its actual length.
  HRESULT ReadInto(IMediaSample* pSample);
  HRESULT ReadCounted(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead);
  // A memory allocator of the reader's own, for callers that propose none
  // or one that cannot keep the alignment.
  static HRESULT CreateOwnAllocator(IMemAllocator** ppAllocator);

  const CGrowingFile* const m_pFile;  // the filter's file; borrowed
  std::atomic<LONG> m_cbAlign{1};     // stated alignment
  CReadRequestQueue m_queue;          // Request / WaitForNext

  std::atomic<LONGLONG> m_cLengthQueries{0};  // counted for IQorFileSourceInfo
  std::atomic<LONGLONG> m_cSyncReads{0};
  std::atomic<LONGLONG> m_cAlignedReads{0};
  std::atomic<LONGLONG> m_cRequests{0};
  std::atomic<LONGLONG> m_cbRead{0};
};
