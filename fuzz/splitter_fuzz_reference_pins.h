// CFuzzReferencePins: the pins of the data-path fuzzer's reference run, the
// parser over a flat copy of the stream. Each pin records its deliveries by
// their offset in that copy, their time and discontinuity, as
// CFuzzOutputSink does for the run under test, so the two compare without a
// copy of any payload.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fuzz/splitter_fuzz_common.h"
#include "parser/pin_factory.h"
#include "tests/support/recording_stream_sink.h"

namespace qor_fuzz {

class CFuzzReferencePins : public CPinFactory {
 public:
  // One pin over the flat stream.
  class CPin : public qor_test::CRecordingStreamSink {
   public:
    // pStream is borrowed and outlives the pin.
    CPin(std::wstring name, const BYTE* pStream);
    HRESULT Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) override;
    void MarkDiscontinuity() override;
    const std::vector<Delivery>& Deliveries() const { return m_deliveries; }

   private:
    const BYTE* const m_pStream;         // first byte of the flat stream; borrowed
    std::vector<Delivery> m_deliveries;  // every delivery, in order
    bool m_bNextDiscontinuity = false;   // the parser marked the next delivery
  };

  // pStream is borrowed and outlives the pins.
  explicit CFuzzReferencePins(const BYTE* pStream) : m_pStream(pStream) {}
  virtual ~CFuzzReferencePins() = default;

  HRESULT CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) override;
  size_t PinCount() const { return m_pins.size(); }
  // The n-th pin, in creation order.
  CPin* Pin(size_t n) const { return m_pins[n].get(); }

 private:
  const BYTE* const m_pStream;              // the flat stream; borrowed
  std::vector<std::unique_ptr<CPin>> m_pins;  // owned, in creation order
};

}  // namespace qor_fuzz
