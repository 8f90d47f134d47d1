/*
 * Builds the filter for the test graph and computes the reference output the graph is checked
 * against. SplitDirectly drives the parser with no graph: it probes the bytes, gives every created
 * pin a connection type, feeds the file in steps, then flattens each recording sink into parallel
 * lists of names, payloads and times.
 */
#include "tests/timeshift/timeshift_graph_support.h"

#include <algorithm>
#include <climits>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/recording_pin_factory.h"
#include "tests/support/test_byte_source.h"

namespace qor_test {

std::string DataPath(const std::string& relative) { return std::string(QOR_DATA_DIR) + "/" + relative; }

CComRef<CTimeshiftFilter> TimeshiftGraph::NewFilter() {
  HRESULT hr = S_OK;
  CUnknown* pFilter = CTimeshiftFilter::CreateInstance(nullptr, &hr);
  return CComRef<CTimeshiftFilter>::Share(static_cast<CTimeshiftFilter*>(pFilter));
}

DirectSplit SplitDirectly(const Bytes& file) {
  DirectSplit split;
  CRecordingPinFactory factory;
  CMpegPsParser parser(&factory);
  CTestByteSource source(file);
  // A file that fails the probe gives an empty split, not an error.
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
    // Only consumed bytes are passed over; the rest is offered again with the next step. If 65000
    // of the first 65536 are taken, the next call covers 65000 to 131072.
    offset += static_cast<size_t>(consumed);
  }
  for (size_t i = 0; i < factory.PinCount(); ++i) {
    CRecordingStreamSink* pin = factory.Pin(i);
    split.names.push_back(pin->Name());
    Bytes all;
    std::vector<REFERENCE_TIME> times;
    for (const auto& s : pin->Samples()) {
      Append(&all, s.bytes);
      // The marker keeps one entry per sample, and leaves 0 usable as a real time.
      times.push_back(s.timeValid ? s.time : INT64_MIN);
    }
    split.bytes.push_back(std::move(all));
    split.times.push_back(std::move(times));
  }
  return split;
}

}  // namespace qor_test
