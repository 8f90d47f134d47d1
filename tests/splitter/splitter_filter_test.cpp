// The splitter framework with a scripted parser in a real graph: payloads
// that run across input buffers and around the end of the input block arrive
// intact, and a parser that fails or never consumes, or a downstream filter
// that fails, ends the stream with one EC_ERRORABORT instead of hanging.
#include "splitter/splitter_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/auto_lock.h"
#include "platform/base/com_ref.h"
#include "source/growing_file_source.h"
#include "splitter/sequential_allocator.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_graph.h"

namespace {

enum class Script {
  kSplitKeepingATail,  // deliver 5,000-byte payloads, keep the last 1,000 bytes pending
  kConsumeNothing,     // never consume: the pending run fills the whole block
  kFail,               // fail the third buffer
  kBatches,            // 53 small payloads from the first buffer, every other one timed
};

class CScriptedParser : public CBaseParser {
 public:
  CScriptedParser(CPinFactory* pFactory, Script script) : CBaseParser(pFactory), m_script(script) {}
  HRESULT Probe(CByteSource*) override {
    HRESULT hr = m_pPinFactory->CreateOutputPin(L"Data", &m_pSink);
    if (FAILED(hr)) return hr;
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Stream);
    return m_pSink->AddMediaType(&mt);
  }
  void GetAllocatorRequirements(LONG* pcbBuffer, LONG* pcBuffers) override {
    *pcbBuffer = 65536;
    *pcBuffers = 16;
  }
  void UpdateDeliveryModes() override {}
  HRESULT ParseBuffer(const BYTE* pData, LONG cbData, LONG* pcbConsumed) override {
    *pcbConsumed = 0;
    ++m_calls;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_sizes.push_back(cbData);
    }
    switch (m_script) {
      case Script::kBatches:
        if (m_calls == 1) {
          for (LONG i = 0; i < kBatchPayloads; ++i) {
            m_pSink->Deliver(pData + i * 100, 100, REFERENCE_TIME(i) * 1000, i % 2 == 0);
            if (m_afterDeliver) m_afterDeliver(i + 1);
          }
        }
        *pcbConsumed = cbData;
        return S_OK;
      case Script::kConsumeNothing:
        return S_OK;
      case Script::kFail:
        return m_calls == 3 ? E_FAIL : S_OK;
      case Script::kSplitKeepingATail: {
        LONG at = 0;
        while (cbData - at - kPayload >= kTail) {
          m_pSink->Deliver(pData + at, kPayload, REFERENCE_TIME(m_delivered), TRUE);
          m_delivered += kPayload;
          at += kPayload;
        }
        *pcbConsumed = at;
        return S_OK;
      }
    }
    return S_OK;
  }
  void SelectSubstream(LONG, BYTE) override {}
  void AddPrivateStream(LONG, BYTE, BYTE) override {}
  void GetSelectedSubstreams(BYTE* a, BYTE* l, BYTE* s) override { *a = *l = *s = 0; }
  void SetAudioFlag(BYTE) override {}
  BOOL FindTimeStamp(const BYTE*, LONG cb, LONG* pcbConsumed, REFERENCE_TIME*) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bSearching = true;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return !m_bHoldSearch; });
    *pcbConsumed = cb;
    return FALSE;
  }
  REFERENCE_TIME GetDuration() override { return 0x7FFFFFFFFFFFFFFF; }
  BOOL IsVideoHeaderDelivered() override { return TRUE; }

  static constexpr LONG kPayload = 5000;
  static constexpr LONG kTail = 1000;
  static constexpr LONG kBatchPayloads = 53;

  // Called after each payload kBatches delivers, with the count so far.
  void AfterDeliver(std::function<void(LONG)> f) { m_afterDeliver = std::move(f); }
  // The time-stamp search waits inside its first call until released.
  void HoldSearch(bool bHold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHoldSearch = bHold;
    m_cv.notify_all();
  }
  bool WaitUntilSearching() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_bSearching; });
  }
  int Calls() const { return m_calls.load(); }
  // The byte count of every ParseBuffer call, in order.
  std::vector<LONG> Sizes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sizes;
  }

 private:
  Script m_script;                 // what ParseBuffer does
  CStreamSink* m_pSink = nullptr;  // the one pin's sink; borrowed
  std::atomic<int> m_calls{0};     // ParseBuffer calls so far
  LONGLONG m_delivered = 0;        // payload bytes delivered so far
  std::function<void(LONG)> m_afterDeliver;  // see AfterDeliver
  mutable std::mutex m_mutex;      // guards what follows
  std::condition_variable m_cv;    // signalled when the search starts or is released
  std::vector<LONG> m_sizes;       // cbData of each ParseBuffer call
  bool m_bHoldSearch = false;      // FindTimeStamp waits while set
  bool m_bSearching = false;       // FindTimeStamp was called
};

class CScriptedSplitter : public CSplitterFilter {
 public:
  CScriptedSplitter(Script script, HRESULT* phr)
      : CSplitterFilter("scripted splitter", nullptr, GUID_NULL, phr), m_script(script) {
    SetInputPin(std::make_unique<CSplitterInputPin>(this, phr));
  }
  HRESULT CheckInputType(const CMediaType* pmt) override {
    return pmt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
  }
  CBaseParser* CreateParser(CPinFactory* pFactory, const CMediaType*) override {
    m_pParser = new CScriptedParser(pFactory, m_script);
    return m_pParser;
  }
  // The parser of the current connection; borrowed.
  CScriptedParser* ScriptedParser() const { return m_pParser; }

 private:
  Script m_script;                       // handed to each parser
  CScriptedParser* m_pParser = nullptr;  // the last one made; owned by the filter
};

BYTE PatternAt(size_t i) { return BYTE((i * 131) ^ (i >> 11)); }

// cb bytes of the pattern from the offset on.
std::vector<BYTE> PatternBytes(size_t offset, size_t cb) {
  std::vector<BYTE> bytes(cb);
  for (size_t i = 0; i < cb; ++i) bytes[i] = PatternAt(offset + i);
  return bytes;
}

// The scripted splitter between the growing-file source, playing a file
// of the pattern, and one recording sink releasing on its own thread.
class ScriptedGraph : public ::testing::Test {
 protected:
  void Play(Script script, size_t cbFile, HRESULT hrSink = S_OK) {
    m_file = std::make_unique<qor_test::CTempFile>(PatternBytes(0, cbFile));
    ASSERT_TRUE(m_file->Ok());
    HRESULT hr = S_OK;
    CComRef<CScriptedSplitter> splitter = CComRef<CScriptedSplitter>::Share(new CScriptedSplitter(script, &hr));
    m_splitter = splitter.Get();
    m_graph = std::make_unique<qor_test::CTestGraph>(splitter.Get(), CGrowingFileSource::Create, L"splitter");
    ASSERT_EQ(S_OK, m_graph->Created());
    ASSERT_EQ(S_OK, m_graph->ConnectInput(m_file->WidePath()));
    ASSERT_EQ(S_OK, m_graph->ConnectOutput(0, QOR_SINK_RELEASE_ON_THREAD));
    Sink()->SetReceiveResult(hrSink);
    if (m_onParser) m_onParser(m_splitter->ScriptedParser());
    ASSERT_EQ(S_OK, m_graph->Run());
  }
  // The graph's control and the sink; borrowed from the graph.
  IQorGraphControl* Control() const { return m_graph->Control(); }
  IQorSinkControl* Sink() const { return m_graph->Sink(0); }

  // Every record of the sink, in order.
  std::vector<QOR_SINK_RECORD> Records() const { return m_graph->Capture(0).records; }
  LONG SinkSamples() const {
    LONG c = 0;
    Sink()->GetSampleCount(&c);
    return c;
  }
  int Aborts() const {
    LONG cEvents = 0;
    Control()->GetEventCount(&cEvents);
    int cAborts = 0;
    for (LONG i = 0; i < cEvents; ++i) {
      LONG code = 0;
      Control()->GetEvent(i, &code, nullptr, nullptr);
      cAborts += code == EC_ERRORABORT;
    }
    return cAborts;
  }
  // The file grows by cb bytes of the same pattern.
  void Grow(size_t cb) { m_file->Append(PatternBytes(m_file->Size(), cb)); }

  std::function<void(CScriptedParser*)> m_onParser;  // set before Play: sees the parser before the run
  std::unique_ptr<qor_test::CTempFile> m_file;    // the file played
  std::unique_ptr<qor_test::CTestGraph> m_graph;  // source -> splitter -> sink; goes before the file
  CScriptedSplitter* m_splitter = nullptr;        // the filter under test; the graph holds it
};

// Three passes through the 1 MiB block, each wrap moving a 1,000-byte tail
// to the front: every payload is the file's bytes at its offset.
TEST_F(ScriptedGraph, PayloadsAcrossBuffersAndWrapsArriveIntact) {
  const size_t cbFile = 3 * 16 * 65536 + 12345;
  Play(Script::kSplitKeepingATail, cbFile);
  // Every byte is read, the last ones in a short read.
  const LONG expected = LONG((cbFile - CScriptedParser::kTail) / CScriptedParser::kPayload);
  ASSERT_EQ(S_OK, Sink()->WaitForSamples(expected, 20000));
  LONG records = 0;
  Sink()->GetRecordCount(&records);
  LONG samples = 0;
  for (LONG i = 0; i < records; ++i) {
    QOR_SINK_RECORD r{};
    Sink()->GetRecord(i, &r);
    if (r.kind != QOR_SINK_SAMPLE) continue;
    ASSERT_EQ(CScriptedParser::kPayload, r.lActualLength);
    const size_t offset = size_t(r.rtStart);
    ASSERT_EQ(size_t(samples) * CScriptedParser::kPayload, offset);
    for (LONG b = 0; b < r.lActualLength; ++b) ASSERT_EQ(PatternAt(offset + size_t(b)), r.pbData[b]) << offset + b;
    ++samples;
  }
  EXPECT_EQ(expected, samples);
}

struct FailureCase {
  const char* label;
  Script script;
  HRESULT hrSink;  // what the sink answers every sample with
  HRESULT expected;
  int cEndsExpected;  // a queue whose peer failed passes no end of stream to it
};

class ScriptedFailure : public ScriptedGraph, public ::testing::WithParamInterface<FailureCase> {};

// A parser failure, a tail that can no longer be moved to the front of the
// block (the allocator would wait for itself), or a failing downstream
// filter ends the stream: one EC_ERRORABORT with the failure, and one end of
// stream downstream, however many layers see the failure go by.
TEST_P(ScriptedFailure, EndsTheStreamWithOneAbort) {
  Play(GetParam().script, 2 * 16 * 65536, GetParam().hrSink);
  LONG_PTR param = 0;
  ASSERT_EQ(S_OK, Control()->WaitForEvent(EC_ERRORABORT, 20000, &param, nullptr));
  EXPECT_EQ(GetParam().expected, HRESULT(param));
  if (GetParam().cEndsExpected > 0) {
    EXPECT_EQ(S_OK, Sink()->WaitForEndOfStream(20000));
  }
  // The run is over once the reader waits for its next command; then the
  // stop ends everything that could still report.
  EXPECT_EQ(S_OK, Control()->Stop());
  EXPECT_EQ(1, Aborts());
  int cEnds = 0;
  for (const QOR_SINK_RECORD& r : Records()) cEnds += r.kind == QOR_SINK_END_OF_STREAM;
  EXPECT_EQ(GetParam().cEndsExpected, cEnds);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedFailure,
                         ::testing::Values(FailureCase{"parser fails", Script::kFail, S_OK, E_FAIL, 1},
                                           FailureCase{"nothing consumed", Script::kConsumeNothing, S_OK,
                                                       VFW_E_BUFFER_OVERFLOW, 1},
                                           FailureCase{"downstream fails", Script::kSplitKeepingATail,
                                                       E_ACCESSDENIED, E_ACCESSDENIED, 0}),
                         [](const auto& info) { return std::to_string(info.index); });

// A pin hands its payloads to the queue in batches: 49 gathered send
// nothing, the 50th sends all 50 in one call, and what is left when the
// buffer has been parsed goes in one smaller call. A timed payload becomes a
// sync point whose stop is one unit after its start; an untimed one has
// neither.
TEST_F(ScriptedGraph, PayloadsGoDownstreamInBatchesStampedAsTheyCame) {
  std::vector<LONG> seen(CScriptedParser::kBatchPayloads + 1, -1);
  m_onParser = [&](CScriptedParser* pParser) {
    pParser->AfterDeliver([&](LONG cDelivered) { seen[static_cast<size_t>(cDelivered)] = SinkSamples(); });
  };
  Play(Script::kBatches, 65536);
  ASSERT_EQ(S_OK, Sink()->WaitForSamples(CScriptedParser::kBatchPayloads, 20000));
  EXPECT_EQ(0, seen[49]) << "49 payloads were sent before the batch was full";
  const std::vector<QOR_SINK_RECORD> records = Records();
  ASSERT_EQ(size_t(CScriptedParser::kBatchPayloads), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const QOR_SINK_RECORD& r = records[i];
    ASSERT_EQ(QOR_SINK_SAMPLE, r.kind);
    EXPECT_EQ(r.lBatch, records[i < 50 ? 0 : 50].lBatch) << "not in its batch of 50, then the rest";
    if (i % 2 == 0) {
      EXPECT_EQ(S_OK, r.hrTime);
      EXPECT_EQ(REFERENCE_TIME(i) * 1000, r.rtStart);
      EXPECT_EQ(r.rtStart + 1, r.rtStop);
      EXPECT_TRUE(r.bSyncPoint);
    } else {
      EXPECT_NE(S_OK, r.hrTime);
      EXPECT_FALSE(r.bSyncPoint);
    }
    EXPECT_FALSE(r.bDiscontinuity);
  }
  EXPECT_NE(records[0].lBatch, records[50].lBatch);
}

// An end of stream (here after a failing buffer) drops the bytes still
// pending; the next run starts with none of them.
TEST_F(ScriptedGraph, AnEndOfStreamDropsThePendingBytes) {
  Play(Script::kFail, 16 * 65536);
  ASSERT_EQ(S_OK, Sink()->WaitForEndOfStream(20000));
  {
    CAutoLock lock(m_splitter->GetReceiveLock());
    LONG cbPending = -1;
    (void)m_splitter->GetInputAllocator()->GetPending(&cbPending);
    EXPECT_EQ(0, cbPending);
  }
  ASSERT_EQ(S_OK, Control()->Stop());
  CScriptedParser* pParser = m_splitter->ScriptedParser();
  const size_t cBefore = pParser->Sizes().size();
  ASSERT_EQ(3u, cBefore);
  EXPECT_EQ(2 * 65536, pParser->Sizes()[1]) << "nothing was consumed before the failure";
  ASSERT_EQ(S_OK, Control()->Run());
  ASSERT_TRUE([&] {
    for (int i = 0; i < 20000 && pParser->Sizes().size() == cBefore; ++i) usleep(1000);
    return pParser->Sizes().size() > cBefore;
  }());
  EXPECT_EQ(65536, pParser->Sizes()[cBefore]) << "the new run met bytes of the last one";
}

// While a seek searches, a sample the reader brings is not parsed: the
// stream ends downstream, without an error, and goes on after the seek.
TEST_F(ScriptedGraph, ASampleArrivingWhileTheSeekSearchesEndsTheStreamQuietly) {
  m_onParser = [&](CScriptedParser* pParser) { pParser->HoldSearch(true); };
  Play(Script::kSplitKeepingATail, 4 * 65536);
  ASSERT_EQ(S_OK, Sink()->WaitForSamples(40, 20000));
  CScriptedParser* pParser = m_splitter->ScriptedParser();
  IMediaSeeking* pSeeking = nullptr;
  ASSERT_EQ(S_OK, m_splitter->GetPin(1)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
  std::future<HRESULT> seek = std::async(std::launch::async, [&] {
    REFERENCE_TIME t = 20000000;
    return pSeeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  });
  ASSERT_TRUE(pParser->WaitUntilSearching());
  const int cCalls = pParser->Calls();
  Grow(65536);  // a sample for the reader while the search holds
  EXPECT_EQ(S_OK, Sink()->WaitForEndOfStream(20000));
  EXPECT_EQ(cCalls, pParser->Calls()) << "a sample was parsed during the search";
  EXPECT_EQ(0, Aborts());
  pParser->HoldSearch(false);
  EXPECT_EQ(S_OK, seek.get());
  pSeeking->Release();
  // The seek's flush, then the stream again.
  const auto SamplesAfterFlush = [&] { return qor_test::AfterLastFlush(m_graph->Capture(0)).size(); };
  for (int i = 0; i < 20000 && SamplesAfterFlush() < 10; ++i) usleep(1000);
  EXPECT_GE(SamplesAfterFlush(), 10u);
  EXPECT_EQ(0, Aborts());
}

// A seek's search reads the input through the reader it found when it
// began, on the seeking thread, without the filter's locks. The host may
// meanwhile stop, disconnect the input and let its source go (a player
// switching recordings): the search must hold the reader it reads through.
TEST_F(ScriptedGraph, ASeekSearchHoldsTheReaderItReadsThrough) {
  m_onParser = [&](CScriptedParser* pParser) { pParser->HoldSearch(true); };
  Play(Script::kSplitKeepingATail, 4 * 65536);
  ASSERT_EQ(S_OK, Sink()->WaitForSamples(10, 20000));
  CScriptedParser* pParser = m_splitter->ScriptedParser();
  CComRef<IMediaSeeking> seeking;
  ASSERT_EQ(S_OK, m_splitter->GetPin(1)->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()));
  std::future<HRESULT> seek = std::async(std::launch::async, [&] {
    REFERENCE_TIME t = 20000000;
    return seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  });
  ASSERT_TRUE(pParser->WaitUntilSearching());
  ASSERT_EQ(S_OK, m_graph->Stop());
  ASSERT_EQ(S_OK, m_graph->DisconnectInput());
  ASSERT_EQ(S_OK, m_graph->NewSource());  // the source of the search's reader goes
  // The search reads its next windows through that reader (ASan sees a
  // reader that went), then restarts a reader that has none.
  pParser->HoldSearch(false);
  EXPECT_EQ(S_OK, seek.get());
  EXPECT_EQ(0, Aborts());
}

}  // namespace
