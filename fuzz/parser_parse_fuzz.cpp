// ParseBuffer over the fuzzer's bytes, cut into chunks the way the filter
// presents them (the unconsumed tail followed by the next chunk, in a buffer
// of exactly that size), must deliver exactly what one call over all the
// bytes delivers.
#include <algorithm>

#include "fuzz/parser_fuzz_common.h"

namespace {

struct Delivery {
  size_t pin;
  std::vector<BYTE> bytes;
  REFERENCE_TIME time;
  BOOL valid;
  bool operator==(const Delivery& o) const {
    return pin == o.pin && bytes == o.bytes && time == o.time && valid == o.valid;
  }
};

std::vector<Delivery> Collect(const qor_test::CRecordingPinFactory& factory) {
  std::vector<Delivery> out;
  for (size_t i = 0; i < factory.PinCount(); ++i) {
    for (const auto& s : factory.Pin(i)->Samples()) out.push_back({i, s.bytes, s.time, s.timeValid});
  }
  return out;
}

// Connects the pins of every other record for whole packets.
void SetModes(qor_fuzz::ProbedParser& probed) {
  for (size_t i = 0; i < probed.factory.PinCount(); i += 2) {
    probed.factory.Pin(i)->SetConnectionMajorType(MEDIATYPE_MPEG2_PES);
  }
  probed.parser.UpdateDeliveryModes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Two bytes choose the cutting pattern; the rest is the stream.
  const size_t small = 1 + data[0] % 16;
  const size_t large = 1 + size_t(data[1]) * 37;
  const uint8_t* stream = data + 2;
  const size_t cbStream = size - 2;

  qor_fuzz::ProbedParser whole(stream, cbStream);
  SetModes(whole);
  const std::vector<BYTE> all(stream, stream + cbStream);
  LONG consumedAll = -1;
  whole.parser.ParseBuffer(all.data(), LONG(all.size()), &consumedAll);
  qor_fuzz::Check(consumedAll >= 0 && size_t(consumedAll) <= cbStream);

  qor_fuzz::ProbedParser cut(stream, cbStream);
  SetModes(cut);
  size_t consumedTotal = 0;
  size_t available = 0;
  for (size_t call = 0; available < cbStream; ++call) {
    available = std::min(cbStream, available + (call % 3 == 2 ? large : small));
    std::vector<BYTE> pending(stream + consumedTotal, stream + available);
    LONG consumed = -1;
    cut.parser.ParseBuffer(pending.data(), LONG(pending.size()), &consumed);
    qor_fuzz::Check(consumed >= 0 && size_t(consumed) <= pending.size());
    consumedTotal += size_t(consumed);
  }
  qor_fuzz::Check(consumedTotal == size_t(consumedAll));
  qor_fuzz::Check(Collect(whole.factory) == Collect(cut.factory));
  return 0;
}
