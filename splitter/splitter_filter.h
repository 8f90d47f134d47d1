// CSplitterFilter: the generic half of a pull-mode splitter. One input pin
// pulls a byte stream through IAsyncReader; one parser (made by the subclass)
// turns the bytes into payloads; any number of output pins, created by the
// parser through the filter's pin factory, deliver them. Nothing here knows
// the stream format.
//
// Locks, all recursive, and their order:
//   filter lock -> receive lock        (Pause, Stop)
//   filter lock -> pin-list lock       (AddOutputPin, RemoveOutputPins)
//   receive lock -> pin-list lock      (the streaming path walks the pins)
// The streaming path (Receive, EndOfStream, EndFlush) never takes the filter
// lock: Stop holds it while it joins the streaming thread. That is why the
// reset asks the pins for their connection types without the pins' lock.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "ifo/stream_info_table.h"
#include "parser/base_parser.h"
#include "parser/pin_factory.h"
#include "platform/base/base_filter.h"
#include "platform/base/crit_sec.h"
#include "platform/base/media_type.h"

class CSplitterInputPin;
class CSplitterOutputPin;
class CSequentialAllocator;

// Where a seek stands; shared between the seeking and the streaming thread.
enum SeekState : LONG {
  SEEK_IDLE = 0,             // no seek under way
  SEEK_SEARCHING = 1,        // the bisection runs; Receive refuses samples
  SEEK_RESTART_PENDING = 2,  // reading from 0 until the video header went out
};

class CSplitterFilter : public CBaseFilter {
 public:
  CSplitterFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr);
  ~CSplitterFilter() override;

  // CBaseFilter
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }

  // The input pin's notices, passed on to the output pins.
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT EndOfStream();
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
  // On the streaming thread after each accepted sample: S_OK with a
  // position when a pending restart may be taken now, else S_FALSE.
  HRESULT GetRestartPosition(LONGLONG* pllPosition);

  CSplitterInputPin* GetInputPin() const { return m_pInput; }
  // The input pin's allocator, or NULL while it has none.
  CSequentialAllocator* GetInputAllocator();
  CCritSec* GetFilterLock() { return &m_csFilter; }
  CCritSec* GetReceiveLock() { return &m_csReceive; }
  REFERENCE_TIME GetSeekBase() const { return m_rtSeekBase.load(std::memory_order_acquire); }
  REFERENCE_TIME GetDuration() const { return m_rtDuration.load(std::memory_order_acquire); }
  LONG GetSeekState() const { return m_seekState.load(std::memory_order_acquire); }

  // Pin management.
  [[nodiscard]] BOOL AddOutputPin(CSplitterOutputPin* pPin);
  void RemoveOutputPins();
  // Drops every pending input byte and refreshes the parser's delivery modes.
  void ResetStreaming();

 protected:
  // The parser's factory of output pins, embedded in the filter.
  class CFilterPinFactory : public CPinFactory {
   public:
    explicit CFilterPinFactory(CSplitterFilter* pFilter) : m_pFilter(pFilter) {}
    HRESULT CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) override;

   private:
    CSplitterFilter* const m_pFilter;  // the filter that owns this factory
  };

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

  std::atomic<LONGLONG> m_llPendingRestart{0};  // restart position (byte x 10^7) while SEEK_RESTART_PENDING
  std::atomic<REFERENCE_TIME> m_rtDuration{0};  // the parser's duration at connection
  StreamInfoTable m_streamInfo;                 // stream descriptions, filled by the subclass
  CCritSec m_csStreamInfo;                      // guards m_streamInfo against concurrent loads and reads
  std::atomic<LONG> m_lProgramChain{0};         // IFO program chain the next load describes
  std::atomic<LONG> m_seekState{SEEK_IDLE};     // SeekState
  std::atomic<REFERENCE_TIME> m_rtSeekBase{0};  // start of the last seek request
  CSplitterInputPin* m_pInput = nullptr;        // the input pin; owned, made by the subclass
  std::vector<CSplitterOutputPin*> m_outputs;   // output pins in creation order; the owner reference of each
  CCritSec m_csFilter;                          // state lock and every pin's lock
  CCritSec m_csReceive;                         // serializes the streaming path
  CCritSec m_csPinList;                         // guards m_pInput and m_outputs
  std::atomic<CBaseParser*> m_pParser{nullptr};  // the streaming path's view of m_spParser
  std::shared_ptr<CBaseParser> m_spParser;       // owned parser; accessed with atomic_load/store
  CFilterPinFactory m_pinFactory{this};          // handed to CreateParser
};
