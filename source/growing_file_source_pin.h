// CGrowingFileSourcePin: the source's one output pin, "Output". It delivers
// nothing by itself: the downstream pin pulls through the IAsyncReader the
// pin hands out, so it connects only to pins that read that way and refuses
// input pins that expect samples pushed into IMemInputPin.
#pragma once

#include "platform/base/base_pin.h"
#include "platform/base/growing_file.h"
#include "source/growing_file_reader.h"

class CGrowingFileSourcePin : public CBasePin {
 public:
  // pFile is the filter's and outlives the pin.
  CGrowingFileSourcePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const CGrowingFile* pFile);

  // IAsyncReader, then CBasePin's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The type given to Load first, when there was one, then the program
  // stream; a type is accepted by its major type and subtype.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckConnect(IPin* pPin) override;

  // Flushes travel downstream only; an output pin is never flushed.
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  CGrowingFileReader& Reader() { return m_reader; }
  // Set by the filter's Load, before the pin can connect; NULL for none.
  void SetLoadType(const CMediaType* pLoadType) { m_pLoadType = pLoadType; }

 private:
  const CMediaType* m_pLoadType = nullptr;  // the filter's; NULL when Load gave none
  CGrowingFileReader m_reader;              // answers for its IUnknown through this pin
};
