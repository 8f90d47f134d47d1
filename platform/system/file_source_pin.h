// CFileSourcePin: the file source's one output pin. It delivers nothing by
// itself: the downstream pin pulls through the IAsyncReader the pin hands
// out, so it connects only to pins that read that way, and refuses input
// pins that expect samples pushed into IMemInputPin.
#pragma once

#include "platform/base/base_pin.h"
#include "platform/system/async_reader.h"
#include "platform/system/growing_file.h"

class CFileSourcePin : public CBasePin {
 public:
  // pFile is the filter's and outlives the pin; pLoadType (may be NULL) is
  // the type given to Load, offered before the program-stream type.
  CFileSourcePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const CGrowingFile* pFile,
                 const CMediaType* pLoadType);
  ~CFileSourcePin() override;

  // IAsyncReader, then CBasePin's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckConnect(IPin* pPin) override;

  // Flushes travel downstream only; an output pin is never flushed.
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  CAsyncReader& Reader() { return m_reader; }
  // Set once, by the filter's Load, before the pin can connect.
  void SetLoadType(const CMediaType* pLoadType) { m_pLoadType = pLoadType; }

 private:
  const CMediaType* m_pLoadType;  // the filter's; NULL when Load gave none
  CAsyncReader m_reader;          // answers for its IUnknown through this pin
};
