// CSplitterSeeking: the IMediaSeeking object of one output pin. A COM object
// of its own (querying it for IPin does not lead back to the pin); a new
// start position turns into the filter's seek search.
#pragma once

#include "platform/base/crit_sec.h"
#include "platform/base/source_seeking.h"

class CSplitterOutputPin;

class CSplitterSeeking : public CSourceSeeking {
 public:
  CSplitterSeeking(CSplitterOutputPin* pPin, HRESULT* phr);

 protected:
  // A start before the stop repositions the filter; always S_OK.
  HRESULT ChangeStart() override;
  // A new stop or rate is only stored.
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }

 private:
  CCritSec m_csSeeking;              // guards the positions of CSourceSeeking
  CSplitterOutputPin* const m_pPin;  // the pin that made and holds this object; no reference
};
