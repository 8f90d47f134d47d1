// A media sample over a buffer of its own, for driving a reader directly
// without an allocator: times, actual length and flags, counted references.
#pragma once

#include <atomic>
#include <vector>

#include "sample_interfaces.h"
#include "hresult.h"

class TestSample : public IMediaSample {
 public:
  // A buffer of cb bytes whose first byte lies at the given offset from a
  // 4096-byte boundary, to try alignment rules.
  explicit TestSample(LONG cb, size_t misalign = 0) : m_storage(static_cast<size_t>(cb) + 8192), m_cb(cb) {
    uintptr_t p = reinterpret_cast<uintptr_t>(m_storage.data());
    m_pBuffer = m_storage.data() + ((4096 - p % 4096) % 4096) + misalign;
  }
  // Tests derive from it and own samples through unique_ptr.
  virtual ~TestSample() = default;

  void SetRange(LONGLONG llStart, LONGLONG llStop) {
    REFERENCE_TIME t1 = llStart * 10000000, t2 = llStop * 10000000;
    SetTime(&t1, &t2);
  }
  BYTE* Data() { return m_pBuffer; }
  LONG Refs() const { return m_cRef.load(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *ppv = static_cast<IMediaSample*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The test owns the object; the count only shows what others did.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_cRef); }

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override {
    *ppBuffer = m_pBuffer;
    return S_OK;
  }
  STDMETHODIMP_(LONG) GetSize() override { return m_cb; }
  STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
    if (!m_bTime) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_tStart;
    *pEnd = m_tEnd;
    return S_OK;
  }
  STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
    m_bTime = pStart != nullptr && pEnd != nullptr;
    if (m_bTime) {
      m_tStart = *pStart;
      m_tEnd = *pEnd;
    }
    return S_OK;
  }
  STDMETHODIMP IsSyncPoint() override { return m_bSync ? S_OK : S_FALSE; }
  STDMETHODIMP SetSyncPoint(BOOL b) override {
    m_bSync = b;
    return S_OK;
  }
  STDMETHODIMP IsPreroll() override { return m_bPreroll ? S_OK : S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL b) override {
    m_bPreroll = b;
    return S_OK;
  }
  STDMETHODIMP_(LONG) GetActualDataLength() override { return m_cbActual; }
  STDMETHODIMP SetActualDataLength(LONG l) override {
    if (l < 0 || l > m_cb) return VFW_E_BUFFER_OVERFLOW;
    m_cbActual = l;
    return S_OK;
  }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppType) override {
    *ppType = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDiscontinuity() override { return m_bDiscontinuity ? S_OK : S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL b) override {
    m_bDiscontinuity = b;
    return S_OK;
  }
  STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

 private:
  std::vector<BYTE> m_storage;
  BYTE* m_pBuffer;
  LONG m_cb;
  LONG m_cbActual = -1;  // -1: never set, so a test sees whether the reader set it
  bool m_bTime = false;
  REFERENCE_TIME m_tStart = 0, m_tEnd = 0;
  BOOL m_bSync = FALSE, m_bPreroll = FALSE, m_bDiscontinuity = FALSE;
  std::atomic<LONG> m_cRef{1};
};
