// CEnumMediaTypes: enumerates the types a pin offers through its
// GetMediaType (position 0, 1, ... until it answers anything but S_OK). Each
// type handed out is a task-memory copy (DeleteMediaType frees it). It holds
// a reference on the pin; when the pin's type version changes Next, Skip and
// Clone answer VFW_E_ENUM_OUT_OF_SYNC until Reset.
#pragma once

#include <atomic>

#include "filter_interfaces.h"

class CBasePin;

class CEnumMediaTypes : public IEnumMediaTypes {
 public:
  // pEnumMediaTypes: an enumerator to copy the position of, or NULL.
  CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes);
  virtual ~CEnumMediaTypes();
  CEnumMediaTypes(const CEnumMediaTypes&) = delete;
  CEnumMediaTypes& operator=(const CEnumMediaTypes&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  // S_FALSE when fewer types than skipped are left.
  STDMETHODIMP Skip(ULONG cMediaTypes) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

 private:
  bool OutOfSync() const;

  CBasePin* const m_pPin;       // one reference
  int m_Position = 0;           // next position to ask the pin for
  LONG m_Version = 0;           // the pin's type version when last in sync
  std::atomic<LONG> m_cRef{0};  // references
};
