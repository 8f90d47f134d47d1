// Renderers keep samples: an audio renderer a second or two of them, a
// video renderer's queue hundreds of KiB. Samples hold the input buffers
// they point into, so a reader whose buffers were used up by short reads at
// the live edge would stop behind such a renderer. Here a sink keeps
// samples as those renderers do while the recording grows piece by piece,
// each piece read as it comes, and the reader must reach the end of the
// file every time while the sink holds what it keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"
#include "timeshift/timeshift_info.h"

namespace qor_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr LONG kHoldBytes = 768 * 1024;        // three quarters of the reader's 1 MiB of buffers
constexpr REFERENCE_TIME kHoldTime = 20000000;  // 2 s of stream time

// A renderer's queue: every sample it receives is kept until it holds more
// than its limit (payload bytes or stream time), then the oldest go. It
// gives samples back only when new ones come, as a renderer whose clock
// waits for the data does, so a reader that stops never gets them back.
class CHoldingRenderer {
 public:
  CHoldingRenderer(LONG cbLimit, REFERENCE_TIME rtLimit) : m_cbLimit(cbLimit), m_rtLimit(rtLimit) {}
  ~CHoldingRenderer() { ReleaseAll(); }

  static void Callback(void* pContext, IMediaSample* pSample) {
    static_cast<CHoldingRenderer*>(pContext)->Keep(pSample);
  }

  void Keep(IMediaSample* pSample) {
    std::lock_guard<std::mutex> lock(m_mutex);
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    const LONG cb = pSample->GetActualDataLength();
    m_bytes.insert(m_bytes.end(), p, p + cb);
    REFERENCE_TIME t1 = 0, t2 = 0;
    const bool bTimed = SUCCEEDED(pSample->GetTime(&t1, &t2));
    if (m_bStopped) return;
    pSample->AddRef();
    m_held.push_back({pSample, cb, bTimed ? t1 : m_rtNewest});
    m_cbHeld += cb;
    if (bTimed) m_rtNewest = t1;
    while (!m_held.empty() && TooMuch()) {
      m_cbHeld -= m_held.front().cb;
      m_held.front().pSample->Release();
      m_held.pop_front();
    }
  }
  LONG HeldBytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cbHeld;
  }
  REFERENCE_TIME HeldTime() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held.empty() ? 0 : m_rtNewest - m_held.front().rtStart;
  }
  Bytes Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
  }
  // Gives back everything held; with bStop, also every sample from now on
  // (a renderer that stops).
  void ReleaseAll(bool bStop = false) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Held& h : m_held) h.pSample->Release();
    m_held.clear();
    m_cbHeld = 0;
    m_bStopped = m_bStopped || bStop;
  }

 private:
  struct Held {
    IMediaSample* pSample;  // one reference
    LONG cb;
    REFERENCE_TIME rtStart;
  };
  bool TooMuch() const {
    if (m_cbLimit > 0) return m_cbHeld > m_cbLimit;
    return m_rtNewest - m_held.front().rtStart > m_rtLimit;
  }

  const LONG m_cbLimit;          // bytes kept at most; 0: by time
  const REFERENCE_TIME m_rtLimit;  // stream time kept at most, when not by bytes
  std::mutex m_mutex;            // guards everything below: the delivery thread and the test
  std::deque<Held> m_held;       // oldest first
  LONG m_cbHeld = 0;             // payload bytes in m_held
  REFERENCE_TIME m_rtNewest = 0;  // start time of the newest sample
  Bytes m_bytes;                 // every byte received, in order
  bool m_bStopped = false;       // keeps nothing any more
};

// MPEG-1 layer II at 128 kb/s, 48 kHz: 384-byte frames of 24 ms, five to a
// packet with a time stamp each, one packet to a pack, as a radio recorder
// writes it.
Bytes RadioRecording(double seconds) {
  Bytes out;
  const uint64_t ticks = 5 * 2160;
  for (uint64_t k = 0; double(k * ticks) < seconds * 90000; ++k) {
    Bytes payload;
    for (int f = 0; f < 5; ++f) Append(&payload, MpegAudioFrame(0xFF, 0xFD, 0x84, 0x04, 384));
    Append(&out, PackHeader(k * ticks));
    Append(&out, PesPacket(0xC0, payload, 90000 + k * ticks));
  }
  return out;
}

struct HoldCase {
  const char* label;
  bool bRadio;      // the 128 kb/s audio recording; else video alone at about 8 Mb/s
  bool bByTime;     // the renderer keeps 2 s of stream time; else 768 KiB
  size_t cbFirst;   // bytes written before the input connects (read in whole buffers)
  size_t cbPiece;   // bytes the writer adds each time the reader has read all there is
  int cPieces;      // pieces added while playing
};

class HoldingRenderer : public ::testing::TestWithParam<HoldCase> {};

// Waits until the reader has handed over the first cbEnd bytes, or is
// stuck: it waits for a buffer while everything it read has reached the
// renderer (which therefore will give nothing back). True when it got there.
bool WaitForReader(ITimeshiftInfo* pInfo, LONGLONG cbEnd, bool* pbStuck) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
  *pbStuck = false;
  while (Clock::now() < until) {
    TIMESHIFT_READER_STATUS status{};
    TIMESHIFT_BUFFER_WAIT wait{};
    BOOL bIdle = FALSE;
    if (FAILED(pInfo->GetReaderStatus(&status)) || FAILED(pInfo->GetBufferWait(&wait)) ||
        FAILED(pInfo->IsDeliveryIdle(&bIdle))) {
      return false;
    }
    if (status.llPosition >= cbEnd) return true;
    if (wait.bWaiting && bIdle) {
      // Idle once more after a fresh look at the wait: nothing is on its way.
      TIMESHIFT_BUFFER_WAIT again{};
      pInfo->GetBufferWait(&again);
      if (again.bWaiting && again.cWaits == wait.cWaits) {
        *pbStuck = true;
        return false;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_P(HoldingRenderer, NeverStallsTheReaderAtTheLiveEdge) {
  const HoldCase& c = GetParam();
  SyntheticLayout videoOnly;
  videoOnly.mpegAudio = false;
  videoOnly.ac3 = false;
  videoOnly.subpictures = false;
  const size_t cbTotal = c.cbFirst + c.cbPiece * size_t(c.cPieces);
  const Bytes file = c.bRadio ? RadioRecording(double(cbTotal) / 16000.0 + 1)
                              : SyntheticRecording(int64_t(cbTotal / SyntheticRecording::kPack) + 1, videoOnly).All();
  ASSERT_GE(file.size(), cbTotal);
  CTempFile recording;
  recording.Append(file.data(), c.cbFirst);

  // Outlives the graph; lets go of its samples before the graph stops, as a
  // renderer does, also when the test fails half way.
  CHoldingRenderer renderer(c.bByTime ? 0 : kHoldBytes, kHoldTime);
  TimeshiftGraph graph;
  struct LetGo {
    CHoldingRenderer* p;
    ~LetGo() { p->ReleaseAll(true); }
  } letGo{&renderer};
  ASSERT_EQ(S_OK, graph.ConnectInput(recording.WidePath()));
  ASSERT_EQ(1, graph.OutputCount());
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_IN_RECEIVE));
  ASSERT_EQ(S_OK, graph.Sink(0)->SetRecordData(FALSE));
  ASSERT_EQ(S_OK, graph.Sink(0)->SetSampleCallback(&CHoldingRenderer::Callback, &renderer));
  CComRef<ITimeshiftInfo> info;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  ASSERT_EQ(S_OK, graph.Run());

  bool bStuck = false;
  ASSERT_TRUE(WaitForReader(info.Get(), LONGLONG(c.cbFirst), &bStuck)) << (bStuck ? "stuck" : "timed out");
  size_t cbWritten = c.cbFirst;
  for (int i = 0; i < c.cPieces; ++i) {
    recording.Append(file.data() + cbWritten, c.cbPiece);
    cbWritten += c.cbPiece;
    ASSERT_TRUE(WaitForReader(info.Get(), LONGLONG(cbWritten), &bStuck))
        << "piece " << i << (bStuck ? ": the reader waits for a buffer the renderer holds" : ": timed out")
        << ", renderer holds " << renderer.HeldBytes() << " bytes";
  }
  // Everything read has reached the renderer.
  BOOL bIdle = FALSE;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
  while (SUCCEEDED(info->IsDeliveryIdle(&bIdle)) && !bIdle && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(bIdle);
  // At the end of the file, while the renderer still holds what it keeps.
  if (c.bByTime) {
    EXPECT_GT(renderer.HeldTime(), kHoldTime - 1200000);  // within a packet (120 ms) of 2 s
  } else {
    EXPECT_GE(renderer.HeldBytes(), kHoldBytes - 4096);
  }
  renderer.ReleaseAll(true);
  ASSERT_EQ(S_OK, graph.Stop());

  // And every byte went through in order: the shared buffers spliced nothing.
  const DirectSplit direct = SplitDirectly(Bytes(file.begin(), file.begin() + LONGLONG(cbWritten)));
  ASSERT_EQ(1u, direct.bytes.size());
  const Bytes got = renderer.Received();
  ASSERT_LE(got.size(), direct.bytes[0].size());
  // The last packet may still be pending in the parser (nothing follows it).
  EXPECT_GE(got.size() + 2048, direct.bytes[0].size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), direct.bytes[0].begin()));
}

// A sink that keeps everything holds the reader once the buffers are out:
// the filter says so (and the reader's status does not say "at the end",
// which a host takes for the end of a finished recording), and the reader
// goes on when the sink lets go.
TEST(BufferWait, TheFilterSaysWhenTheReaderWaitsForABufferDownstreamHolds) {
  CTempFile file(SyntheticRecording(SyntheticRecording::PacksFor(2.0)).All());  // about 2 MiB
  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_HOLD));
  CComRef<ITimeshiftInfo> info;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  EXPECT_EQ(E_POINTER, info->GetBufferWait(nullptr));
  TIMESHIFT_BUFFER_WAIT wait{TRUE, -1};
  ASSERT_EQ(S_OK, info->GetBufferWait(&wait));
  EXPECT_FALSE(wait.bWaiting);
  EXPECT_EQ(0, wait.cWaits);

  ASSERT_EQ(S_OK, graph.Run());
  const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until && SUCCEEDED(info->GetBufferWait(&wait)) && !wait.bWaiting) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(wait.bWaiting);
  EXPECT_EQ(1, wait.cWaits);
  TIMESHIFT_READER_STATUS status{};
  ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
  EXPECT_TRUE(status.bRunning);
  EXPECT_FALSE(status.bWaiting);
  EXPECT_LT(status.llPosition, LONGLONG(file.Size()));

  // Let go, again and again as the sink fills up: the reader reaches the end.
  while (Clock::now() < until) {
    for (int i = 0; i < graph.OutputCount(); ++i) {
      if (graph.Sink(i)) graph.Sink(i)->ReleaseHeldSamples();
    }
    ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
    if (status.llPosition == LONGLONG(file.Size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(LONGLONG(file.Size()), status.llPosition);
  ASSERT_EQ(S_OK, info->GetBufferWait(&wait));
  EXPECT_GE(wait.cWaits, 1);
  ASSERT_EQ(S_OK, graph.Stop());
  ASSERT_EQ(S_OK, graph.DisconnectInput());
  ASSERT_EQ(S_OK, info->GetBufferWait(&wait));
  EXPECT_FALSE(wait.bWaiting);
  EXPECT_EQ(0, wait.cWaits);  // a new connection counts afresh; none now
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, HoldingRenderer,
    ::testing::Values(HoldCase{"768 KiB kept, 2 KiB pieces", false, false, 900 * 1024, 2048, 32},
                      HoldCase{"768 KiB kept, 64 KiB pieces", false, false, 900 * 1024, 65536, 16},
                      HoldCase{"2 s of 128 kb/s kept, 2 KiB pieces", true, true, 48 * 1024, 2048, 32},
                      HoldCase{"2 s of 128 kb/s kept, 64 KiB pieces", true, true, 48 * 1024, 65536, 4}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace qor_test
