#include "tests/timeshift/timeshift_graph_support.h"

#include <algorithm>
#include <climits>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/recording_pin_factory.h"
#include "tests/support/test_byte_source.h"

namespace qor_test {

std::string DataPath(const std::string& relative) { return std::string(QOR_DATA_DIR) + "/" + relative; }

TimeshiftGraph::TimeshiftGraph() {
  QorCreateFilterGraph(IID_IFilterGraph, reinterpret_cast<void**>(&m_graph));
  m_graph->QueryInterface(IID_IQorGraphControl, reinterpret_cast<void**>(&m_control));
  QorCreateFileSource(IID_IBaseFilter, reinterpret_cast<void**>(&m_source));
  m_source->QueryInterface(IID_IQorFileSourceInfo, reinterpret_cast<void**>(&m_sourceInfo));
  HRESULT hr = S_OK;
  CUnknown* pUnk = CTimeshiftFilter::CreateInstance(nullptr, &hr);
  m_filter = static_cast<CTimeshiftFilter*>(pUnk);
  m_filter->NonDelegatingAddRef();
  m_graph->AddFilter(m_source, L"Source");
  m_graph->AddFilter(m_filter, L"TimeShift");
}

TimeshiftGraph::~TimeshiftGraph() {
  m_control->Stop();
  for (IBaseFilter* sink : m_sinkFilters) {
    if (sink) m_graph->RemoveFilter(sink);
  }
  m_graph->RemoveFilter(m_filter);
  m_graph->RemoveFilter(m_source);
  for (IQorSinkControl* sink : m_sinks) SafeRelease(sink);
  for (IBaseFilter* sink : m_sinkFilters) SafeRelease(sink);
  SafeRelease(m_sourceInfo);
  SafeRelease(m_source);
  m_filter->Release();
  SafeRelease(m_control);
  SafeRelease(m_graph);
}

HRESULT TimeshiftGraph::ConnectInput(const std::wstring& path, const AM_MEDIA_TYPE* pmt) {
  IFileSourceFilter* load = nullptr;
  HRESULT hr = m_source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
  if (FAILED(hr)) return hr;
  hr = load->Load(path.c_str(), pmt);
  load->Release();
  if (FAILED(hr)) return hr;
  return ReconnectInput();
}

HRESULT TimeshiftGraph::ReconnectInput(const AM_MEDIA_TYPE* pmt) {
  IPin* output = nullptr;
  HRESULT hr = m_source->FindPin(L"Output", &output);
  if (FAILED(hr)) return hr;
  hr = m_graph->ConnectDirect(output, m_filter->GetInputPin(), pmt);
  output->Release();
  return hr;
}

HRESULT TimeshiftGraph::ConnectOutput(int iOutput, LONG releaseMode) {
  if (static_cast<int>(m_sinks.size()) <= iOutput) {
    m_sinks.resize(static_cast<size_t>(iOutput) + 1, nullptr);
    m_sinkFilters.resize(static_cast<size_t>(iOutput) + 1, nullptr);
  }
  // A sink left from an earlier connection of this output goes first.
  if (m_sinkFilters[static_cast<size_t>(iOutput)]) {
    m_graph->RemoveFilter(m_sinkFilters[static_cast<size_t>(iOutput)]);
    SafeRelease(m_sinks[static_cast<size_t>(iOutput)]);
    SafeRelease(m_sinkFilters[static_cast<size_t>(iOutput)]);
  }
  IBaseFilter* sinkFilter = nullptr;
  HRESULT hr = QorCreateSinkFilter(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter));
  if (FAILED(hr)) return hr;
  IQorSinkControl* sink = nullptr;
  sinkFilter->QueryInterface(IID_IQorSinkControl, reinterpret_cast<void**>(&sink));
  sink->SetReleaseMode(releaseMode);
  std::wstring name = L"Sink " + std::to_wstring(iOutput);
  m_graph->AddFilter(sinkFilter, name.c_str());
  m_sinkFilters[static_cast<size_t>(iOutput)] = sinkFilter;
  m_sinks[static_cast<size_t>(iOutput)] = sink;
  IPin* input = nullptr;
  hr = sinkFilter->FindPin(L"Input", &input);
  if (FAILED(hr)) return hr;
  hr = m_graph->ConnectDirect(Output(iOutput), input, nullptr);
  input->Release();
  return hr;
}

HRESULT TimeshiftGraph::ConnectOutputs(LONG releaseMode) {
  for (int i = 0; i < OutputCount(); ++i) {
    HRESULT hr = ConnectOutput(i, releaseMode);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT TimeshiftGraph::DisconnectInput() {
  IPin* input = m_filter->GetInputPin();
  IPin* peer = nullptr;
  if (SUCCEEDED(input->ConnectedTo(&peer))) {
    peer->Disconnect();
    peer->Release();
  }
  return input->Disconnect();
}

std::wstring TimeshiftGraph::OutputName(int iOutput) const {
  PIN_INFO info{};
  IPin* pin = Output(iOutput);
  if (pin == nullptr || FAILED(pin->QueryPinInfo(&info))) return L"";
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

int TimeshiftGraph::OutputIndex(const std::wstring& name) const {
  for (int i = 0; i < OutputCount(); ++i) {
    if (OutputName(i) == name) return i;
  }
  return -1;
}

IQorSinkControl* TimeshiftGraph::Sink(int iOutput) const {
  if (iOutput < 0 || static_cast<size_t>(iOutput) >= m_sinks.size()) return nullptr;
  return m_sinks[static_cast<size_t>(iOutput)];
}

bool TimeshiftGraph::WaitForSamples(int iOutput, LONG n, DWORD timeoutMs) const {
  IQorSinkControl* sink = Sink(iOutput);
  return sink && sink->WaitForSamples(n, timeoutMs) == S_OK;
}

PinCapture TimeshiftGraph::Capture(int iOutput) const {
  PinCapture capture;
  capture.name = OutputName(iOutput);
  IQorSinkControl* sink = Sink(iOutput);
  if (sink == nullptr) return capture;
  LONG count = 0;
  sink->GetRecordCount(&count);
  for (LONG i = 0; i < count; ++i) {
    QOR_SINK_RECORD r{};
    if (FAILED(sink->GetRecord(i, &r))) break;
    capture.records.push_back(r);
    switch (r.kind) {
      case QOR_SINK_SAMPLE: {
        Bytes b(r.pbData, r.pbData + r.lActualLength);
        Append(&capture.bytes, b);
        capture.samples.push_back(std::move(b));
        capture.starts.push_back(SUCCEEDED(r.hrTime) ? r.rtStart : INT64_MIN);
        break;
      }
      case QOR_SINK_END_OF_STREAM:
        ++capture.endOfStreams;
        break;
      case QOR_SINK_BEGIN_FLUSH:
        ++capture.beginFlushes;
        break;
      default:
        break;
    }
  }
  return capture;
}

IMediaSeeking* TimeshiftGraph::Seeking(int iOutput) const {
  IMediaSeeking* seeking = nullptr;
  IPin* pin = Output(iOutput);
  if (pin) pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  return seeking;
}

DirectSplit SplitDirectly(const Bytes& file) {
  DirectSplit split;
  CRecordingPinFactory factory;
  CMpegPsParser parser(&factory);
  CTestByteSource source(file);
  if (FAILED(parser.Probe(&source))) return split;
  for (size_t i = 0; i < factory.PinCount(); ++i) {
    CRecordingStreamSink* pin = factory.Pin(i);
    pin->SetConnectionMajorType(pin->MediaTypes()[0].majortype);
  }
  parser.UpdateDeliveryModes();
  // The filter reads whole buffers and the rest of a finished file after
  // them; the parser's result does not depend on where the reads end.
  const size_t cbBuffer = CMpegPsParser::kInputBufferSize;
  size_t offset = 0;
  for (size_t available = 0; available < file.size();) {
    available = std::min(available + cbBuffer, file.size());
    LONG consumed = 0;
    parser.ParseBuffer(file.data() + offset, LONG(available - offset), &consumed);
    offset += static_cast<size_t>(consumed);
  }
  for (size_t i = 0; i < factory.PinCount(); ++i) {
    CRecordingStreamSink* pin = factory.Pin(i);
    split.names.push_back(pin->Name());
    Bytes all;
    std::vector<REFERENCE_TIME> times;
    for (const auto& s : pin->Samples()) {
      Append(&all, s.bytes);
      times.push_back(s.timeValid ? s.time : INT64_MIN);
    }
    split.bytes.push_back(std::move(all));
    split.times.push_back(std::move(times));
  }
  return split;
}

}  // namespace qor_test
