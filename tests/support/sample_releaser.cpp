/*
 * Passes sample references through a queue to one worker thread, started on first use. A reference
 * sits in the held list, in the queue or with the worker, and the counts under the mutex follow it
 * until its release has returned.
 */
#include "tests/support/sample_releaser.h"

#include <system_error>

CSampleReleaser::~CSampleReleaser() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bExit = true;
  }
  m_cvWork.notify_all();
  if (m_thread.joinable()) m_thread.join();
  // The worker leaves without emptying the queue; after the join nothing else uses the lists, so
  // no lock is taken.
  for (IMediaSample* pSample : m_queue) pSample->Release();
  for (IMediaSample* pSample : m_held) pSample->Release();
}

HRESULT CSampleReleaser::Hand(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
      try {
        // Started with the mutex held, so the worker waits at its first lock until this sample is
        // stored.
        m_thread = std::thread([this] { ThreadLoop(); });
      } catch (const std::system_error&) {
        pSample->Release();
        return E_FAIL;
      }
    }
    (m_bHold ? m_held : m_queue).push_back(pSample);
  }
  m_cvWork.notify_one();
  return S_OK;
}

void CSampleReleaser::SetHold(bool bHold) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Affects later samples only; those already held stay until ReleaseHeld.
  m_bHold = bHold;
}

void CSampleReleaser::ReleaseHeld() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.insert(m_queue.end(), m_held.begin(), m_held.end());
    m_held.clear();
  }
  m_cvWork.notify_one();
}

LONG CSampleReleaser::Outstanding() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<LONG>(m_queue.size() + m_held.size()) + m_cReleasing;
}

void CSampleReleaser::Drain() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cvIdle.wait(lock, [this] { return !m_thread.joinable() || (m_queue.empty() && m_cReleasing == 0); });
}

void CSampleReleaser::ThreadLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cvWork.wait(lock, [this] { return m_bExit || !m_queue.empty(); });
    if (m_bExit) return;
    IMediaSample* pSample = m_queue.front();
    m_queue.pop_front();
    // Counted before unlocking, so Drain cannot take an empty queue for finished work while this
    // release is still running.
    ++m_cReleasing;
    // The release may call into an allocator that takes its own locks.
    lock.unlock();
    pSample->Release();
    lock.lock();
    --m_cReleasing;
    if (m_queue.empty() && m_cReleasing == 0) m_cvIdle.notify_all();
  }
}
