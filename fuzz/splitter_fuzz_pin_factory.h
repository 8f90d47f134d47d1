// CFuzzPinFactory: the data-path fuzzer's pin factory and output side. Each
// pin the parser asks for gets a CFuzzOutputSink over the same input
// allocator, run and downstream stand-in, in creation order; after each
// parsed buffer the data-path step has every pin send what it gathered, as
// the filter's output pins do.
#pragma once

#include <memory>
#include <vector>

#include "fuzz/splitter_fuzz_output_sink.h"
#include "parser/pin_factory.h"
#include "splitter/splitter_data_path.h"

namespace qor_fuzz {

class CFuzzPinFactory : public CPinFactory, public CSplitterDataPath::CPinBatches {
 public:
  // Everything is borrowed and outlives the factory.
  CFuzzPinFactory(CSequentialAllocator* pInput, const ParseRun* pRun, const std::vector<BYTE>* pStream,
                  CFuzzSampleHolder* pHolder)
      : m_pInput(pInput), m_pRun(pRun), m_pStream(pStream), m_pHolder(pHolder) {}
  virtual ~CFuzzPinFactory() = default;

  HRESULT CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) override;
  // Every pin hands its gathered samples downstream; downstream never fails.
  HRESULT SendBatches() override;

  size_t PinCount() const { return m_pins.size(); }
  // The n-th pin's sink, in creation order.
  CFuzzOutputSink* Pin(size_t n) const { return m_pins[n].get(); }
  // Whether a sample some pin gathered and has not sent holds an input
  // buffer in [p, p + cb).
  bool GathersIn(const BYTE* p, LONG cb) const;
  // Samples gathered and not sent, over all pins.
  size_t GatheredCount() const;

 private:
  CSequentialAllocator* m_pInput;                       // the input allocator; borrowed
  const ParseRun* m_pRun;                                // what ParseBuffer looks at; borrowed
  const std::vector<BYTE>* m_pStream;                    // the whole stream; borrowed
  CFuzzSampleHolder* m_pHolder;                          // downstream; borrowed
  std::vector<std::unique_ptr<CFuzzOutputSink>> m_pins;  // owned, in creation order
};

}  // namespace qor_fuzz
