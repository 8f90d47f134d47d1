// CMediaSample: a media sample over a buffer it does not own. Its reference
// count starts at zero; the allocator hands it out with one reference, and
// the last release gives it back to the allocator (ReleaseBuffer), which
// decides whether it is reused or destroyed.
#pragma once

#include <atomic>

#include "sample_interfaces.h"

class CBaseAllocator;

class CMediaSample : public IMediaSample {
 public:
  // pBuffer and length may be NULL and 0; SetPointer supplies them later. A
  // negative length reports VFW_E_BUFFER_OVERFLOW.
  CMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer = nullptr,
               LONG length = 0);
  virtual ~CMediaSample();
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  // The last release resets the sample's flags and type and calls the
  // allocator's ReleaseBuffer, which may delete the sample.
  STDMETHODIMP_(ULONG) Release() override;

  // Points the sample at another buffer; the actual length becomes its size.
  HRESULT SetPointer(BYTE* ptr, LONG cBytes);

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG lLen) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

 protected:
  friend class CBaseAllocator;

  // Bits of m_dwFlags; the values of the AM_SAMPLE_* flags.
  enum {
    Sample_SyncPoint = 0x01,
    Sample_Preroll = 0x02,
    Sample_Discontinuity = 0x04,
    Sample_TypeChanged = 0x08,
    Sample_TimeValid = 0x10,
    Sample_MediaTimeValid = 0x20,
    Sample_TimeDiscontinuity = 0x40,
    Sample_StopValid = 0x100,
    Sample_ValidFlags = 0x1FF
  };

  DWORD m_dwFlags = 0;              // Sample_* bits: which times are set, sync point...
  DWORD m_dwTypeSpecificFlags = 0;  // left to the media type; cleared at release
  LPBYTE m_pBuffer;                 // the data; borrowed from the allocator
  LONG m_lActual;                   // bytes of valid data in the buffer
  LONG m_cbBuffer;                  // size of the buffer
  CBaseAllocator* m_pAllocator;     // owner; not reference-counted
  CMediaSample* m_pNext = nullptr;  // link of the allocator's free list
  REFERENCE_TIME m_Start = 0;       // start time, valid with Sample_TimeValid
  REFERENCE_TIME m_End = 0;         // stop time, valid with Sample_StopValid
  LONGLONG m_MediaStart = 0;        // media times, valid with Sample_MediaTimeValid
  LONGLONG m_MediaEnd = 0;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;  // owned copy, set with Sample_TypeChanged
  DWORD m_dwStreamId = AM_STREAM_MEDIA;   // AM_STREAM_*
  std::atomic<LONG> m_cRef{0};            // references; released from any thread
};
