/*
 * Records what the parser delivers from the flat stream as offsets, times and marks, giving the
 * expected list for a comparison. A discontinuity mark waits in its pin until the next delivery
 * takes it.
 */
#include "fuzz/splitter_fuzz_reference_pins.h"

namespace qor_fuzz {

CFuzzReferencePins::CPin::CPin(std::wstring name, const BYTE* pStream)
    : CRecordingStreamSink(std::move(name)), m_pStream(pStream) {
  SetCountOnly(true);  // the deliveries are kept here, without their bytes
}

HRESULT CFuzzReferencePins::CPin::Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) {
  CRecordingStreamSink::Deliver(pData, cb, rtTime, bTimeValid);
  m_deliveries.push_back(Delivery{pData - m_pStream, cb, rtTime, bTimeValid, m_bNextDiscontinuity});
  m_bNextDiscontinuity = false;
  return S_OK;
}

void CFuzzReferencePins::CPin::MarkDiscontinuity() {
  CRecordingStreamSink::MarkDiscontinuity();
  m_bNextDiscontinuity = true;
}

HRESULT CFuzzReferencePins::CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) {
  if (ppSink == nullptr) return E_POINTER;
  // Pins are held by pointer, so the sink returned here stays valid when the vector grows.
  m_pins.push_back(std::make_unique<CPin>(pName, m_pStream));
  *ppSink = m_pins.back().get();
  return S_OK;
}

}  // namespace qor_fuzz
