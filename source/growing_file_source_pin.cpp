/*
 * Presents the filter's file to a downstream pin that pulls. GetMediaType lists the types on
 * offer, CheckMediaType accepts by walking that same list, and CheckConnect turns away push
 * inputs. The bytes bypass the pin's own methods: a peer queries the pin for IAsyncReader and
 * reads through the embedded reader.
 */
#include "source/growing_file_source_pin.h"

#include "media_guids.h"

namespace {

// What the source offers when told nothing else: an MPEG-2 program stream.
void ProgramStreamType(CMediaType* pmt) {
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Stream);
  pmt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
}

}  // namespace

CGrowingFileSourcePin::CGrowingFileSourcePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                                             const CGrowingFile* pFile)
    : CBasePin(NAME("Growing file source output"), pFilter, pLock, phr, L"Output", PINDIR_OUTPUT),
      m_reader(static_cast<IPin*>(this), pFile, phr) {}

STDMETHODIMP CGrowingFileSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(&m_reader), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CGrowingFileSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (pMediaType == nullptr) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  // A load type shifts the list by one: position 0 is that type, 1 becomes 0 and gives the program
  // stream, 2 becomes 1 and ends the list. Without it, position 1 already ends the list.
  if (m_pLoadType) {
    if (iPosition == 0) return pMediaType->Set(*m_pLoadType);
    --iPosition;
  }
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  ProgramStreamType(pMediaType);
  return S_OK;
}

HRESULT CGrowingFileSourcePin::CheckMediaType(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  // The bytes are the file's whatever the format block says.
  CMediaType offered;
  // The test must be for S_OK: VFW_S_NO_MORE_ITEMS is a success code too, and SUCCEEDED would
  // never end the loop.
  for (int i = 0; GetMediaType(i, &offered) == S_OK; ++i) {
    if (*pmt->Type() == *offered.Type() && *pmt->Subtype() == *offered.Subtype()) return S_OK;
  }
  return S_FALSE;
}

HRESULT CGrowingFileSourcePin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  // A push input would wait for samples this pin never sends.
  IMemInputPin* pPush = nullptr;
  // The query is only a probe, so the reference it gained is released before refusing.
  if (SUCCEEDED(pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pPush))) && pPush) {
    pPush->Release();
    return VFW_E_CANNOT_CONNECT;
  }
  return S_OK;
}
