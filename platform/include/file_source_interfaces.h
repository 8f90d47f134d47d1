// The interface through which a host tells a file source which file to open.
#pragma once

#include "am_media_type.h"
#include "com.h"

QOR_DEFINE_GUID(IID_IFileSourceFilter, 0x56a868a6, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);

struct IFileSourceFilter : public IUnknown {
  // Opens the file; pmt, when given, is offered as the output's first type.
  STDMETHOD(Load)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) PURE;
  // The file name in task memory (the caller frees it) and the type given to
  // Load; pmt may be NULL.
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) PURE;
};
