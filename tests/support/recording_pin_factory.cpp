/*
 * Keeps each sink it makes and lends out plain pointers, so a test can look pins up by index or
 * name while the factory stays the owner. One mutex guards the list and the forced failure.
 */
#include "tests/support/recording_pin_factory.h"

namespace qor_test {

HRESULT CRecordingPinFactory::CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) {
  std::lock_guard<std::mutex> hold(m_lock);
  // A forced failure adds no pin and leaves *ppSink untouched.
  if (m_hrFail != S_OK) return m_hrFail;
  // Each sink has its own allocation, so earlier pointers stay valid as the vector grows.
  m_pins.push_back(std::make_unique<CRecordingStreamSink>(pName));
  *ppSink = m_pins.back().get();
  return S_OK;
}

size_t CRecordingPinFactory::PinCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_pins.size();
}

CRecordingStreamSink* CRecordingPinFactory::Pin(size_t n) const {
  std::lock_guard<std::mutex> hold(m_lock);
  return n < m_pins.size() ? m_pins[n].get() : nullptr;
}

CRecordingStreamSink* CRecordingPinFactory::Find(const std::wstring& name) const {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const auto& pin : m_pins) {
    if (pin->Name() == name) return pin.get();
  }
  return nullptr;
}

std::vector<std::wstring> CRecordingPinFactory::Names() const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<std::wstring> names;
  for (const auto& pin : m_pins) names.push_back(pin->Name());
  return names;
}

}  // namespace qor_test
