// ITimeshiftInfo: what the filter is doing and what it has seen, for hosts
// that need to know rather than guess (a host that ends a run when a finished
// recording has been played to its end, a probe that lists what a recording
// holds). Read only: nothing here changes the filter.
//
// A separate interface from ITimeshiftControl, whose layout hosts rely on.
// Methods are only ever appended, never reordered.
#pragma once

#include <cstddef>

#include "com.h"
#include "timeshift/timeshift_guids.h"

// The pull reader as a host sees it. All offsets are bytes of the input.
struct TIMESHIFT_READER_STATUS {
  BOOL bRunning;         // a run is under way: the filter is paused or running and the reader reads or waits
  BOOL bWaiting;         // the run waits for the input to grow: what it may read now has been handed over
  LONGLONG llPosition;   // offset just past the last byte handed to the parser in this run
  LONGLONG llLength;     // the input's length as the reader last saw it
  LONGLONG llHanded;     // bytes handed to the parser since the input connected (grows across seeks)
  LONG cWaits;           // times a run has started to wait at the live edge since the input connected
};

// The reader's wait for an input buffer. Input buffers come back only when
// every output sample made from them has been released, so a downstream
// filter that keeps samples (a renderer's queue) can hold the reader back.
// Apart from TIMESHIFT_READER_STATUS, whose bWaiting means the live edge.
struct TIMESHIFT_BUFFER_WAIT {
  BOOL bWaiting;         // the reader waits now for a buffer that downstream (or the parser's tail) still holds
  LONG cWaits;           // such waits begun since the input connected
};

// Whether the program chain a load described could be read from its file.
enum TIMESHIFT_CHAIN_STATE {
  TIMESHIFT_CHAIN_READ = 0,                // read: the table lists what it lists
  TIMESHIFT_CHAIN_POINTER_PAST_END = 1,    // its search pointer lies past the end of the program-chain table
  TIMESHIFT_CHAIN_CUT_OFF = 2,             // its information runs past the end of that table
};

// What the last ITimeshiftControl::LoadStreamInfo found in its file. The
// control interface describes the first chain when the index it was given
// names none; this tells a host so.
struct TIMESHIFT_STREAM_INFO_STATUS {
  HRESULT hrLoad;         // S_OK: the file was read; S_FALSE: no load yet, or an empty path;
                          // E_FAIL: not readable as a VTS IFO (the table kept its contents)
  LONG cChains;           // program chains the file has (0 unless hrLoad is S_OK)
  LONG lRequested;        // the chain the load was asked for (SetProgramChain's index, from 0)
  BOOL bRequestedFound;   // lRequested names a chain of the file
  LONG lDescribed;        // the chain the table describes: lRequested, or 0 when that names none;
                          // -1 when no chain is described
  LONG lDescribedState;   // a TIMESHIFT_CHAIN_STATE for lDescribed (TIMESHIFT_CHAIN_READ when -1)
};

// One elementary stream, or one sub-stream of private stream 1, that the
// filter has met in the input, whether or not a pin carries it.
struct TIMESHIFT_STREAM {
  BYTE bStreamId;             // PES stream id (0xBD for private stream 1)
  BYTE bSubstreamId;          // private stream 1: the sub-stream id (its packets' first payload byte); else 0
  BYTE bHasSubstream;         // 1 when bSubstreamId counts; 0 also for private stream 1 taken whole (AC-3 without DVD header)
  BYTE bHasPts;               // 1 once a packet of it carried a time stamp
  LONG kind;                  // StreamKind (KIND_VIDEO, KIND_AC3, KIND_DTS...) the ids make it, or its pin's; 0 for none (padding, navigation...)
  LONG iPin;                  // index among the filter's output pins of the pin that carries it now; -1 for none
  LONG lReserved;             // 0
  LONGLONG cProbePackets;     // packets the probe met in the start of the input
  LONGLONG cPackets;          // packets the streaming path met since the input connected (again what a seek reads again)
  LONGLONG llFirstPts;        // its first time stamp met, 90 kHz (33 bits)
  LONGLONG llLastPts;         // its latest time stamp met, 90 kHz
};

// The time the input spans.
struct TIMESHIFT_TIME_SPAN {
  BOOL bHasFirst;             // the probe found a time stamp
  BOOL bHasLast;              // the search near the end of the data found one
  LONGLONG llFirstPts;        // the input's first time stamp, 90 kHz: stream time 0
  REFERENCE_TIME rtLast;      // the last time stamp found near the end, on the recording's timeline (100 ns;
                              // without clock jumps: since the first stamp)
  LONGLONG llLastAt;          // input offset just past the packet that carried it
  LONGLONG llLength;          // the input's length when searched
};

// One segment of the recording's timeline: a byte range over which its
// clocks run on. A jump of the clocks (a channel change, recordings joined)
// begins the next; segment k starts on the timeline where segment k-1 ends.
struct TIMESHIFT_SEGMENT {
  LONGLONG llStart;           // input offset of the pack that begins it (0 for the first)
  LONGLONG llEnd;             // input offset where the next begins; -1 for the last one known
  LONGLONG llFirstPts;        // the stamp its times count from, 90 kHz (the input's first for the first); -1: none yet
  LONGLONG llLastPts;         // its largest video (without video: audio) stamp met so far, 90 kHz; -1: none yet
  REFERENCE_TIME rtStart;     // its start on the timeline (0 for the first)
  REFERENCE_TIME rtEnd;       // its end on the timeline so far: a frame after llLastPts
};

// Where the latest seek by time (IMediaSeeking::SetPositions on an output
// pin) stands.
enum TIMESHIFT_SEEK_STATE {
  TIMESHIFT_SEEK_NONE = 0,                // no seek since the input connected
  TIMESHIFT_SEEK_SEARCHING = 1,           // the search for the time's byte position runs; the reader is stopped
  TIMESHIFT_SEEK_WAITING_FOR_HEADER = 2,  // the reader reads from byte 0 until the first video sequence header
                                          // has gone out, then jumps to llPosition
  TIMESHIFT_SEEK_LANDED = 3,              // the reader restarted (or jumped) at llPosition
  TIMESHIFT_SEEK_NO_PLACE = 4,            // the search met no time stamp to place the time by; the reader
                                          // restarted at llPosition all the same
};

// The latest seek: what it asked for and where the reader went on.
struct TIMESHIFT_SEEK_STATUS {
  LONG state;                 // a TIMESHIFT_SEEK_STATE
  LONG cSeeks;                // seeks begun since the input connected; the latest is the one reported. A request
                              // refused, or dropped (another seek under way, a pin that does not lead), is not counted
  BOOL bHasTime;              // rtPosition is known
  BOOL bNextWaits;            // a seek begun now that lands past byte 0 would wait for the first video sequence
                              // header (state 2): there is a video pin and no header has gone out yet
  REFERENCE_TIME rtTarget;    // the time asked for, on the recording's timeline; output times count from it
  LONGLONG llPosition;        // input offset where the reader restarted, or jumps once the header is out; -1 while
                              // searching and without a seek
  REFERENCE_TIME rtPosition;  // the time at llPosition on the timeline: the first time stamp the search met from
                              // there (0 at byte 0); 0 unless bHasTime
};

struct ITimeshiftInfo : public IUnknown {
  // The reader's state now; E_POINTER for a null pointer. Without a
  // connected input everything is 0 / FALSE.
  STDMETHOD(GetReaderStatus)(TIMESHIFT_READER_STATUS* pStatus) PURE;
  // What the last LoadStreamInfo found; E_POINTER for a null pointer.
  // Before any load: hrLoad S_FALSE, lDescribed -1, the rest 0 / FALSE.
  STDMETHOD(GetStreamInfoStatus)(TIMESHIFT_STREAM_INFO_STATUS* pStatus) PURE;
  // The streams met so far, in the order first met: up to cMax of them into
  // pStreams (which may be null when cMax is 0), and how many there are in
  // *pcStreams. S_FALSE when there were more than cMax; E_POINTER for a null
  // pointer that is needed. Without a connected input there are none.
  STDMETHOD(GetStreams)(LONG cMax, TIMESHIFT_STREAM* pStreams, LONG* pcStreams) PURE;
  // The first time stamp of the input and the last one near the end of its
  // data now, on the recording's timeline: a call searches the end again
  // (at most 1 MiB is read) whenever the input's length changed, so that a
  // growing recording's span grows; the jumps of the clocks the end of the
  // data shows are mapped first. E_POINTER for a null pointer;
  // without a connected input nothing is found.
  STDMETHOD(GetTimeSpan)(TIMESHIFT_TIME_SPAN* pSpan) PURE;
  // TRUE in *pbIdle when every connected output pin's queue has handed all
  // it was given to the pin downstream and is not delivering now. Taken
  // after GetReaderStatus found the reader waiting (everything read is
  // parsed and queued by then), it says that the downstream filters have
  // everything the recording held. E_POINTER for a null pointer.
  STDMETHOD(IsDeliveryIdle)(BOOL* pbIdle) PURE;
  // Whether the reader waits for an input buffer held downstream, and how
  // often it has. E_POINTER for a null pointer; without a connected input
  // everything is 0 / FALSE.
  STDMETHOD(GetBufferWait)(TIMESHIFT_BUFFER_WAIT* pWait) PURE;
  // The segments of the recording's timeline known so far, in file order:
  // what the reader has read and what seeks and GetTimeSpan found ahead of
  // it. Up to cMax into pSegments (which may be null when cMax is 0), how
  // many there are in *pcSegments; S_FALSE when there were more than cMax,
  // E_POINTER for a null pointer that is needed. Without a connected input
  // there are none; a recording without clock jumps has one.
  STDMETHOD(GetSegments)(LONG cMax, TIMESHIFT_SEGMENT* pSegments, LONG* pcSegments) PURE;
  // Where the latest seek stands (searching, waiting for the first video
  // sequence header, landed, no place to start from) and whether the next
  // one would wait for that header. E_POINTER for a null pointer; without a
  // connected input: TIMESHIFT_SEEK_NONE, bNextWaits FALSE. A new
  // connection forgets the last one's seeks.
  STDMETHOD(GetSeekStatus)(TIMESHIFT_SEEK_STATUS* pStatus) PURE;
};

// The structures cross module boundaries: their layout is the same in the
// 32-bit Windows and the 64-bit Linux builds.
static_assert(sizeof(TIMESHIFT_STREAM) == 48, "TIMESHIFT_STREAM is 48 bytes");
static_assert(offsetof(TIMESHIFT_STREAM, kind) == 4, "kind at 4");
static_assert(offsetof(TIMESHIFT_STREAM, cProbePackets) == 16, "cProbePackets at 16");
static_assert(offsetof(TIMESHIFT_STREAM, llLastPts) == 40, "llLastPts at 40");
static_assert(sizeof(TIMESHIFT_BUFFER_WAIT) == 8, "TIMESHIFT_BUFFER_WAIT is 8 bytes");
static_assert(sizeof(TIMESHIFT_SEGMENT) == 48, "TIMESHIFT_SEGMENT is 48 bytes");
static_assert(offsetof(TIMESHIFT_SEGMENT, rtStart) == 32, "rtStart at 32");
static_assert(sizeof(TIMESHIFT_SEEK_STATUS) == 40, "TIMESHIFT_SEEK_STATUS is 40 bytes");
static_assert(offsetof(TIMESHIFT_SEEK_STATUS, rtTarget) == 16, "rtTarget at 16");
static_assert(offsetof(TIMESHIFT_SEEK_STATUS, rtPosition) == 32, "rtPosition at 32");
static_assert(sizeof(TIMESHIFT_TIME_SPAN) == 40, "TIMESHIFT_TIME_SPAN is 40 bytes");
static_assert(offsetof(TIMESHIFT_TIME_SPAN, llFirstPts) == 8, "llFirstPts at 8");
static_assert(offsetof(TIMESHIFT_TIME_SPAN, llLength) == 32, "llLength at 32");
