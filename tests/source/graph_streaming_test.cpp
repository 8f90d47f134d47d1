// A whole graph streaming on threads: the growing-file source -> a filter
// that pulls on a worker thread and pushes what it reads -> the system's sink
// releasing on its own thread, while a writer still appends to the file.
// Under ThreadSanitizer this covers the source working with the system's
// graph and sink.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/byte_pattern.h"
#include "platform/base/com_ref.h"
#include "pull_sink.h"
#include "source/growing_file_source.h"
#include "tests/support/test_graph.h"

namespace {

constexpr LONG kBuffer = 4096;
constexpr LONGLONG kUnits = 10000000;

// Pulls full buffers from its input as they become available and pushes a
// copy of each downstream, on a thread that runs while the filter is active.
class Relay : public JournalFilter {
 public:
  Relay() : JournalFilter("relay", GUID_NULL), m_in(this, &m_lock), m_out(this, &m_lock, StreamType()) {
    m_in.m_props = {2, kBuffer, 0, 0};
    m_out.m_cBuffers = 3;
  }
  ~Relay() override { StopWorker(); }
  static CMediaType StreamType() { return MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM); }

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(&m_in) : n == 1 ? &m_out : nullptr; }
  PullInputPin& In() { return m_in; }
  PushOutputPin& Out() { return m_out; }

  STDMETHODIMP Pause() override {
    CAutoLock lock(&m_lock);
    bool starting = m_State == State_Stopped;
    HRESULT hr = JournalFilter::Pause();  // activates the output: its allocator is committed
    if (SUCCEEDED(hr) && starting) {
      m_in.m_pAllocator->Commit();
      m_bStop = false;
      m_worker = std::thread([this] { Work(); });
    }
    return hr;
  }
  STDMETHODIMP Stop() override {
    CAutoLock lock(&m_lock);
    StopWorker();
    if (m_in.m_pAllocator) m_in.m_pAllocator->Decommit();
    return JournalFilter::Stop();
  }

  std::atomic<LONG> m_cDelivered{0};

 private:
  void StopWorker() {
    m_bStop = true;
    if (m_worker.joinable()) m_worker.join();
  }
  void Work() {
    IAsyncReader* reader = m_in.m_pReader;
    LONGLONG position = 0;
    while (!m_bStop) {
      LONGLONG total = 0, available = 0;
      if (FAILED(reader->Length(&total, &available)) || total < position + kBuffer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      IMediaSample* in = nullptr;
      if (FAILED(m_in.m_pAllocator->GetBuffer(&in, nullptr, nullptr, 0))) break;
      REFERENCE_TIME t1 = position * kUnits, t2 = (position + kBuffer) * kUnits;
      in->SetTime(&t1, &t2);
      HRESULT hr = reader->SyncReadAligned(in);
      if (hr == S_OK) {
        BYTE* p = nullptr;
        in->GetPointer(&p);
        hr = m_out.PushBytes(p, kBuffer, position, position + kBuffer);
      }
      in->Release();
      if (hr != S_OK) break;  // the sink stopped first, as it should
      ++m_cDelivered;
      position += kBuffer;
    }
  }

  PullInputPin m_in;
  PushOutputPin m_out;
  std::thread m_worker;
  std::atomic<bool> m_bStop{false};
};

TEST(GraphStreaming, AGrowingFileFlowsFromSourceToSink) {
  qor_test::CTempFile file;
  CComRef<Relay> relay = CComRef<Relay>::Adopt(NewFilter<Relay>());
  qor_test::CTestGraph graph(relay.Get(), CGrowingFileSource::Create, L"Relay");
  ASSERT_EQ(S_OK, graph.Created());
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutput(0, QOR_SINK_RELEASE_ON_THREAD));
  IQorSinkControl* sink = graph.Sink(0);  // borrowed from the graph

  constexpr LONG kBuffers = 40;
  std::thread writer([&] {
    for (LONGLONG written = 0; written < kBuffers * kBuffer + 100; written += 1500) {
      AppendPattern(&file, 1500);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  ASSERT_EQ(S_OK, graph.Run());
  EXPECT_EQ(S_OK, sink->WaitForSamples(kBuffers, 20000));
  writer.join();
  // With everything read, the relay goes on asking for the length, as a
  // reader at the end of a recording does.
  QOR_FILE_SOURCE_COUNTERS c = {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c = graph.Counters();
  } while (c.cLengthQueries <= c.cAlignedReads + 1 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(S_OK, graph.Stop());

  LONG samples = 0;
  sink->GetSampleCount(&samples);
  EXPECT_EQ(relay->m_cDelivered.load(), samples);
  LONG records = 0;
  sink->GetRecordCount(&records);
  LONGLONG position = 0;
  for (LONG i = 0; i < records; ++i) {
    QOR_SINK_RECORD r = {};
    ASSERT_EQ(S_OK, sink->GetRecord(i, &r));
    if (r.kind != QOR_SINK_SAMPLE) continue;
    ASSERT_EQ(kBuffer, r.lActualLength);
    EXPECT_EQ(position, r.rtStart);
    ASSERT_TRUE(MatchesPattern(r.pbData, position, kBuffer)) << i;
    position += kBuffer;
  }
  EXPECT_GE(position, kBuffers * kBuffer);
  c = graph.Counters();
  EXPECT_GE(c.cAlignedReads, samples);
  EXPECT_GT(c.cLengthQueries, c.cAlignedReads + 1);  // the relay polled past the end
}

}  // namespace
