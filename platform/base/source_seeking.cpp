/*
 * Answers seeking calls from a few stored values and tells the subclass when a caller changes
 * them. Positions and the rate are written under m_pLock, and the matching Change hook runs only
 * after the lock is released, its result going back to the caller. Media time is the single format
 * accepted, so times are stored and returned without conversion.
 */
#include "platform/base/source_seeking.h"

#include <cstdint>

#include "media_guids.h"
#include "platform/base/auto_lock.h"

namespace {

// The largest time that still leaves room for relative moves.
constexpr REFERENCE_TIME kUnknownEnd = 0x7FFFFFFFFFFFFFFF / 2;

// Here a null format counts as media time, which ConvertTimeFormat relies on; the methods that
// take just a format reject null with E_POINTER instead.
bool IsMediaTime(const GUID* pFormat) { return pFormat == nullptr || *pFormat == TIME_FORMAT_MEDIA_TIME; }

}  // namespace

// Duration and stop both start at kUnknownEnd, so they read as a very late end until something
// sets them. The HRESULT argument is left untouched, so it keeps whatever the caller put there.
CSourceSeeking::CSourceSeeking(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*, CCritSec* pLock)
    : CUnknown(pName, pUnk),
      m_rtDuration(kUnknownEnd),
      m_rtStart(0),
      m_rtStop(kUnknownEnd),
      m_dRateSeeking(1.0),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(pLock) {}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* pCapabilities) {
  if (pCapabilities == nullptr) return E_POINTER;
  *pCapabilities = m_dwSeekingCaps;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
  if (pCapabilities == nullptr) return E_POINTER;
  DWORD requested = *pCapabilities;
  DWORD have = requested & m_dwSeekingCaps;
  *pCapabilities = have;
  // Tested before the E_FAIL case so that a request for no capabilities (0) gives S_OK. Asking for
  // forward seeking plus AM_SEEKING_CanGetCurrentPos, with the default set, leaves only the
  // forward bit and gives S_FALSE.
  if (have == requested) return S_OK;
  return have ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* pFormat) {
  if (pFormat == nullptr) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* pFormat) {
  if (pFormat == nullptr) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* pFormat) {
  if (pFormat == nullptr) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* pFormat) {
  if (pFormat == nullptr) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

// Nothing is stored: the format in use never varies, so accepting media time is all there is to
// do.
STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* pFormat) {
  if (pFormat == nullptr) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* pDuration) {
  if (pDuration == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pDuration = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* pStop) {
  if (pStop == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pStop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                               const GUID* pSourceFormat) {
  if (pTarget == nullptr) return E_POINTER;
  if (!IsMediaTime(pTargetFormat) || !IsMediaTime(pSourceFormat)) return E_INVALIDARG;
  *pTarget = Source;
  return S_OK;
}

namespace {

// a + b, held at the ends of the 64-bit range instead of wrapping: a
// relative position from a caller must not overflow.
LONGLONG AddClamped(LONGLONG a, LONGLONG b) {
  // The limit is moved to the other side so that the check itself cannot overflow. With a =
  // INT64_MAX - 5 and b = 10, a exceeds INT64_MAX - 10 and the result is INT64_MAX.
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

}  // namespace

STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                          DWORD dwStopFlags) {
  DWORD startBits = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopBits = dwStopFlags & AM_SEEKING_PositioningBitsMask;
  // All arguments are checked before anything is stored, so a rejected call leaves both positions
  // as they were.
  if (startBits != AM_SEEKING_NoPositioning) {
    if (pCurrent == nullptr) return E_POINTER;
    // Incremental positioning is refused for the start; the stop needs no such check, because
    // every value its positioning bits can take is handled below.
    if (startBits != AM_SEEKING_AbsolutePositioning && startBits != AM_SEEKING_RelativePositioning)
      return E_INVALIDARG;
  }
  if (stopBits != AM_SEEKING_NoPositioning && pStop == nullptr) return E_POINTER;

  {
    CAutoLock lock(m_pLock);
    // The start must be updated before the stop, since an incremental stop counts from it. From
    // start 100 and stop 500, a relative start of 50 with an incremental stop of 200 gives 150 and
    // 350.
    if (startBits == AM_SEEKING_AbsolutePositioning) {
      m_rtStart = *pCurrent;
    } else if (startBits == AM_SEEKING_RelativePositioning) {
      m_rtStart = AddClamped(m_rtStart, *pCurrent);
    }
    if (stopBits == AM_SEEKING_AbsolutePositioning) {
      m_rtStop = *pStop;
    } else if (stopBits == AM_SEEKING_RelativePositioning) {
      m_rtStop = AddClamped(m_rtStop, *pStop);
    } else if (stopBits == AM_SEEKING_IncrementalPositioning) {
      m_rtStop = AddClamped(m_rtStart, *pStop);
    }
    // Done even when that position was not moved, so a caller can read it back with no
    // positioning; still under the lock, so both values belong to this call.
    if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && pCurrent) *pCurrent = m_rtStart;
    if ((dwStopFlags & AM_SEEKING_ReturnTime) && pStop) *pStop = m_rtStop;
  }

  // The stop first, so that a repositioning start sees the new stop.
  HRESULT hr = S_OK;
  if (stopBits != AM_SEEKING_NoPositioning) hr = ChangeStop();
  if (startBits != AM_SEEKING_NoPositioning) {
    // Runs even if ChangeStop failed, but that earlier failure is the one returned; otherwise the
    // start's result replaces the stop's.
    HRESULT hrStart = ChangeStart();
    if (SUCCEEDED(hr)) hr = hrStart;
  }
  return hr;
}

// Either pointer may be null to skip that value; one lock covers both reads, so they come from the
// same update.
STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  CAutoLock lock(m_pLock);
  if (pCurrent) *pCurrent = m_rtStart;
  if (pStop) *pStop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  if (pLatest) {
    CAutoLock lock(m_pLock);
    *pLatest = m_rtDuration;
  }
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double dRate) {
  {
    // The inner scope drops the lock before ChangeRate, which finds the new rate already stored.
    CAutoLock lock(m_pLock);
    m_dRateSeeking = dRate;
  }
  return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* pdRate) {
  if (pdRate == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pdRate = m_dRateSeeking;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* pllPreroll) {
  if (pllPreroll == nullptr) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}
