// CEnumPins: enumerates a filter's pins through GetPinCount/GetPin. It holds
// a reference on the filter; when the filter's pin version changes (pins
// added or removed) Next, Skip and Clone answer VFW_E_ENUM_OUT_OF_SYNC until
// Reset. Next takes each pin's reference under the filter's state lock.
#pragma once

#include <atomic>

#include "filter_interfaces.h"

class CBaseFilter;

class CEnumPins : public IEnumPins {
 public:
  // pEnumPins: an enumerator to copy the position of, or NULL to start at 0.
  CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins);
  virtual ~CEnumPins();
  CEnumPins(const CEnumPins&) = delete;
  CEnumPins& operator=(const CEnumPins&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cPins) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** ppEnum) override;

 private:
  bool OutOfSync() const;

  CBaseFilter* const m_pFilter;  // one reference
  int m_Position = 0;            // next pin index
  int m_PinCount = 0;            // pins when last in sync
  LONG m_Version = 0;            // the filter's pin version when last in sync
  std::atomic<LONG> m_cRef{0};   // references
};
