// CFuzzDataPath: the splitter's data path on one thread, as the filter runs
// it: the parser probes the stream through a byte source and makes its pins,
// the input allocator is set up from the parser's requirements, and each
// input buffer goes the way of the pull reader (GetBuffer, fill, a short
// buffer now and then, a discontinuity after a flush or a jump) into the
// production step, CSplitterDataPath::Receive, while the pins' samples are
// kept and let go as the knobs say.
//
// Nothing else runs, so a GetBuffer that would wait would wait for ever. The
// input allocator asks the path before every buffer it hands out (the
// reader's, and the wrap's inside Consume) and the path makes that buffer
// free by letting go of the kept samples that hold it; a needed buffer that
// is out with no kept sample holding it stops the run (a leak, or a wrap
// that waits for a sample of its own buffer) instead of hanging it. After
// every step each buffer must be out exactly when the pending run or a kept
// sample covers it (or it is the open buffer a short one left, whose rest
// the next read fills), and the pending run must hold the stream's bytes,
// ending where the next read's bytes go.
#pragma once

#include <memory>
#include <vector>

#include "fuzz/splitter_fuzz_common.h"
#include "fuzz/splitter_fuzz_holder.h"
#include "fuzz/splitter_fuzz_input_allocator.h"
#include "fuzz/splitter_fuzz_pin_factory.h"
#include "parser/base_parser.h"
#include "splitter/splitter_data_path.h"

namespace qor_fuzz {

// What a run went through, for a trace of what the seeds reach.
struct DataPathStats {
  uint32_t cBuffers = 0;       // buffers received
  uint32_t cShort = 0;         // short ones among them
  uint32_t cContinued = 0;     // reads into the rest of a buffer a short one began
  uint32_t cWraps = 0;         // wraps that moved a tail
  uint32_t cShortWraps = 0;    // among them, wraps of a short buffer's tail
  LONG cbLongestTail = 0;      // longest tail a wrap moved
  uint32_t cForced = 0;        // kept samples let go because a buffer was needed
  uint32_t cFlushes = 0;       // flushes
  uint32_t cJumps = 0;         // jumps
  LONG cbLongestDropped = 0;   // most pending bytes a flush dropped
  LONG cbLongestJumped = 0;    // most pending bytes the step dropped at a jump
  size_t cMostKept = 0;        // most samples kept at once
};

class CFuzzDataPath : private CFuzzInputAllocator::CTaker {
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
  // Feeds the stream up to its end in buffers, full or short, with the
  // knobs' flushes, restarts and jumps in between, or stops where the step
  // reports a tail that cannot move.
  void Stream();
  // The end of streaming: the pending bytes are dropped, the gathered
  // samples go downstream and every kept sample goes, every input buffer
  // must be back, and the allocators are released.
  void Finish();

  // What each ParseBuffer call consumed, in order.
  const std::vector<LONG>& Consumed() const { return m_consumed; }
  // Which bytes came before each ParseBuffer call, in order.
  const std::vector<FeedStep>& Steps() const { return m_steps; }
  // Whether streaming stopped at an immovable tail.
  bool StoppedAtTail() const { return m_bStoppedAtTail; }
  const CFuzzPinFactory& Pins() const { return *m_pins; }
  const DataPathStats& Stats() const { return m_stats; }

 private:
  // One buffer through the reader and the step; false to stop.
  bool ReceiveOne(const FeedStep& step);
  // Checks where the step left the unparsed tail of run, whose last
  // bytes were read to pData.
  void CheckTail(const ParseRun& run, const BYTE* pData, const FeedStep& step);
  // Where the next read's bytes go: the end of the pending run, in the open
  // buffer or at the start of the next one.
  BYTE* FillEnd() const;
  // Bytes the buffer at the fill end has room for.
  LONG RoomAhead() const;
  // A flush: the pending bytes go, the delivery modes are read again.
  void Flush();
  // How many bytes the next read at llAt carries.
  LONG NextLength(size_t llAt, bool bAfterShort);
  void BeforeTake(const BYTE* pBuffer) override;
  void Taken(IMediaSample* pBuffer) override;
  // Every buffer is out exactly when the pending run or a kept sample covers
  // it, or it is open.
  void CheckAccounts();
  IMediaSample* Buffer(LONG n) const { return m_pAlloc->SampleAt(m_pBlock + LONGLONG(n) * kSplitterBufferSize); }
  LONG Number(const BYTE* p) const { return LONG((p - m_pBlock) / kSplitterBufferSize); }
  BYTE* BlockEnd() const { return m_pBlock + LONGLONG(kSplitterBufferCount) * kSplitterBufferSize; }

  const SplitterKnobs m_knobs;         // how samples are kept, how pins connect, how the reader reads
  const std::vector<BYTE>& m_stream;    // the whole stream; borrowed
  CFuzzInputAllocator* m_pAlloc = nullptr;  // the input allocator; one reference, owned
  ParseRun m_run;                       // what ParseBuffer is looking at
  std::unique_ptr<CFuzzSampleHolder> m_holder;  // downstream stand-in
  std::unique_ptr<CFuzzPinFactory> m_pins;      // the pins and their batches, owned
  std::unique_ptr<CBaseParser> m_parser;        // the parser under test
  std::unique_ptr<CSplitterDataPath> m_step;    // the production step over the three
  BYTE* m_pBlock = nullptr;             // start of the committed input block
  bool m_bCommitted = false;            // the input allocator is committed
  size_t m_cbEnd = 0;                   // stream offset just past the last buffer received
  uint32_t m_cShortReads = 0;           // short buffers read so far
  std::vector<LONG> m_consumed;         // per ParseBuffer call
  std::vector<FeedStep> m_steps;        // per ParseBuffer call
  bool m_bStoppedAtTail = false;        // the step reported an immovable tail
  DataPathStats m_stats;                // counts for the trace
};

}  // namespace qor_fuzz
