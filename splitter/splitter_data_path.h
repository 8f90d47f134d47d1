// CSplitterDataPath: the way of one input sample through the splitter, as
// plain logic that the filter's Receive and the data-path fuzz target both
// run: the sample joins the input allocator's pending run (a discontinuity
// first drops what is pending: those bytes belong to another place of the
// file), the parser demultiplexes the pending bytes into the pins' sinks, the
// bytes it consumed are released, and the pins hand what they gathered to
// their queues.
#pragma once

#include "parser/base_parser.h"
#include "platform.h"

class CSequentialAllocator;

class CSplitterDataPath {
 public:
  // The output side, after each parsed buffer.
  class CPinBatches {
   public:
    // Every pin sends what it gathered from this buffer; the first failure
    // a downstream pin answered since the last flush, or S_OK.
    virtual HRESULT SendBatches() = 0;

   protected:
    ~CPinBatches() = default;
  };

  // Everything is borrowed and outlives the path.
  CSplitterDataPath(CSequentialAllocator* pAlloc, CBaseParser* pParser, CPinBatches* pPins)
      : m_pAlloc(pAlloc), m_pParser(pParser), m_pPins(pPins) {}

  // One sample. S_OK: parsed, consumed and sent. Otherwise the stream must
  // stop: E_INVALIDARG for a sample that does not continue the pending run,
  // the parser's own result, the allocator's when the unparsed tail cannot
  // be moved, or the pins' downstream failure.
  [[nodiscard]] HRESULT Receive(IMediaSample* pSample);

 private:
  CSequentialAllocator* const m_pAlloc;  // the input allocator; borrowed
  CBaseParser* const m_pParser;          // borrowed
  CPinBatches* const m_pPins;            // borrowed
};
