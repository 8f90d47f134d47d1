// CMediaType: an AM_MEDIA_TYPE that owns its format block (task memory), and
// the free functions that copy and free plain AM_MEDIA_TYPE records.
#pragma once

#include "am_media_type.h"

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majortype);
  CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& rt, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const CMediaType& rt);
  CMediaType& operator=(const AM_MEDIA_TYPE& rt);

  // Same major type, subtype, format type, format length and format bytes.
  bool operator==(const CMediaType& rt) const;
  bool operator!=(const CMediaType& rt) const { return !(*this == rt); }

  // Copies the type and its format block; E_OUTOFMEMORY leaves this empty.
  HRESULT Set(const CMediaType& rt);
  HRESULT Set(const AM_MEDIA_TYPE& rt);

  BOOL IsValid() const { return majortype != GUID_NULL ? TRUE : FALSE; }

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* ptype) { majortype = *ptype; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* ptype) { subtype = *ptype; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* pformattype) { formattype = *pformattype; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const;
  void SetSampleSize(ULONG sz);
  void SetVariableSize();
  void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

  ULONG FormatLength() const { return cbFormat; }
  BYTE* Format() const { return pbFormat; }
  // Replaces the format block with a copy of cb bytes; FALSE when out of memory.
  BOOL SetFormat(const BYTE* pformat, ULONG length);
  // Frees the format block.
  void ResetFormatBuffer();
  // A new, uninitialised format block of the given length, or NULL.
  BYTE* AllocFormatBuffer(ULONG length);
  // Grows or shrinks the format block, keeping its leading bytes, or NULL.
  BYTE* ReallocFormatBuffer(ULONG length);

  // Zeroes the type: fixed-size samples of size 1, no format.
  void InitMediaType();

  // Whether this type matches a partially specified one: every GUID that
  // ptype leaves as GUID_NULL matches anything, and a format type given there
  // also requires equal format bytes.
  BOOL MatchesPartial(const CMediaType* ppartial) const;
  BOOL IsPartiallySpecified() const;
};

// Frees the format block and the format object of a type; the record stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type allocated in task memory (CreateMediaType, enumerators).
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A task-memory copy of a type, or NULL.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Copies a type and its format block into another record.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
