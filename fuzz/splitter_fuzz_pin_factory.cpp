#include "fuzz/splitter_fuzz_pin_factory.h"

namespace qor_fuzz {

HRESULT CFuzzPinFactory::CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) {
  if (ppSink == nullptr) return E_POINTER;
  m_pins.push_back(std::make_unique<CFuzzOutputSink>(pName, m_pInput, m_pRun, m_pStream, m_pHolder));
  *ppSink = m_pins.back().get();
  return S_OK;
}

}  // namespace qor_fuzz
