// The filter-graph interfaces: filters, pins, enumerators, the graph and its
// event sink, quality control and registration through the filter.
#pragma once

#include "am_media_type.h"
#include "com.h"

// Declared ahead because the structures and interfaces below point to each other, as PIN_INFO does
// to IBaseFilter.
struct IBaseFilter;
struct IEnumFilters;
struct IEnumMediaTypes;
struct IEnumPins;
struct IFilterGraph;
struct IPin;
struct IReferenceClock;

// Handles of an event and a semaphore as a reference clock takes them: the
// SDK declares both as DWORD_PTR, not HANDLE.
typedef DWORD_PTR HEVENT;
typedef DWORD_PTR HSEMAPHORE;

// Paused lies between the other two: a filter going from stopped to running, or back, passes
// through it.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Both limits count WCHARs and include the terminator, so a name has at most 127 characters.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

struct PIN_INFO {
  // QueryPinInfo adds a reference to this filter; the caller releases it, and must allow for NULL.
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  // Also returned with a reference the caller releases; NULL while the filter is in no graph.
  IFilterGraph* pGraph;
};

enum QualityMessageType { Famine = 0, Flood = 1 };

struct Quality {
  QualityMessageType Type;
  // In thousandths of the current rate: 1000 keeps it, 800 asks for 80 percent of the data.
  LONG Proportion;
  // In 100 ns units, so 400000 is 40 ms late; negative when the sample came early.
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

// In this and the other interfaces the order of the methods fixes their vtable slots, so
// reordering or inserting one breaks callers already compiled.
struct IReferenceClock : public IUnknown {
  STDMETHOD(GetTime)(REFERENCE_TIME* pTime) PURE;
  // One-shot: the event is signalled when the clock reaches baseTime + streamTime.
  STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                        DWORD_PTR* pdwAdviseCookie) PURE;
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                            DWORD_PTR* pdwAdviseCookie) PURE;
  STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) PURE;
};

struct IMediaFilter : public IPersist {
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  // tStart is the clock time at which stream time is zero: a sample stamped 5000000 is due at
  // tStart + 5000000.
  STDMETHOD(Run)(REFERENCE_TIME tStart) PURE;
  STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) PURE;
  STDMETHOD(SetSyncSource)(IReferenceClock* pClock) PURE;
  STDMETHOD(GetSyncSource)(IReferenceClock** pClock) PURE;
};

struct IBaseFilter : public IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** ppEnum) PURE;
  STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) PURE;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) PURE;
  // A NULL pGraph tells the filter it is leaving. The filter keeps the graph pointer without a
  // reference, since the graph holds the filter and a cycle would keep both alive.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) PURE;
  STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) PURE;
};

struct IPin : public IUnknown {
  // Called on the pin that starts the connection, which then calls ReceiveConnection on the other;
  // pmt may be NULL or partly specified.
  STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(Disconnect)() PURE;
  STDMETHOD(ConnectedTo)(IPin** pPin) PURE;
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) PURE;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) PURE;
  // The string is task memory that the caller frees; FindPin turns it back into the pin.
  STDMETHOD(QueryId)(LPWSTR* Id) PURE;
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) PURE;
  STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) PURE;
  // Must stay in order with the samples, whereas BeginFlush overtakes them to free a blocked
  // streaming thread.
  STDMETHOD(EndOfStream)() PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;
  STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) PURE;
};

struct IEnumPins : public IUnknown {
  // S_OK means all cPins were delivered and S_FALSE fewer; each pin carries a reference for the
  // caller to release.
  STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cPins) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumPins** ppEnum) PURE;
};

struct IEnumMediaTypes : public IUnknown {
  // Each type is a task memory block of its own: the caller frees its format block, then the
  // structure.
  STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cMediaTypes) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) PURE;
};

struct IEnumFilters : public IUnknown {
  STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cFilters) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFilters** ppEnum) PURE;
};

struct IFilterGraph : public IUnknown {
  STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) PURE;
  STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) PURE;
  STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) PURE;
  STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) PURE;
  STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(Reconnect)(IPin* ppin) PURE;
  STDMETHOD(Disconnect)(IPin* ppin) PURE;
  STDMETHOD(SetDefaultSyncSource)() PURE;
};

struct IMediaEventSink : public IUnknown {
  STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;
};

struct IQualityControl : public IUnknown {
  STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) PURE;
  STDMETHOD(SetSink)(IQualityControl* piqc) PURE;
};

struct IAMovieSetup : public IUnknown {
  STDMETHOD(Register)() PURE;
  STDMETHOD(Unregister)() PURE;
};
