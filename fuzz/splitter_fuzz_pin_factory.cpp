/*
 * Creates and owns one sink per requested pin, and answers for all of them together when batches
 * are sent or gathered samples are looked up.
 */
#include "fuzz/splitter_fuzz_pin_factory.h"

namespace qor_fuzz {

HRESULT CFuzzPinFactory::CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) {
  if (ppSink == nullptr) return E_POINTER;
  // The sinks live on the heap, so pointers handed out earlier stay valid when the vector grows.
  m_pins.push_back(std::make_unique<CFuzzOutputSink>(pName, m_pInput, m_pRun, m_pStream, m_pHolder));
  *ppSink = m_pins.back().get();
  return S_OK;
}

HRESULT CFuzzPinFactory::SendBatches() {
  for (const auto& pPin : m_pins) pPin->SendGathered();
  return S_OK;
}

bool CFuzzPinFactory::GathersIn(const BYTE* p, LONG cb) const {
  for (const auto& pPin : m_pins) {
    if (pPin->GathersIn(p, cb)) return true;
  }
  return false;
}

size_t CFuzzPinFactory::GatheredCount() const {
  size_t c = 0;
  for (const auto& pPin : m_pins) c += pPin->GatheredCount();
  return c;
}

}  // namespace qor_fuzz
