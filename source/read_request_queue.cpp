#include "source/read_request_queue.h"

#include <chrono>

#include "platform/base/auto_lock.h"

CReadRequestQueue::CReadRequestQueue(HRESULT* phr) : m_evReady(TRUE, phr) {}

HRESULT CReadRequestQueue::Push(IMediaSample* pSample, DWORD_PTR dwUser) {
  CAutoLock lock(&m_lock);
  if (m_bFlushing) return VFW_E_WRONG_STATE;
  Request request;
  request.pSample = pSample;
  request.dwUser = dwUser;
  m_queued.push_back(request);
  m_evReady.Set();
  return S_OK;
}

bool CReadRequestQueue::TakeLocked(HRESULT* phr, Request* pNext) {
  if (!m_cancelled.empty()) {
    *pNext = m_cancelled.front();
    m_cancelled.pop_front();
    *phr = VFW_E_WRONG_STATE;
    return true;
  }
  if (m_bFlushing) {
    *phr = VFW_E_WRONG_STATE;
    return true;
  }
  if (!m_queued.empty()) {
    *pNext = m_queued.front();
    m_queued.pop_front();
    *phr = S_OK;
    return true;
  }
  // Nothing to hand out: the next Push or BeginFlush sets the event again.
  m_evReady.Reset();
  return false;
}

HRESULT CReadRequestQueue::Next(DWORD dwTimeout, Request* pNext) {
  *pNext = Request();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeout);
  for (;;) {
    {
      CAutoLock lock(&m_lock);
      HRESULT hr = S_OK;
      if (TakeLocked(&hr, pNext)) return hr;
    }
    DWORD dwWait = dwTimeout;
    if (dwTimeout != INFINITE) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      dwWait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    }
    // Another waiter may take what woke this one; then wait again for what
    // is left of the time.
    if (!m_evReady.Wait(dwWait)) return VFW_E_TIMEOUT;
  }
}

void CReadRequestQueue::BeginFlush() {
  CAutoLock lock(&m_lock);
  m_bFlushing = true;
  m_cancelled.insert(m_cancelled.end(), m_queued.begin(), m_queued.end());
  m_queued.clear();
  m_evReady.Set();
}

void CReadRequestQueue::EndFlush() {
  CAutoLock lock(&m_lock);
  m_bFlushing = false;
  // Requests cancelled but not yet collected still come back first.
  if (m_cancelled.empty() && m_queued.empty()) m_evReady.Reset();
}
