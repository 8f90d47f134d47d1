// A filter with one input that pulls, for driving the source's output pin
// in tests.
#pragma once

#include "sample_interfaces.h"
#include "test_filters.h"

// An input that pulls: it offers no IMemInputPin and, when connecting, asks
// the peer for IAsyncReader and an allocator, as a parser's input does.
class PullInputPin : public CBasePin {
 public:
  PullInputPin(CBaseFilter* pFilter, CCritSec* pLock)
      : CBasePin(NAME("Pull input"), pFilter, pLock, &m_hr, L"In", PINDIR_INPUT) {}
  ~PullInputPin() override { BreakConnect(); }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return *pmt->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
  }
  HRESULT CheckConnect(IPin* pPin) override {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_pReader));
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES request = {m_props.cBuffers, m_props.cbBuffer, 0, 0};
    return m_pReader->RequestAllocator(m_pProposed, &request, &m_pAllocator);
  }
  HRESULT BreakConnect() override {
    SafeRelease(m_pAllocator);
    SafeRelease(m_pReader);
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

  IAsyncReader* m_pReader = nullptr;       // one reference while connected
  IMemAllocator* m_pAllocator = nullptr;   // what the reader chose; one reference
  IMemAllocator* m_pProposed = nullptr;    // borrowed; proposed to the reader
  ALLOCATOR_PROPERTIES m_props = {3, 65536, 0, 0};

 private:
  HRESULT m_hr = S_OK;
};

class PullSink : public JournalFilter {
 public:
  explicit PullSink(const char* name) : JournalFilter(name, GUID_NULL), m_pin(this, &m_lock) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  PullInputPin& In() { return m_pin; }

 private:
  PullInputPin m_pin;
};

