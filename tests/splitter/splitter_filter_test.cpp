// The splitter framework with a scripted parser in a real graph: payloads
// that run across input buffers and around the end of the input block arrive
// intact, and a parser that fails or never consumes ends the stream with
// EC_ERRORABORT instead of hanging.
#include "splitter/splitter_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/com_ref.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_graph.h"

namespace {

enum class Script {
  kSplitKeepingATail,  // deliver 5,000-byte payloads, keep the last 1,000 bytes pending
  kConsumeNothing,     // never consume: the pending run fills the whole block
  kFail,               // fail the third buffer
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
    switch (m_script) {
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
    *pcbConsumed = cb;
    return FALSE;
  }
  REFERENCE_TIME GetDuration() override { return 0; }
  BOOL IsVideoHeaderDelivered() override { return TRUE; }

  static constexpr LONG kPayload = 5000;
  static constexpr LONG kTail = 1000;

 private:
  Script m_script;                 // what ParseBuffer does
  CStreamSink* m_pSink = nullptr;  // the one pin's sink; borrowed
  int m_calls = 0;                 // ParseBuffer calls so far
  LONGLONG m_delivered = 0;        // payload bytes delivered so far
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
    return new CScriptedParser(pFactory, m_script);
  }

 private:
  Script m_script;  // handed to each parser
};

BYTE PatternAt(size_t i) { return BYTE((i * 131) ^ (i >> 11)); }

// The scripted splitter between the system's file source, playing a file
// of the pattern, and one recording sink releasing on its own thread.
class ScriptedGraph : public ::testing::Test {
 protected:
  void Play(Script script, size_t cbFile) {
    std::vector<BYTE> bytes(cbFile);
    for (size_t i = 0; i < cbFile; ++i) bytes[i] = PatternAt(i);
    m_file = std::make_unique<qor_test::CTempFile>(bytes);
    ASSERT_TRUE(m_file->Ok());
    HRESULT hr = S_OK;
    CComRef<CScriptedSplitter> splitter = CComRef<CScriptedSplitter>::Share(new CScriptedSplitter(script, &hr));
    m_graph = std::make_unique<qor_test::CTestGraph>(splitter.Get(), L"splitter");
    ASSERT_EQ(S_OK, m_graph->Created());
    ASSERT_EQ(S_OK, m_graph->ConnectInput(m_file->WidePath()));
    ASSERT_EQ(S_OK, m_graph->ConnectOutput(0, QOR_SINK_RELEASE_ON_THREAD));
    ASSERT_EQ(S_OK, m_graph->Run());
  }
  // The graph's control and the sink; borrowed from the graph.
  IQorGraphControl* Control() const { return m_graph->Control(); }
  IQorSinkControl* Sink() const { return m_graph->Sink(0); }

  std::unique_ptr<qor_test::CTempFile> m_file;    // the file played
  std::unique_ptr<qor_test::CTestGraph> m_graph;  // source -> splitter -> sink; goes before the file
};

// Three passes through the 1 MiB block, each wrap moving a 1,000-byte tail
// to the front: every payload is the file's bytes at its offset.
TEST_F(ScriptedGraph, PayloadsAcrossBuffersAndWrapsArriveIntact) {
  const size_t cbFile = 3 * 16 * 65536 + 12345;
  Play(Script::kSplitKeepingATail, cbFile);
  const LONG expected = LONG((cbFile / 65536 * 65536 - CScriptedParser::kTail) / CScriptedParser::kPayload);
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
  HRESULT expected;
};

class ScriptedFailure : public ScriptedGraph, public ::testing::WithParamInterface<FailureCase> {};

// A parser failure, or a tail that can no longer be moved to the front of
// the block (the allocator would wait for itself), ends the stream with
// EC_ERRORABORT and the end of stream goes downstream.
TEST_P(ScriptedFailure, EndsTheStreamWithAnAbort) {
  Play(GetParam().script, 2 * 16 * 65536);
  LONG_PTR param = 0;
  ASSERT_EQ(S_OK, Control()->WaitForEvent(EC_ERRORABORT, 20000, &param, nullptr));
  EXPECT_EQ(GetParam().expected, HRESULT(param));
  EXPECT_EQ(S_OK, Sink()->WaitForEndOfStream(20000));
  EXPECT_EQ(S_OK, Control()->Stop());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedFailure,
                         ::testing::Values(FailureCase{"parser fails", Script::kFail, E_FAIL},
                                           FailureCase{"nothing consumed", Script::kConsumeNothing,
                                                       VFW_E_BUFFER_OVERFLOW}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
