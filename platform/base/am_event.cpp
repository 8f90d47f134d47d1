/*
 * Creates the event unsignalled and closes it on destruction; an earlier failure in *phr is kept.
 */
#include "platform/base/am_event.h"

#include "hresult.h"

CAMEvent::CAMEvent(BOOL fManualReset, HRESULT* phr) : m_hEvent(CreateEvent(nullptr, fManualReset, FALSE, nullptr)) {
  if (m_hEvent == nullptr && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
  if (m_hEvent) CloseHandle(m_hEvent);
}
