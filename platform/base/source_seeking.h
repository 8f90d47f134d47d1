// CSourceSeeking: IMediaSeeking over a start, a stop, a rate and a duration,
// in media time only, for a source that repositions itself when they change.
// SetPositions and SetRate store the new values under m_pLock, release it,
// and then call ChangeStop/ChangeStart (stop first) or ChangeRate, which the
// subclass implements.
#pragma once

#include "platform/base/crit_sec.h"
#include "platform/base/unknown.h"
#include "seeking_interfaces.h"

class CSourceSeeking : public IMediaSeeking, public CUnknown {
 public:
  DECLARE_IUNKNOWN

  // IMediaSeeking and IUnknown.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  // The requested capabilities we have, in place: S_OK for all, S_FALSE for
  // some, E_FAIL for none.
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  // Only TIME_FORMAT_MEDIA_TIME; anything else is E_INVALIDARG.
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  // A source does not know where playback is: E_NOTIMPL.
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  // Media time to media time only (a NULL format means media time).
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  // Start: absolute or relative; stop: absolute, relative or incremental
  // (from the new start); either may be left alone (no positioning).
  // AM_SEEKING_ReturnTime writes the stored value back; other modifier bits
  // are accepted and ignored.
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  // From 0 to the duration.
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

 protected:
  CSourceSeeking(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, CCritSec* pLock);

  // Called after the new values are stored, without m_pLock held.
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  REFERENCE_TIME m_rtDuration;  // length of the stream
  REFERENCE_TIME m_rtStart;     // where playback is to start
  REFERENCE_TIME m_rtStop;      // where playback is to stop
  double m_dRateSeeking;        // playback rate
  DWORD m_dwSeekingCaps;        // AM_SEEKING_* capabilities
  CCritSec* m_pLock;            // guards the values above; borrowed
};
