// CFuzzOutputSink: an output pin's sink as the data-path fuzzer sees it. It
// records each delivery like the recording sink of the parser tests (so the
// run can be compared with a reference), and, as the splitter's output pin
// does, turns it into a zero-copy output sample from its own output
// allocator, stamped the same way, and gathers it: a full batch, or what is
// gathered when the step sends the pins' batches, goes to the downstream
// stand-in. The stream offset of each payload is derived from its pointer
// and the run being parsed.
#pragma once

#include <string>
#include <vector>

#include "fuzz/splitter_fuzz_common.h"
#include "fuzz/splitter_fuzz_holder.h"
#include "tests/support/recording_stream_sink.h"

class CSequentialAllocator;
class CSplitterOutputAllocator;

namespace qor_fuzz {

class CFuzzOutputSink : public qor_test::CRecordingStreamSink {
 public:
  // pRun and pHolder are borrowed from the data path and outlive the sink;
  // so does pInput, which the output allocator borrows as in the filter.
  CFuzzOutputSink(std::wstring name, CSequentialAllocator* pInput, const ParseRun* pRun,
                  const std::vector<BYTE>* pStream, CFuzzSampleHolder* pHolder);
  ~CFuzzOutputSink() override;

  HRESULT Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) override;

  // Hands the gathered samples downstream, oldest first.
  void SendGathered();
  // Whether a gathered sample holds an input buffer in [p, p + cb).
  bool GathersIn(const BYTE* p, LONG cb) const;
  size_t GatheredCount() const { return m_gathered.size(); }
  // Stream offset of each delivery, in order.
  const std::vector<LONGLONG>& Offsets() const { return m_offsets; }
  // Drops the reference on the output allocator; every sample must be back.
  void ReleaseAllocator();

 private:
  // A sample made but not sent yet.
  struct Gathered {
    IMediaSample* pSample;   // one reference, owned
    LONGLONG llOffset;       // stream offset of its first byte
    LONG cb;                 // its length
    REFERENCE_TIME rtTime;   // its start time, when bTimeValid
    BOOL bTimeValid;         // whether it carries a time
  };

  CSplitterOutputAllocator* m_pAlloc = nullptr;  // one reference, owned
  const ParseRun* m_pRun;                         // what ParseBuffer looks at now; borrowed
  const std::vector<BYTE>* m_pStream;             // the whole stream; borrowed
  CFuzzSampleHolder* m_pHolder;                   // downstream; borrowed
  std::vector<Gathered> m_gathered;               // made since the last send, oldest first
  std::vector<LONGLONG> m_offsets;                // stream offset of each delivery
};

}  // namespace qor_fuzz
