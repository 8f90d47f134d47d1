// CStreamSink: what the parser sees of one output pin. It offers the pin its
// media types during discovery and hands it payloads while streaming.
#pragma once

#include "platform.h"

class CStreamSink {
 public:
  // Turns cb bytes (pointing into the caller's input buffer, not copied)
  // into one sample on the pin.
  virtual HRESULT Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) = 0;
  // The next sample delivered follows a jump of the recording's clocks: it
  // carries the discontinuity flag.
  virtual void MarkDiscontinuity() = 0;
  // Appends a copy of a type to the types the pin offers; the first one
  // added is the pin's first preference.
  virtual HRESULT AddMediaType(const AM_MEDIA_TYPE* pmt) = 0;
  // The pin's connection type; major type GUID_NULL while not connected.
  // The caller frees the returned format block.
  virtual HRESULT GetConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;

 protected:
  // The pin owns its sink; the parser only borrows it.
  ~CStreamSink() = default;
};
