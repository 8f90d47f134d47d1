#include "module_graph.h"

#include "source/source_guids.h"
#include "timeshift/timeshift_guids.h"

namespace module_test {

namespace {

std::wstring PinName(IPin* pin) {
  PIN_INFO info = {};
  if (FAILED(pin->QueryPinInfo(&info))) return L"";
  SafeRelease(info.pFilter);
  return info.achName;
}

}  // namespace

CModuleGraph::CModuleGraph() {
  m_hrCreated = QorCreateFilterGraph(IID_IFilterGraph, reinterpret_cast<void**>(&m_graph));
  if (SUCCEEDED(m_hrCreated)) {
    m_hrCreated = m_graph->QueryInterface(IID_IQorGraphControl, reinterpret_cast<void**>(&m_control));
  }
  if (SUCCEEDED(m_hrCreated)) {
    m_hrCreated = CoCreateInstance(CLSID_QorGrowingFileSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&m_source));
  }
  if (SUCCEEDED(m_hrCreated)) {
    m_hrCreated = CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&m_filter));
  }
  if (SUCCEEDED(m_hrCreated)) {
    m_hrCreated = m_filter->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&m_timeshift));
  }
  if (SUCCEEDED(m_hrCreated)) m_hrCreated = m_graph->AddFilter(m_source, L"Source");
  if (SUCCEEDED(m_hrCreated)) m_hrCreated = m_graph->AddFilter(m_filter, L"TimeShift");
}

CModuleGraph::~CModuleGraph() {
  if (m_control) m_control->Stop();
  if (m_graph) {
    for (IBaseFilter* sink : m_sinks) m_graph->RemoveFilter(sink);
    if (m_filter) m_graph->RemoveFilter(m_filter);
    if (m_source) m_graph->RemoveFilter(m_source);
  }
  for (IBaseFilter*& sink : m_sinks) SafeRelease(sink);
  SafeRelease(m_timeshift);
  SafeRelease(m_filter);
  SafeRelease(m_source);
  SafeRelease(m_control);
  SafeRelease(m_graph);
}

HRESULT CModuleGraph::ConnectInput(const std::string& path) {
  IFileSourceFilter* load = nullptr;
  HRESULT hr = m_source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
  if (FAILED(hr)) return hr;
  const std::wstring wide(path.begin(), path.end());
  hr = load->Load(wide.c_str(), nullptr);
  load->Release();
  if (FAILED(hr)) return hr;
  IPin* output = nullptr;
  IPin* input = nullptr;
  hr = m_source->FindPin(L"Output", &output);
  if (SUCCEEDED(hr)) hr = m_filter->FindPin(L"Input", &input);
  if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(output, input, nullptr);
  SafeRelease(output);
  SafeRelease(input);
  return hr;
}

std::vector<IPin*> CModuleGraph::Outputs() const {
  std::vector<IPin*> outputs;
  IEnumPins* pins = nullptr;
  if (FAILED(m_filter->EnumPins(&pins))) return outputs;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir = PINDIR_INPUT;
    pin->QueryDirection(&dir);
    if (dir == PINDIR_OUTPUT) {
      outputs.push_back(pin);
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return outputs;
}

HRESULT CModuleGraph::ConnectOutputs() {
  HRESULT hr = S_OK;
  std::vector<IPin*> outputs = Outputs();
  for (IPin* output : outputs) {
    if (FAILED(hr)) break;
    IBaseFilter* sink = nullptr;
    hr = QorCreateSinkFilter(IID_IBaseFilter, reinterpret_cast<void**>(&sink));
    if (FAILED(hr)) break;
    m_sinks.push_back(sink);
    m_sinkPins.push_back(PinName(output));
    const std::wstring name = L"Sink " + std::to_wstring(m_sinks.size());
    hr = m_graph->AddFilter(sink, name.c_str());
    IPin* input = nullptr;
    if (SUCCEEDED(hr)) hr = sink->FindPin(L"Input", &input);
    if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(output, input, nullptr);
    SafeRelease(input);
  }
  for (IPin*& output : outputs) SafeRelease(output);
  return hr;
}

std::vector<std::wstring> CModuleGraph::OutputNames() const {
  std::vector<std::wstring> names;
  for (IPin* output : Outputs()) {
    names.push_back(PinName(output));
    output->Release();
  }
  return names;
}

bool CModuleGraph::WaitForSamples(const std::wstring& name, LONG n) const {
  for (size_t i = 0; i < m_sinks.size(); ++i) {
    if (m_sinkPins[i] != name) continue;
    IQorSinkControl* sink = nullptr;
    if (FAILED(m_sinks[i]->QueryInterface(IID_IQorSinkControl, reinterpret_cast<void**>(&sink)))) return false;
    // Generous: a loaded machine under a sanitizer is slow, and the wait
    // ends as soon as the samples are there.
    const bool arrived = sink->WaitForSamples(n, 60000) == S_OK;
    sink->Release();
    return arrived;
  }
  return false;
}

}  // namespace module_test
