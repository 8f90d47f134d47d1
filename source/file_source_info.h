// IQorFileSourceInfo: what the growing-file source's reader was asked to do
// and how long the file it reads is now, for hosts that show progress or
// notice that playback waits at the end of a recording, and the alignment
// the reader states to its peer. Our own interface; the filter answers it in
// QueryInterface.
#pragma once

#include "com.h"

// {0E5B753E-B00A-49F6-9FCE-2A62EA5B4C32}
QOR_DEFINE_GUID(IID_IQorFileSourceInfo, 0x0e5b753e, 0xb00a, 0x49f6, 0x9f, 0xce, 0x2a, 0x62, 0xea, 0x5b, 0x4c, 0x32);

// What the reader was asked to do since the filter was made or the counters
// were last reset.
struct QOR_FILE_SOURCE_COUNTERS {
  LONGLONG cLengthQueries;   // IAsyncReader::Length calls
  LONGLONG cSyncReads;       // SyncRead calls
  LONGLONG cAlignedReads;    // SyncReadAligned calls
  LONGLONG cRequests;        // Request calls accepted into the queue
  LONGLONG cbRead;           // bytes read by all of them
};

struct IQorFileSourceInfo : public IUnknown {
  STDMETHOD(GetCounters)(QOR_FILE_SOURCE_COUNTERS* pCounters) PURE;
  STDMETHOD(ResetCounters)() PURE;
  // The alignment the reader states to its peer and requires of aligned
  // reads (a power of two, 1 unless set); only while the output is not
  // connected (VFW_E_ALREADY_CONNECTED).
  STDMETHOD(SetAlignment)(LONG cbAlign) PURE;
  // The loaded file's length now, as IAsyncReader::Length reports it (read
  // through the open file, whatever became of its name), without counting
  // as a length query; E_UNEXPECTED before Load.
  STDMETHOD(GetFileLength)(LONGLONG* pcbLength) PURE;
  // Which file the source reads (CGrowingFile::Identity): a host that
  // watches the recording through a handle of its own checks that both are
  // the same file, whatever was renamed over the name in between;
  // E_UNEXPECTED before Load.
  STDMETHOD(GetFileIdentity)(ULONGLONG* pullVolume, ULONGLONG* pullFile) PURE;
};
