// Demultiplexing speed: ParseBuffer over a 64 MiB DVD-like stream, fed the
// way the filter feeds it (64 KiB at a time plus the unconsumed tail),
// against a plain memchr scan of the same bytes for a byte that does not
// occur. The parser hops from packet to packet by length, so it should not
// be slower than touching every byte. The stream's clock and time stamps
// run through every byte value, so the scan looks for the rarest one and
// resumes past each of its few hits: still one pass over every byte.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/ps_builder.h"
#include "tests/support/test_byte_source.h"

namespace {

constexpr size_t kStreamBytes = 64 * 1024 * 1024;
constexpr size_t kInputBuffer = 65536;

const qor_test::Bytes& Stream() {
  static const qor_test::Bytes stream = qor_test::DvdLikeStream(kStreamBytes);
  return stream;
}

// Counts what it is handed and nothing more.
class CCountingSink : public CStreamSink {
 public:
  HRESULT Deliver(const BYTE*, LONG cb, REFERENCE_TIME, BOOL) override {
    m_samples++;
    m_bytes += size_t(cb);
    return S_OK;
  }
  void MarkDiscontinuity() override {}
  HRESULT AddMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT GetConnectionMediaType(AM_MEDIA_TYPE* pmt) override {
    *pmt = AM_MEDIA_TYPE{};
    return S_OK;
  }
  size_t m_samples = 0;
  size_t m_bytes = 0;
};

class CCountingFactory : public CPinFactory {
 public:
  HRESULT CreateOutputPin(LPCWSTR, CStreamSink** ppSink) override {
    if (m_count == m_sinks.size()) return E_OUTOFMEMORY;
    *ppSink = &m_sinks[m_count++];
    return S_OK;
  }
  std::array<CCountingSink, 16> m_sinks;
  size_t m_count = 0;
};

void BM_ParseBuffer(benchmark::State& state) {
  const qor_test::Bytes& stream = Stream();
  CCountingFactory factory;
  CMpegPsParser parser(&factory);
  qor_test::CTestByteSource source(stream);
  if (parser.Probe(&source) != S_OK || factory.m_count != 4) {
    state.SkipWithError("probe did not find the four streams");
    return;
  }
  size_t samples = 0;
  for (auto _ : state) {
    size_t offset = 0;
    size_t available = 0;
    // Each pass reads the stream again from its start, as a restart of the
    // reader at byte 0 does.
    parser.SetInputOffset(0, TRUE);
    while (available < stream.size()) {
      available = std::min(stream.size(), available + kInputBuffer);
      LONG consumed = 0;
      parser.ParseBuffer(stream.data() + offset, LONG(available - offset), &consumed);
      offset += size_t(consumed);
    }
    benchmark::DoNotOptimize(offset);
  }
  for (size_t i = 0; i < factory.m_count; ++i) samples += factory.m_sinks[i].m_samples;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.counters["samples"] = benchmark::Counter(double(samples) / double(state.iterations()));
}
BENCHMARK(BM_ParseBuffer)->Unit(benchmark::kMillisecond);

void BM_MemchrScan(benchmark::State& state) {
  const qor_test::Bytes& stream = Stream();
  std::array<size_t, 256> histogram{};
  for (BYTE b : stream) histogram[b]++;
  int rarest = 0;
  for (int b = 1; b < 256; ++b) {
    if (histogram[size_t(b)] < histogram[size_t(rarest)]) rarest = b;
  }
  for (auto _ : state) {
    const BYTE* p = stream.data();
    const BYTE* const end = p + stream.size();
    size_t hits = 0;
    while (const void* hit = std::memchr(p, rarest, size_t(end - p))) {
      ++hits;
      p = static_cast<const BYTE*>(hit) + 1;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.counters["hits"] = benchmark::Counter(double(histogram[size_t(rarest)]));
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
