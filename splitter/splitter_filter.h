// CSplitterFilter: the generic half of a pull-mode splitter. One input pin
// pulls a byte stream through IAsyncReader; one parser (made by the subclass)
// turns the bytes into payloads; any number of output pins, created by the
// parser through the filter's pin factory, deliver them. Nothing here knows
// the stream format: the subclass accepts input types, makes the parser, adds
// the streams it knows of before any data shows them, and names the pin that
// leads seeks.
//
// Locks, all recursive, and their order:
//   filter lock -> receive lock        (Pause, Stop)
//   filter lock -> pin-list lock       (AddOutputPin, RemoveOutputPins)
//   receive lock -> pin-list lock      (the streaming path walks the pins)
// The streaming path (Receive, EndOfStream, EndFlush) never takes the filter
// lock: Stop holds it while it joins the streaming thread. That is why the
// reset asks the pins for their connection types without the pins' lock.
// Stop joins the output pins' delivery threads without the pin-list lock,
// and the pin enumerator takes only that lock (ReferencePin): a downstream
// filter's Receive, on a delivery thread, may walk this filter's pins.
// A seek (Reposition) holds none of them while it searches; the pull
// reader's seek then takes them through the input pin's flush.
//
// One owner per rule: the seek's state is m_seek's; "report a failure and end
// the stream" is the input pin's ReportError; the data path of one sample is
// CSplitterDataPath's.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "parser/base_parser.h"
#include "parser/pin_factory.h"
#include "platform/base/base_filter.h"
#include "platform/base/crit_sec.h"
#include "platform/base/media_type.h"
#include "splitter/seek_state.h"
#include "splitter/splitter_data_path.h"

class CSplitterInputPin;
class CSplitterOutputPin;
class CSequentialAllocator;

class CSplitterFilter : public CBaseFilter, private CSplitterDataPath::CPinBatches {
 public:
  CSplitterFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr);
  ~CSplitterFilter() override;

  // CBaseFilter
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  // Under the pin-list lock alone, which guards the pins, so that a
  // downstream filter may enumerate them from its Receive while Stop, which
  // holds the filter lock, joins the delivery threads.
  CBasePin* ReferencePin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }

  // The input pin's notices, passed on to the output pins.
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT EndOfStream();
  // The reader has read a finished input to its end: the pending bytes are
  // parsed as the last ones (a packet the end of the file cuts goes out as
  // far as it goes), then the stream ends.
  virtual HRESULT EndOfInput();
  // The host says the recording is finished (see CShiftPullPin::
  // SetInputFinished). VFW_E_NOT_CONNECTED without a connected input.
  HRESULT SetInputFinished();
  // One input sample through the parser; anything but S_OK ends the run.
  virtual HRESULT Receive(IMediaSample* pSample);
  // S_OK accepts an input type; anything else refuses it.
  virtual HRESULT CheckInputType(const CMediaType* pmt) = 0;
  // Creates the parser, probes the input and sizes the input allocator.
  virtual HRESULT CompleteConnect(IPin* pPeer);
  // The subclass's parser for a new connection; NULL when out of memory.
  virtual CBaseParser* CreateParser(CPinFactory* pFactory, const CMediaType* pmt) = 0;
  // Destroys the parser and removes every output pin.
  virtual HRESULT BreakConnect();

  // IMediaFilter
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // Seeking, on the thread that calls IMediaSeeking::SetPositions: finds
  // the byte position for time rtStart and restarts the reader there.
  void Reposition(CSplitterOutputPin* pPin, REFERENCE_TIME rtStart, REFERENCE_TIME rtStop);

  // The last time stamp near the end of the data now, on the recording's
  // timeline, after the jumps the end of the data shows are mapped; and the
  // offset just past its packet and the input's length. FALSE when there is
  // no input or no stamp near its end. Reads at most a few windows and the
  // last 1 MiB, once per length of the input (a player asks often, the
  // answer changes only as the recording grows); takes the filter lock (the
  // input stays connected meanwhile).
  BOOL FindTimelineEnd(REFERENCE_TIME* prtLast, LONGLONG* pllAt, LONGLONG* pllLength);

  CSplitterInputPin* GetInputPin() const { return m_pInput.get(); }
  // The input pin's allocator, or NULL while it has none.
  CSequentialAllocator* GetInputAllocator();
  CCritSec* GetFilterLock() { return &m_csFilter; }
  CCritSec* GetReceiveLock() { return &m_csReceive; }
  REFERENCE_TIME GetSeekBase() const { return m_seek.SeekBase(); }
  REFERENCE_TIME GetDuration() const { return m_rtDuration.load(std::memory_order_acquire); }
  SeekState GetSeekState() const { return m_seek.State(); }
  // The latest seek, taken whole (for ITimeshiftInfo).
  SeekReport GetSeekReport() const { return m_seek.Report(); }
  // Whether a seek begun now that finds a place past byte 0 would first
  // read from byte 0 until the leading stream's header has gone out: the
  // filter has a leading pin and the parser has not delivered its header.
  bool SeekWaitsForHeader();
  // Whether the filter has begun to stop: failures that arrive from now on
  // are the stop's doing (downstream filters are stopped first), not errors.
  bool IsStopping() const { return m_bStopping.load(std::memory_order_acquire); }

  // Pin management.
  [[nodiscard]] BOOL AddOutputPin(CSplitterOutputPin* pPin);
  void RemoveOutputPins();
  // Drops every pending input byte and refreshes the parser's delivery modes.
  void ResetStreaming();
  // Whether every connected output pin's queue has delivered all it was
  // handed and is not delivering now (a pin without a queue counts as idle).
  bool OutputsIdle();

 protected:
  // Called once the probe has made the pins of what the start of the input
  // shows, before the input allocator is sized: the subclass adds streams
  // it knows of from elsewhere. Nothing by default.
  virtual void AddKnownStreams(CBaseParser* pParser);
  // The bytes at the start of the input the parser's probe looks at; a
  // connection to an input that holds less while it grows waits for them
  // (CProbeWait). 0 by default: no wait.
  virtual LONGLONG ProbeWindow() const;
  // Whether pPin carries the stream that leads seeking: the one a decoder
  // must start at a header of (video). With two streams connected only the
  // leading one's requests move the filter, and a restart made before its
  // header went out waits for it. None by default.
  virtual bool IsLeadingPin(const CSplitterOutputPin* pPin) const;

  // The input pin, made by the subclass's constructor and owned here.
  void SetInputPin(std::unique_ptr<CSplitterInputPin> pInput);

  // The parser's factory of output pins, embedded in the filter.
  class CFilterPinFactory : public CPinFactory {
   public:
    explicit CFilterPinFactory(CSplitterFilter* pFilter) : m_pFilter(pFilter) {}
    HRESULT CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) override;

   private:
    CSplitterFilter* const m_pFilter;  // the filter that owns this factory
  };

  // Waits (CProbeWait's rule) for a growing input to hold the probe window.
  void WaitForProbeWindow(IAsyncReader* pReader);
  // Lets the parser read on beyond its window as far as it asks
  // (ProbeExtension), waiting by the same rule for a growing input to
  // hold those bytes, until it has what it looked for. The probe's
  // verdict then (hrProbe, Probe's, when it reads on not at all or a read
  // fails).
  HRESULT ExtendProbe(CBaseParser* pParser, IAsyncReader* pReader, HRESULT hrProbe);

  // The parser of the current connection, for control calls from any
  // thread: the copy keeps it alive across a disconnection on another thread.
  std::shared_ptr<CBaseParser> ParserForControl() const;
  // The parser, borrowed; valid while the input stays connected.
  CBaseParser* Parser() const { return m_pParser.load(std::memory_order_acquire); }
  // The connected output pins, each with a reference the caller releases.
  std::vector<CSplitterOutputPin*> ConnectedOutputPins();
  // Passes a stream notice to every connected output pin, in list order;
  // the pins' results are not used.
  void Broadcast(HRESULT (CSplitterOutputPin::*pfnNotice)());

  // Every pin sends what it gathered from the buffer just parsed.
  HRESULT SendBatches() override;

  std::atomic<REFERENCE_TIME> m_rtDuration{0};  // the parser's duration at connection
  // FindTimelineEnd's last answer, for the input's length it was found at;
  // under the filter lock. -1: none (a new connection).
  struct TimelineEnd {
    LONGLONG llLength = -1;
    BOOL bFound = FALSE;
    REFERENCE_TIME rtLast = 0;
    LONGLONG llAt = 0;
  } m_timelineEnd;
  CSeekState m_seek;                            // where a seek stands; its one owner
  std::atomic<bool> m_bStopping{false};         // Stop has begun and not finished
  std::unique_ptr<CSplitterInputPin> m_pInput;  // the input pin; made by the subclass
  std::vector<CSplitterOutputPin*> m_outputs;   // output pins in creation order; the owner reference of each
  CCritSec m_csFilter;                          // state lock and every pin's lock
  CCritSec m_csReceive;                         // serializes the streaming path
  CCritSec m_csPinList;                         // guards m_pInput and m_outputs
  std::atomic<CBaseParser*> m_pParser{nullptr};  // the streaming path's view of m_spParser
  std::shared_ptr<CBaseParser> m_spParser;       // owned parser; accessed with atomic_load/store
  CFilterPinFactory m_pinFactory{this};          // handed to CreateParser
};
