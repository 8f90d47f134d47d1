// IQorSinkControl: how a test steers and reads the recording sink filter
// (CSinkFilter), a renderer-like test double that records what reaches its
// input. The sink lives in the test support, not in the run-time system:
// hosts never see it. The GUIDs are ours.
#pragma once

#include "am_media_type.h"
#include "com.h"
#include "filter_interfaces.h"
#include "sample_interfaces.h"

QOR_DEFINE_GUID(IID_IQorSinkControl, 0x9f12c480, 0xa486, 0x43f0, 0xac, 0x81, 0xd6, 0x0a, 0xb3, 0x6b, 0xee, 0xd2);
QOR_DEFINE_GUID(CLSID_QorSinkFilter, 0xca73fc4b, 0x24aa, 0x4246, 0xb8, 0xaa, 0x2e, 0x30, 0xc6, 0xb2, 0x84, 0x40);

// What a sink filter saw, in arrival order.
enum QOR_SINK_RECORD_KIND {
  QOR_SINK_SAMPLE = 0,
  QOR_SINK_END_OF_STREAM = 1,
  QOR_SINK_BEGIN_FLUSH = 2,
  QOR_SINK_END_FLUSH = 3,
  QOR_SINK_NEW_SEGMENT = 4
};

struct QOR_SINK_RECORD {
  LONG kind;                // QOR_SINK_RECORD_KIND
  HRESULT hrTime;           // sample: what GetTime answered
  REFERENCE_TIME rtStart;   // sample times, or the segment's start
  REFERENCE_TIME rtStop;    // sample stop, or the segment's stop
  double dRate;             // new segment: the rate
  BOOL bSyncPoint;          // sample flags
  BOOL bDiscontinuity;
  BOOL bPreroll;
  BOOL bMediaType;          // the sample carried a media type
  LONG lActualLength;       // sample: actual data length
  LONG lSize;               // sample: buffer size
  LONG lBatch;              // sample: 1-based ReceiveMultiple call, 0 for Receive
  DWORD dwThreadId;         // the thread that called in
  const BYTE* pbData;       // sample: the sink's copy of the bytes, or NULL when
                            // data recording is off; valid until ClearRecords
};

// How the sink gives its samples back.
enum QOR_SINK_RELEASE_MODE {
  QOR_SINK_RELEASE_IN_RECEIVE = 0,  // the caller's reference is all there is
  QOR_SINK_RELEASE_ON_THREAD = 1,   // the sink's own thread releases each sample soon after
  QOR_SINK_RELEASE_HOLD = 2         // kept until ReleaseHeldSamples (or a flush or stop, as a
                                    // renderer drops what it holds), then released on that thread
};

// Called in Receive for every accepted sample, before it is recorded.
typedef void (*QOR_SINK_SAMPLE_CALLBACK)(void* pContext, IMediaSample* pSample);

struct IQorSinkControl : public IUnknown {
  // The type the input accepts: a full type, or GUID_NULL subtype for any of
  // a major type; NULL accepts anything. Only while not connected.
  STDMETHOD(SetAcceptedType)(const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(GetRecordCount)(LONG* pcRecords) PURE;
  STDMETHOD(GetRecord)(LONG iRecord, QOR_SINK_RECORD* pRecord) PURE;
  STDMETHOD(GetSampleCount)(LONG* pcSamples) PURE;
  STDMETHOD(ClearRecords)() PURE;
  // Whether sample bytes are copied into the records (on by default).
  STDMETHOD(SetRecordData)(BOOL bRecord) PURE;
  // S_OK once that many samples have been recorded
  // since the last ClearRecords; VFW_E_TIMEOUT otherwise.
  STDMETHOD(WaitForSamples)(LONG cSamples, DWORD dwTimeoutMs) PURE;
  // S_OK once that many samples have been recorded after the last end of
  // flush (after the last ClearRecords when no flush ended since);
  // VFW_E_TIMEOUT otherwise. Counts, copies nothing: a seek test waits for
  // the new segment with it.
  STDMETHOD(WaitForSamplesAfterFlush)(LONG cSamples, DWORD dwTimeoutMs) PURE;
  // The same for the samples after the last end of flush that carry a
  // time (GetTime succeeded): the first stamped one may come late.
  STDMETHOD(WaitForStampedSamplesAfterFlush)(LONG cSamples, DWORD dwTimeoutMs) PURE;
  // S_OK once the samples recorded since the last ClearRecords carry at
  // least that many bytes (their actual lengths); VFW_E_TIMEOUT otherwise.
  STDMETHOD(WaitForBytes)(LONGLONG cbBytes, DWORD dwTimeoutMs) PURE;
  STDMETHOD(WaitForEndOfStream)(DWORD dwTimeoutMs) PURE;
  // While on, Receive waits (holding nothing) until it is turned off, a
  // flush begins or the filter stops: back-pressure on the caller.
  STDMETHOD(SetBlockReceive)(BOOL bBlock) PURE;
  // S_OK once a Receive call is waiting in the block; VFW_E_TIMEOUT otherwise.
  STDMETHOD(WaitForBlockedReceive)(DWORD dwTimeoutMs) PURE;
  // Receive answers this instead of S_OK (S_OK restores normal operation);
  // such samples are not recorded.
  STDMETHOD(SetReceiveResult)(HRESULT hr) PURE;
  STDMETHOD(SetReleaseMode)(LONG lMode) PURE;
  STDMETHOD(ReleaseHeldSamples)() PURE;
  // Samples the sink still holds (held, or queued for its thread).
  STDMETHOD(GetHeldCount)(LONG* pcHeld) PURE;
  STDMETHOD(SetSampleCallback)(QOR_SINK_SAMPLE_CALLBACK pfn, void* pContext) PURE;
  // What Receive answers while the sink is stopped (VFW_E_WRONG_STATE unless
  // set): a decoder whose allocator was decommitted answers
  // VFW_E_NOT_COMMITTED, for example.
  STDMETHOD(SetStoppedReceiveResult)(HRESULT hr) PURE;
};

// Makes a new recording sink and answers like a class factory's
// CreateInstance: the requested interface (IBaseFilter, IQorSinkControl)
// with one reference. It cannot be aggregated.
HRESULT QorCreateSinkFilter(REFIID riid, void** ppv);
