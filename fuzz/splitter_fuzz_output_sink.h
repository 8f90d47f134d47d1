// CFuzzOutputSink: an output pin's sink as the data-path fuzzer sees it. It
// records each delivery by its stream offset, length, time and discontinuity
// (so the run can be compared with a reference without copying bytes), and
// turns it into an output sample through the output pin's own step, a
// CSampleGatherer over its own output allocator: what the gatherer hands on,
// a full batch or what is gathered when the data-path step sends the pins'
// batches, goes to the downstream stand-in. The stream offset of each
// payload is derived from its pointer and the run being parsed.
#pragma once

#include <string>
#include <vector>

#include "fuzz/splitter_fuzz_common.h"
#include "fuzz/splitter_fuzz_holder.h"
#include "splitter/sample_gatherer.h"
#include "tests/support/recording_stream_sink.h"

class CSequentialAllocator;
class CSplitterOutputAllocator;

namespace qor_fuzz {

class CFuzzOutputSink : public qor_test::CRecordingStreamSink, private CSampleGatherer::CBatchReceiver {
 public:
  // pRun and pHolder are borrowed from the data path and outlive the sink;
  // so does pInput, which the output allocator borrows as in the filter.
  CFuzzOutputSink(std::wstring name, CSequentialAllocator* pInput, const ParseRun* pRun,
                  const std::vector<BYTE>* pStream, CFuzzSampleHolder* pHolder);
  ~CFuzzOutputSink() override;

  HRESULT Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) override;
  void MarkDiscontinuity() override;

  // Hands the gathered samples downstream, oldest first.
  void SendGathered() { (void)m_gatherer.Send(); }
  // Whether a gathered sample holds an input buffer in [p, p + cb).
  bool GathersIn(const BYTE* p, LONG cb) const;
  size_t GatheredCount() const { return size_t(m_gatherer.Count()); }
  // Every delivery, in order.
  const std::vector<Delivery>& Deliveries() const { return m_deliveries; }
  // Drops the reference on the output allocator; every sample must be back.
  void ReleaseAllocator();

 private:
  // The gatherer's batch: each sample goes downstream with what it must show.
  HRESULT ReceiveBatch(IMediaSample** ppSamples, LONG cSamples) override;

  CSplitterOutputAllocator* m_pAlloc = nullptr;  // one reference, owned
  const ParseRun* m_pRun;                         // what ParseBuffer looks at now; borrowed
  const std::vector<BYTE>* m_pStream;             // the whole stream; borrowed
  CFuzzSampleHolder* m_pHolder;                   // downstream; borrowed
  std::vector<Delivery> m_deliveries;             // every delivery, in order
  size_t m_cSent = 0;                             // deliveries whose samples went downstream
  bool m_bNextDiscontinuity = false;              // the parser marked the next delivery
  bool m_bGathering = false;                      // inside the gatherer's Gather
  CSampleGatherer m_gatherer{this};               // the pin's stamping and batching
};

}  // namespace qor_fuzz
