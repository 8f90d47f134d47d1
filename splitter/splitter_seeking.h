// CSplitterSeeking: the IMediaSeeking object of one output pin. A COM object
// of its own (querying it for IPin does not lead back to the pin); a new
// start position turns into the filter's seek search.
//
// Lifetime (COwnerHold): the pin holds this object with the owner's
// reference for the pin's whole life; while a host holds the IMediaSeeking,
// the object holds its pin, and the pin its filter. So the pin it names is
// always alive. After the input disconnected the pin is no longer in the
// filter's list: a new start is stored and answered S_OK, but the filter
// does not seek for that pin.
#pragma once

#include "platform/base/crit_sec.h"
#include "platform/base/owner_hold.h"
#include "platform/base/source_seeking.h"

class CSplitterOutputPin;

class CSplitterSeeking : public COwnerHold<CSourceSeeking> {
 public:
  // The latest start a host may ask for: far beyond any recording, and low
  // enough that no time of a seek (every sample's time less the start) can
  // leave the 64-bit range.
  static constexpr REFERENCE_TIME kMaxStart = REFERENCE_TIME(1) << 62;

  CSplitterSeeking(CSplitterOutputPin* pPin, HRESULT* phr);

  // A new start before 0 or after kMaxStart, absolute or relative, is
  // refused with E_INVALIDARG and nothing is stored; the rest is
  // CSourceSeeking's.
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  // What a player can seek in now: from 0 to the end of the recording's
  // timeline so far (the last time stamp near the end of the data), growing
  // with the recording. The duration stays "unknown", so that a player does
  // not stop at the end it sees now. 0 to 0 without an input.
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;

 protected:
  // A start before the stop repositions the filter; always S_OK.
  HRESULT ChangeStart() override;
  // A new stop or rate is only stored.
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }

 private:
  CCritSec m_csSeeking;              // guards the positions of CSourceSeeking
  CSplitterOutputPin* const m_pPin;  // the pin that made this object; held while a host holds this one
};
