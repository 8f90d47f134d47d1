// Seeking by time (or another time format) on a pin or a filter.
#pragma once

#include "com.h"

enum AM_SEEKING_SEEKING_FLAGS {
  AM_SEEKING_NoPositioning = 0x0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  AM_SEEKING_RelativePositioning = 0x2,
  // Both low bits together, not a separate flag, so mask with AM_SEEKING_PositioningBitsMask and
  // compare. 0x5 & 0x3 is 0x1, an absolute seek to a key frame, while testing bit 0x1 alone would
  // also match 0x3.
  AM_SEEKING_IncrementalPositioning = 0x3,
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  AM_SEEKING_ReturnTime = 0x8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
};

enum AM_SEEKING_SEEKING_CAPABILITIES {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
  AM_SEEKING_CanPlayBackwards = 0x40,
  AM_SEEKING_CanDoSegments = 0x80,
  AM_SEEKING_Source = 0x100
};

struct IMediaSeeking : public IUnknown {
  STDMETHOD(GetCapabilities)(DWORD* pCapabilities) PURE;
  // On entry the capabilities wanted, on return those present. S_OK means all of them, S_FALSE
  // only some.
  STDMETHOD(CheckCapabilities)(DWORD* pCapabilities) PURE;
  // Answers no with S_FALSE, which is a success code, so compare with S_OK.
  STDMETHOD(IsFormatSupported)(const GUID* pFormat) PURE;
  STDMETHOD(QueryPreferredFormat)(GUID* pFormat) PURE;
  STDMETHOD(GetTimeFormat)(GUID* pFormat) PURE;
  STDMETHOD(IsUsingTimeFormat)(const GUID* pFormat) PURE;
  STDMETHOD(SetTimeFormat)(const GUID* pFormat) PURE;
  STDMETHOD(GetDuration)(LONGLONG* pDuration) PURE;
  STDMETHOD(GetStopPosition)(LONGLONG* pStop) PURE;
  STDMETHOD(GetCurrentPosition)(LONGLONG* pCurrent) PURE;
  // A NULL format pointer stands for the current time format.
  STDMETHOD(ConvertTimeFormat)(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                               const GUID* pSourceFormat) PURE;
  // Each flags argument governs its own position; with AM_SEEKING_ReturnTime that position is also
  // written back as a reference time.
  STDMETHOD(SetPositions)(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) PURE;
  STDMETHOD(GetPositions)(LONGLONG* pCurrent, LONGLONG* pStop) PURE;
  STDMETHOD(GetAvailable)(LONGLONG* pEarliest, LONGLONG* pLatest) PURE;
  STDMETHOD(SetRate)(double dRate) PURE;
  STDMETHOD(GetRate)(double* pdRate) PURE;
  STDMETHOD(GetPreroll)(LONGLONG* pllPreroll) PURE;
};
