// CHostGraph: the graph a host builds around the filter, through COM
// interfaces only: the module's growing-file source -> the filter (both made
// by the loaded module's class factory) -> one sink filter per output pin
// the host wants. The sinks are made by the caller (the graph knows them
// only as filters with an "Input" pin), so that the graph builds without
// the writers behind them. Owns every object in it; the module must
// outlive it.
#pragma once

#include <string>
#include <vector>

#include "filter_interfaces.h"
#include "host/graph/recording_file.h"
#include "host/graph/timeshift_module.h"
#include "platform/base/com_ref.h"
#include "platform/base/media_type.h"
#include "platform/system/system_objects.h"
#include "source/file_source_info.h"
#include "timeshift/timeshift_control.h"
#include "timeshift/timeshift_info.h"
#include "timeshift/timeshift_recording.h"

// One output pin of the filter, as the host sees it.
struct HostOutputPin {
  int index = 0;                 // position among the filter's output pins
  std::string name;              // the pin's name
  CComRef<IPin> pin;             // the pin itself
  std::vector<CMediaType> types; // the types it offers, first preference first
};

class CHostGraph {
 public:
  explicit CHostGraph(const CTimeshiftModule& module) : m_module(module) {}
  ~CHostGraph();
  CHostGraph(const CHostGraph&) = delete;
  CHostGraph& operator=(const CHostGraph&) = delete;

  // Makes the graph, the source and the filter, and adds both.
  HRESULT Create();
  // Opens the file in the source and connects the source to the filter,
  // which probes the file and makes its output pins.
  HRESULT ConnectInput(const std::string& path);
  // The filter's output pins now, in pin order.
  std::vector<HostOutputPin> Outputs() const;
  // Adds pSink (a filter with an input pin named "Input", ready to accept
  // mt) to the graph and connects the output pin to it with that type.
  // Once added, the sink is the graph's too: a pointer to it stays valid
  // as long as the graph.
  HRESULT ConnectSink(const HostOutputPin& output, const CMediaType& mt, IBaseFilter* pSink);

  HRESULT Pause() { return m_control->Pause(); }
  HRESULT Run() { return m_control->Run(); }
  HRESULT Stop() { return m_control->Stop(); }
  // Seeks by time through the pin's IMediaSeeking; returns once the filter
  // restarted its reader.
  HRESULT Seek(IPin* pPin, REFERENCE_TIME rtStart);

  // Tells the filter the recording is finished (ITimeshiftRecording): it
  // delivers the last packet as far as the file holds it and ends its
  // streams once it has read the file to its end. False when the filter
  // cannot be told (a module without the interface, no input).
  bool SetRecordingFinished();

  // The filter's reader as ITimeshiftInfo reports it.
  TIMESHIFT_READER_STATUS ReaderStatus() const;
  // The streams the filter has met so far, in the order first met.
  std::vector<TIMESHIFT_STREAM> MetStreams() const;
  // Whether the filter's output queues have delivered all they were handed
  // (ITimeshiftInfo::IsDeliveryIdle); false when it cannot tell.
  bool DeliveryIdle(bool* pbKnown) const;
  // Where the filter's latest seek stands (ITimeshiftInfo::GetSeekStatus);
  // TIMESHIFT_SEEK_NONE when it cannot tell.
  TIMESHIFT_SEEK_STATUS SeekStatus() const;
  // Which file the source reads (after ConnectInput); false if it cannot say.
  bool SourceFile(FileIdentity* pIdentity) const;
  QOR_FILE_SOURCE_COUNTERS Counters() const;
  void ResetCounters();
  // The first EC_ERRORABORT among the first cEvents events the graph
  // heard of (all of them for -1), with its HRESULT.
  bool FindErrorAbort(HRESULT* phr, LONG cEvents = -1) const;
  LONG EventCount() const;

  IBaseFilter* Filter() const { return m_filter.Get(); }
  ITimeshiftControl* Control() const { return m_timeshift.Get(); }
  // The filter's information interface; every module of ours has it, and
  // Create fails without it (the host cannot tell when a run is over).
  ITimeshiftInfo* Info() const { return m_info.Get(); }

 private:
  const CTimeshiftModule& m_module;             // makes the filter; outlives the graph
  CComRef<IFilterGraph> m_graph;                // the graph
  CComRef<IQorGraphControl> m_control;          // its state changes and event log
  CComRef<IBaseFilter> m_source;                // the growing-file source from the module
  CComRef<IQorFileSourceInfo> m_sourceInfo;     // the source's read counters
  CComRef<IBaseFilter> m_filter;                // the filter from the module
  CComRef<ITimeshiftControl> m_timeshift;       // the filter's control interface
  CComRef<ITimeshiftInfo> m_info;               // what the filter is doing and what it found
  CComRef<ITimeshiftRecording> m_recording;     // what the host tells it of the recording; empty if it has none
  std::vector<CComRef<IBaseFilter>> m_sinks;    // one per connected output
};

// The wide name of a pin, narrowed (pin names are ASCII).
std::string PinName(IPin* pPin);
// Narrow and wide forms of ASCII text.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
