// CBaseAllocator: the commit/decommit rules, free list and waiting of an
// allocator of media samples, for subclasses that decide where the buffers
// come from (Alloc/Free). The allocator is its own lock (CAutoLock lck(this)).
//
// Commit runs Alloc only when every buffer is free; a Decommit while samples
// are out leaves the block alone and completes (Free) when the last one comes
// back. A committed allocator holds a reference on itself, so it outlives
// every sample handed out until the decommit completes.
//
// A subclass may walk the free list (m_lFree.Head(), m_lFree.Next(p),
// m_lFree.Remove(p)) to take a particular buffer, wait on m_hSem after
// SetWaiting() when none fits, and hand the sample out with AddRef().
#pragma once

#include "platform/base/crit_sec.h"
#include "platform/base/media_sample.h"
#include "platform/base/unknown.h"
#include "sample_interfaces.h"

class CBaseAllocator : public CUnknown, public IMemAllocator, public CCritSec {
 public:
  // bEvent: create the semaphore GetBuffer waits on (a subclass that never
  // waits may do without). fEnableReleaseCallback is accepted for source
  // compatibility; release notifications are not offered.
  CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent = TRUE,
                 BOOL fEnableReleaseCallback = FALSE);
  ~CBaseAllocator() override;

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Slot 4: releases the buffers once all of them are free (decommit done).
  virtual void Free() = 0;
  // Slot 5: builds the buffers at commit. Here only the check that the
  // properties are set: VFW_E_SIZENOTSET, S_FALSE when nothing changed.
  virtual HRESULT Alloc();

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  // Takes the first free sample, waiting while none is free (unless
  // AM_GBF_NOWAIT: VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED once decommitted.
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  // Called by a sample's last release: back on the free list, a waiter woken.
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

  // The free list: samples linked through their own m_pNext, newest first.
  class CSampleList {
   public:
    CSampleList() = default;
    CMediaSample* Head() const { return m_List; }
    static CMediaSample* Next(CMediaSample* pSample) { return pSample->m_pNext; }
    // Links a sample that is on no CSampleList, for a subclass that keeps
    // lists of its own through the same link.
    static void SetNext(CMediaSample* pSample, CMediaSample* pNext) { pSample->m_pNext = pNext; }
    int GetCount() const { return m_nOnList; }
    void Add(CMediaSample* pSample);
    CMediaSample* RemoveHead();
    // Unlinks a sample that is on the list; does nothing otherwise.
    void Remove(CMediaSample* pSample);

    CMediaSample* m_List = nullptr;  // first sample, or NULL
    int m_nOnList = 0;               // samples on the list
  };

 protected:
  // Counts the caller as waiting for a free sample; call with the lock held,
  // then wait on m_hSem after releasing it.
  void SetWaiting() { m_lWaiting++; }
  // Wakes every thread counted as waiting; call with the lock held.
  void NotifySample();

  CSampleList m_lFree;                  // free samples
  HANDLE m_hSem = nullptr;              // semaphore the waiters wait on; owned
  LONG m_lWaiting = 0;                  // threads waiting for a free sample
  LONG m_lCount = 0;                    // agreed number of buffers
  LONG m_lAllocated = 0;                // samples in existence (free or out)
  LONG m_lSize = 0;                     // agreed buffer size
  LONG m_lAlignment = 0;                // agreed alignment, a power of two
  LONG m_lPrefix = 0;                   // agreed prefix bytes before each buffer
  BOOL m_bChanged = FALSE;              // properties changed since the last Alloc
  BOOL m_bCommitted = FALSE;            // GetBuffer may hand out samples
  BOOL m_bDecommitInProgress = FALSE;   // decommitted, waiting for samples to return
  BOOL m_fEnableReleaseCallback;        // as given to the constructor
};
