// CFuzzDataPath: the splitter's data path on one thread, as the filter runs
// it: the parser probes the stream through a byte source and makes its pins,
// the input allocator is set up from the parser's requirements, and each full
// input buffer goes the way of the pull reader and Receive (GetBuffer, fill,
// AddSample, GetPending, ParseBuffer, Consume, the reader's release), while
// the pins' samples are kept and let go as the knobs say.
//
// Nothing else runs, so a GetBuffer that would wait would wait for ever.
// Before every call that takes a buffer (the next GetBuffer, and the wrap
// inside Consume) the buffers it needs are made free by letting go of the
// kept samples that hold them; a needed buffer that is out with no kept
// sample holding it stops the run as a leak instead of hanging it. After
// every step each buffer must be out exactly when the pending run or a kept
// sample covers it.
#pragma once

#include <memory>
#include <vector>

#include "fuzz/splitter_fuzz_common.h"
#include "fuzz/splitter_fuzz_holder.h"
#include "fuzz/splitter_fuzz_input_allocator.h"
#include "fuzz/splitter_fuzz_pin_factory.h"
#include "parser/base_parser.h"

namespace qor_fuzz {

// What a run went through, for a trace of what the seeds reach.
struct DataPathStats {
  uint32_t cBuffers = 0;       // full buffers received
  uint32_t cWraps = 0;         // wraps that moved a tail
  LONG cbLongestTail = 0;      // longest tail a wrap moved
  uint32_t cForced = 0;        // kept samples let go because a buffer was needed
  size_t cMostKept = 0;        // most samples kept at once
};

class CFuzzDataPath {
 public:
  // stream is borrowed and outlives the path.
  CFuzzDataPath(const SplitterKnobs& knobs, const std::vector<BYTE>& stream);
  ~CFuzzDataPath();
  CFuzzDataPath(const CFuzzDataPath&) = delete;
  CFuzzDataPath& operator=(const CFuzzDataPath&) = delete;

  // Probes, connects every pin (whole packets or payloads, by the knobs)
  // and commits the input allocator. False when the probe refuses the
  // stream (then nothing streams).
  bool Connect();
  // Feeds every full buffer of the stream, or stops where Consume reports
  // a tail that cannot move.
  void Stream();
  // The end of streaming: the pending bytes are dropped, every kept sample
  // goes, every input buffer must be back, and the allocators are released.
  void Finish();

  // What each ParseBuffer call consumed, in order.
  const std::vector<LONG>& Consumed() const { return m_consumed; }
  // Whether streaming stopped at an immovable tail.
  bool StoppedAtTail() const { return m_bStoppedAtTail; }
  const CFuzzPinFactory& Pins() const { return *m_pins; }
  const DataPathStats& Stats() const { return m_stats; }

 private:
  // One full buffer through the reader and Receive; false to stop.
  bool ReceiveOne();
  // Makes input buffer n free, letting go of kept samples that hold it.
  void MakeFree(LONG n, const char* what);
  // Every buffer is out exactly when the pending run or a kept sample covers it.
  void CheckAccounts();
  IMediaSample* Buffer(LONG n) const { return m_pAlloc->SampleAt(m_pBlock + LONGLONG(n) * kSplitterBufferSize); }
  LONG Number(const BYTE* p) const { return LONG((p - m_pBlock) / kSplitterBufferSize); }
  BYTE* BlockEnd() const { return m_pBlock + LONGLONG(kSplitterBufferCount) * kSplitterBufferSize; }

  const SplitterKnobs m_knobs;         // how samples are kept, how pins connect
  const std::vector<BYTE>& m_stream;    // the whole stream; borrowed
  CFuzzInputAllocator* m_pAlloc = nullptr;  // the input allocator; one reference, owned
  ParseRun m_run;                       // what ParseBuffer is looking at
  std::unique_ptr<CFuzzSampleHolder> m_holder;  // downstream stand-in
  std::unique_ptr<CFuzzPinFactory> m_pins;      // the pins, owned
  std::unique_ptr<CBaseParser> m_parser;        // the parser under test
  BYTE* m_pBlock = nullptr;             // start of the committed input block
  bool m_bCommitted = false;            // the input allocator is committed
  size_t m_cbFed = 0;                   // stream bytes appended so far
  std::vector<LONG> m_consumed;         // per ParseBuffer call
  bool m_bStoppedAtTail = false;        // Consume reported an immovable tail
  DataPathStats m_stats;                // counts for the trace
};

}  // namespace qor_fuzz
