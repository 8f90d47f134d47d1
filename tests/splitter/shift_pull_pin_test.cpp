// CShiftPullPin: connection and the allocator agreement, the worker's runs
// over an in-memory reader (whole aligned buffers while data flows, the rest
// at the live edge after a short wait, the reads that come back to the
// alignment, times relative to the run start, discontinuities, jumps), the
// ends of a run, seeks while started and stopped, and a seek racing with
// activation under the owner's locks.
#include "splitter/shift_pull_pin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/auto_lock.h"
#include "platform/base/mem_allocator.h"
#include "splitter/pull_run.h"
#include "splitter/sequential_allocator.h"
#include "tests/splitter/memory_async_reader_support.h"

namespace {

using qor_test::CMemoryAsyncReader;
using Clock = std::chrono::steady_clock;

constexpr LONGLONG kUnits = CShiftPullPin::kUnitsPerByte;
constexpr LONG kBuffer = 65536;        // the pull reader's buffer size
constexpr std::chrono::seconds kDeadline{20};

constexpr LONGLONG Pos(LONGLONG llBytes) { return llBytes * kUnits; }

// One sample the owner received.
struct Received {
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  bool bDiscontinuity;
  std::vector<BYTE> bytes;  // its data, when the owner keeps it
};

enum class Event { kReceive, kEndOfStream, kError, kBeginFlush, kEndFlush };

// Everything the owner has seen so far.
struct Record {
  std::vector<Received> samples;
  std::vector<HRESULT> errors;
  int cEndOfStream = 0;
  int cBeginFlush = 0;
  std::vector<Event> events;
  int cInReceive = 0;                   // Receive calls not yet returned
  bool bLockedInFlush = false;          // the pull reader's lock was held in Begin/EndFlush
  bool bReceiveOpenAtEndFlush = false;  // a Receive was still running at EndFlush
  int cReaderEndFlushAtEndFlush = -1;   // the reader's EndFlush count at the owner's last EndFlush
};

// The owner: records every call, answers Receive and asks for jumps as
// scripted, and can take locks the way the filter does.
class CTestPullPin : public CShiftPullPin {
 public:
  explicit CTestPullPin(CMemoryAsyncReader* pReader) : m_pReader(pReader) {}
  ~CTestPullPin() override { Disconnect(); }

  // The Receive with this index (from 0) answers hr; the others S_OK.
  void AnswerReceive(size_t n, HRESULT hr) { Locked([&] { m_receiveAnswers[n] = hr; }); }
  // The Receive with this index asks the run to continue at llPosition.
  void JumpAfter(size_t n, LONGLONG llPosition) { Locked([&] { m_jumps[n] = llPosition; }); }
  // The Receive with this index waits until Unblock.
  void BlockReceive(size_t n) { Locked([&] { m_nBlocked = n; }); }
  void Unblock() {
    Locked([&] { m_bUnblocked = true; });
    m_cv.notify_all();
  }
  // Locks the owner's flushes and Receive take, as the filter's would.
  void UseLocks(CCritSec* pFilterLock, CCritSec* pReceiveLock) {
    m_pFilterLock = pFilterLock;
    m_pReceiveLock = pReceiveLock;
  }
  void KeepBytes(bool bKeep) { m_bKeepBytes = bKeep; }
  // Each sample joins pInput's pending run and all of it but the last
  // cbKeep bytes is consumed, as the filter's step does with the parser's
  // incomplete packet; a sample the run refuses fails Receive.
  void AppendTo(CSequentialAllocator* pInput, LONG cbKeep) {
    m_pAppend = pInput;
    m_cbKeep = cbKeep;
  }

  Record Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_record;
  }
  // Waits for a state of the record; FALSE after a generous deadline.
  template <class Pred>
  bool WaitUntil(Pred pred) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, kDeadline, [&] { return pred(m_record); });
  }
  bool WaitForSamples(size_t n) {
    return WaitUntil([n](const Record& r) { return r.samples.size() >= n; });
  }

  HRESULT Receive(IMediaSample* pSample) override {
    std::unique_ptr<CAutoLock> receiveLock;
    if (m_pReceiveLock) receiveLock = std::make_unique<CAutoLock>(m_pReceiveLock);
    Received received{};
    pSample->GetTime(&received.tStart, &received.tStop);
    received.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
    HRESULT hrAppend = S_OK;
    if (m_pAppend) {
      hrAppend = m_pAppend->AddSample(pSample);
      LONG cbPending = 0;
      (void)m_pAppend->GetPending(&cbPending);
      if (SUCCEEDED(hrAppend)) hrAppend = m_pAppend->Consume(cbPending - std::min(cbPending, m_cbKeep));
    }
    if (m_bKeepBytes) {
      BYTE* pData = nullptr;
      pSample->GetPointer(&pData);
      received.bytes.assign(pData, pData + pSample->GetActualDataLength());
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    const size_t n = m_record.samples.size();
    m_record.samples.push_back(std::move(received));
    m_record.events.push_back(Event::kReceive);
    ++m_record.cInReceive;
    m_cv.notify_all();
    if (n == m_nBlocked) m_cv.wait(lock, [&] { return m_bUnblocked; });
    --m_record.cInReceive;
    auto jump = m_jumps.find(n);
    if (jump != m_jumps.end()) JumpAfterThisSample(jump->second);
    if (FAILED(hrAppend)) return hrAppend;
    auto it = m_receiveAnswers.find(n);
    return it == m_receiveAnswers.end() ? S_OK : it->second;
  }

  HRESULT EndOfStream() override {
    Note([&] {
      ++m_record.cEndOfStream;
      m_record.events.push_back(Event::kEndOfStream);
    });
    return S_OK;
  }

  void OnError(HRESULT hr) override {
    Note([&] {
      m_record.errors.push_back(hr);
      m_record.events.push_back(Event::kError);
    });
  }

  HRESULT BeginFlush() override {
    std::unique_ptr<CAutoLock> filterLock;
    if (m_pFilterLock) filterLock = std::make_unique<CAutoLock>(m_pFilterLock);
    const bool bLocked = CritCheckIn(&m_AccessLock);
    Note([&] {
      m_record.bLockedInFlush |= bLocked;
      ++m_record.cBeginFlush;
      m_record.events.push_back(Event::kBeginFlush);
    });
    return S_OK;
  }

  HRESULT EndFlush() override {
    std::unique_ptr<CAutoLock> receiveLock;
    if (m_pReceiveLock) receiveLock = std::make_unique<CAutoLock>(m_pReceiveLock);
    const bool bLocked = CritCheckIn(&m_AccessLock);
    const int cReaderEndFlush = m_pReader->EndFlushCalls();
    Note([&] {
      m_record.bLockedInFlush |= bLocked;
      m_record.bReceiveOpenAtEndFlush |= m_record.cInReceive > 0;
      m_record.cReaderEndFlushAtEndFlush = cReaderEndFlush;
      m_record.events.push_back(Event::kEndFlush);
    });
    return S_OK;
  }

 private:
  template <class F>
  void Locked(F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    f();
  }
  template <class F>
  void Note(F f) {
    Locked(f);
    m_cv.notify_all();
  }

  CMemoryAsyncReader* const m_pReader;                // the reader, to look at its flushes
  mutable std::mutex m_mutex;                         // guards the record and the script
  std::condition_variable m_cv;                       // signalled on every call noted
  Record m_record;                                    // what has been seen
  std::map<size_t, HRESULT> m_receiveAnswers;         // scripted Receive results by index
  std::map<size_t, LONGLONG> m_jumps;                 // scripted jumps by Receive index
  size_t m_nBlocked = SIZE_MAX;                       // index of the Receive that waits
  bool m_bUnblocked = false;                          // the waiting Receive may return
  CCritSec* m_pFilterLock = nullptr;                  // taken by BeginFlush; borrowed
  CCritSec* m_pReceiveLock = nullptr;                 // taken by Receive and EndFlush; borrowed
  bool m_bKeepBytes = true;                           // copy each sample's data
  CSequentialAllocator* m_pAppend = nullptr;          // the run samples join, if any; borrowed
  LONG m_cbKeep = 0;                                  // bytes of it left unconsumed
};

class ShiftPullPinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    m_pAlloc = new CMemAllocator(NAME("input"), nullptr, &hr);
    m_pAlloc->AddRef();
    ASSERT_EQ(hr, S_OK);
    Fresh();
  }

  void TearDown() override {
    DropPin();
    m_pAlloc->Release();
  }

  // Destroys the pull reader; no reference may be left behind.
  void DropPin() {
    m_pPin.reset();
    if (m_pReader) {
      EXPECT_EQ(m_pReader->RefCount(), 0) << "a reference on the reader was kept";
    }
    EXPECT_EQ(AllocatorRefs(), 1u) << "a reference on the allocator was kept";
  }

  // A new reader and pull reader, for the next case of a table.
  void Fresh() {
    DropPin();
    m_pReader = std::make_unique<CMemoryAsyncReader>();
    m_pPin = std::make_unique<CTestPullPin>(m_pReader.get());
  }

  // Connects with the input's length and the reader's alignment.
  void Connect(LONGLONG llLength, LONG lAlign = 1) {
    m_pReader->SetLength(llLength);
    m_pReader->SetAlignment(lAlign);
    ASSERT_EQ(m_pPin->Connect(m_pReader.get(), m_pAlloc), S_OK);
  }

  ULONG AllocatorRefs() {
    m_pAlloc->AddRef();
    return m_pAlloc->Release();
  }

  // Every buffer of the (committed) allocator can be taken at once: the run
  // released all it got.
  void ExpectAllBuffersFree() {
    ALLOCATOR_PROPERTIES props = {};
    m_pAlloc->GetProperties(&props);
    std::vector<IMediaSample*> taken;
    for (LONG i = 0; i < props.cBuffers; ++i) {
      IMediaSample* pSample = nullptr;
      EXPECT_EQ(m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK) << "buffer " << i;
      if (pSample) taken.push_back(pSample);
    }
    for (IMediaSample* pSample : taken) pSample->Release();
  }

  // The worker has ended this many runs (it flushes the reader after each).
  bool WaitForRunsEnded(int n) { return m_pReader->WaitForBeginFlushCalls(n); }

  // The worker polls: n more length queries after the current count.
  bool WaitForPolls(int n) { return m_pReader->WaitForLengthCalls(m_pReader->LengthCalls() + n); }

  void ExpectSample(const Received& r, LONGLONG llFirst, LONGLONG llEnd, REFERENCE_TIME tStart,
                    REFERENCE_TIME tStop, bool bDiscontinuity) {
    EXPECT_EQ(r.tStart, tStart);
    EXPECT_EQ(r.tStop, tStop);
    EXPECT_EQ(r.bDiscontinuity, bDiscontinuity);
    EXPECT_TRUE(r.bytes == m_pReader->Expected(llFirst, static_cast<LONG>(llEnd - llFirst)))
        << "bytes of " << llFirst << ".." << llEnd;
  }

  std::unique_ptr<CMemoryAsyncReader> m_pReader;  // the upstream reader
  IMemAllocator* m_pAlloc = nullptr;              // the allocator proposed, one reference
  std::unique_ptr<CTestPullPin> m_pPin;           // the pull reader under test
};

// ---------------------------------------------------------------- rounding

struct AlignCase {
  LONGLONG x;
  LONG lAlign;
  LONGLONG llDown;
  LONGLONG llUp;
};

TEST(ShiftPullPinAlignTest, RoundsToPowersOfTwoWithASignExtendedMask) {
  const AlignCase cases[] = {
      {5, 1, 5, 5},
      {0, 512, 0, 0},
      {512, 512, 512, 512},
      {1000001, 512, 999936, 1000448},
      {5000001, 512, 4999680, 5000192},
      // The mask keeps the bits above 32: a zero-extended one would not.
      {0x140000001LL, 0x40000000, 0x140000000LL, 0x180000000LL},
      {-1, 512, -512, 0},
  };
  for (const AlignCase& c : cases) {
    EXPECT_EQ(CPullRun::AlignDown(c.x, c.lAlign), c.llDown) << c.x << " / " << c.lAlign;
    EXPECT_EQ(CPullRun::AlignUp(c.x, c.lAlign), c.llUp) << c.x << " / " << c.lAlign;
  }
}

// ---------------------------------------------------------------- connection

TEST_F(ShiftPullPinTest, ConnectAdoptsTheProposedAllocatorWithThreeBuffersOf64K) {
  Connect(100000);
  EXPECT_EQ(m_pPin->GetReader(), static_cast<IAsyncReader*>(m_pReader.get()));
  const ALLOCATOR_PROPERTIES request = m_pReader->LastRequest();
  EXPECT_EQ(request.cBuffers, 3);
  EXPECT_EQ(request.cbBuffer, kBuffer);
  EXPECT_EQ(request.cbAlign, 0);
  EXPECT_EQ(request.cbPrefix, 0);
  EXPECT_EQ(m_pReader->LengthCalls(), 1);
  EXPECT_EQ(m_pReader->RefCount(), 1);
  EXPECT_EQ(AllocatorRefs(), 2u);

  // A second connection changes nothing.
  CMemoryAsyncReader other;
  EXPECT_EQ(m_pPin->Connect(&other, m_pAlloc), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(m_pPin->GetReader(), static_cast<IAsyncReader*>(m_pReader.get()));
  EXPECT_EQ(other.RefCount(), 0);
  EXPECT_EQ(m_pReader->RefCount(), 1);

  EXPECT_EQ(m_pPin->Disconnect(), S_OK);
  EXPECT_EQ(m_pPin->GetReader(), nullptr);
  EXPECT_EQ(m_pReader->RefCount(), 0);
  EXPECT_EQ(AllocatorRefs(), 1u);
}

struct ConnectFailureCase {
  const char* name;
  void (*script)(CMemoryAsyncReader&);
  HRESULT hrExpected;
};

TEST_F(ShiftPullPinTest, FailedConnectionsHoldNothing) {
  const ConnectFailureCase cases[] = {
      {"peer without IAsyncReader", [](CMemoryAsyncReader& r) { r.SetOffersReader(false); }, E_NOINTERFACE},
      {"allocator request fails",
       [](CMemoryAsyncReader& r) {
         r.SetAllocatorMode(CMemoryAsyncReader::AllocatorMode::kFail);
         r.SetAllocatorResult(E_OUTOFMEMORY);
       },
       E_OUTOFMEMORY},
      {"length query fails", [](CMemoryAsyncReader& r) { r.SetLengthResult(E_FAIL); }, E_FAIL},
      {"reader declines the proposed allocator",
       [](CMemoryAsyncReader& r) { r.SetAllocatorMode(CMemoryAsyncReader::AllocatorMode::kDecline); },
       VFW_E_NO_ALLOCATOR},
  };
  for (const ConnectFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryAsyncReader reader;
    reader.SetLength(100000);
    c.script(reader);
    CTestPullPin pin(&reader);
    EXPECT_EQ(pin.Connect(&reader, m_pAlloc), c.hrExpected);
    EXPECT_EQ(pin.GetReader(), nullptr);
    EXPECT_EQ(reader.RefCount(), 0);
    EXPECT_EQ(AllocatorRefs(), 1u);
    if (IMemAllocator* pOwn = reader.OwnAllocator()) {
      pOwn->AddRef();
      EXPECT_EQ(pOwn->Release(), 1u) << "only the reader holds its own allocator";
    }
    EXPECT_EQ(pin.Active(), E_UNEXPECTED);
  }
}

TEST_F(ShiftPullPinTest, WithoutAProposalTheReadersOwnAllocatorIsUsed) {
  m_pReader->SetAllocatorMode(CMemoryAsyncReader::AllocatorMode::kDecline);
  m_pReader->SetLength(100000);
  ASSERT_EQ(m_pPin->Connect(m_pReader.get(), nullptr), S_OK);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(1));
  ExpectSample(m_pPin->Snapshot().samples[0], 0, kBuffer, 0, Pos(kBuffer), true);
}

TEST_F(ShiftPullPinTest, ThreadControlWithoutConnectionOrThread) {
  EXPECT_EQ(m_pPin->Active(), E_UNEXPECTED);
  EXPECT_EQ(m_pPin->Inactive(), S_OK);
  Connect(100000);
  EXPECT_EQ(m_pPin->Inactive(), S_OK);
  EXPECT_EQ(m_pReader->BeginFlushCalls(), 0) << "no worker, nothing to stop";
  EXPECT_TRUE(m_pPin->Snapshot().events.empty());
}

TEST_F(ShiftPullPinTest, DisconnectWhileStartedEndsTheWorker) {
  Connect(65535);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(WaitForPolls(2));
  EXPECT_EQ(m_pPin->Disconnect(), S_OK);
  EXPECT_FALSE(m_pPin->ThreadExists());
  EXPECT_EQ(m_pReader->RefCount(), 0);
  EXPECT_EQ(AllocatorRefs(), 1u);
  IMediaSample* pSample = nullptr;
  EXPECT_EQ(m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
}

// ---------------------------------------------------------------- one run

// A buffer the run should deliver: its bytes and times.
struct ExpectedSample {
  LONGLONG llFirst;  // first byte read
  LONGLONG llEnd;    // byte after the last one read
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  bool bDiscontinuity;
  bool bAligned;     // read with SyncReadAligned, else with SyncRead
};

struct RunCase {
  const char* name;
  LONGLONG llLength;
  LONG lAlign;
  LONGLONG llStart;  // position handed to Seek before the run
  bool bLengthFails; // the reader's length query fails once connected
  std::vector<ExpectedSample> samples;
  bool bEndOfStream;
};

// Every byte of a finished input is handed over, whole buffers first and the
// rest once it has waited at the live edge; then the run only polls.
TEST_F(ShiftPullPinTest, RunsReadWholeBuffersThenTheRestAtTheLiveEdge) {
  const LONGLONG t64K = Pos(kBuffer);
  const RunCase cases[] = {
      {"empty input", 0, 1, 0, false, {}, true},
      {"start at the length", 100000, 1, Pos(100000), false, {}, true},
      {"start beyond the length", 100000, 1, Pos(200000), false, {}, true},
      {"length unknown at the start", 100000, 1, 0, true, {}, true},
      {"one byte short of a buffer", 65535, 1, 0, false, {{0, 65535, 0, Pos(65535), true, true}}, false},
      {"exactly one buffer", 65536, 1, 0, false, {{0, 65536, 0, t64K, true, true}}, false},
      {"one buffer and a part", 100000, 1, 0, false,
       {{0, 65536, 0, t64K, true, true}, {65536, 100000, t64K, Pos(100000), false, true}}, false},
      {"several buffers, only the first discontinuous",
       200000,
       1,
       0,
       false,
       {{0, 65536, 0, t64K, true, true},
        {65536, 131072, t64K, 2 * t64K, false, true},
        {131072, 196608, 2 * t64K, 3 * t64K, false, true},
        {196608, 200000, 3 * t64K, Pos(200000), false, true}},
       false},
      {"start rounded down to the alignment", 1065472, 512, Pos(1000001), false,
       {{999936, 1065472, 0, t64K, true, true}}, false},
      // Less than a buffer off the alignment: read unaligned, to the last byte.
      {"a short tail off the alignment", 1065000, 512, Pos(999936), false,
       {{999936, 1065000, 0, Pos(1065000 - 999936), true, false}}, false},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Connect(c.llLength, c.lAlign);
    if (c.bLengthFails) m_pReader->SetLengthResult(E_FAIL);
    ASSERT_EQ(m_pPin->Seek(c.llStart, Pos(c.llLength)), S_OK);
    const int cFlushesBefore = m_pReader->BeginFlushCalls();
    ASSERT_EQ(m_pPin->Active(), S_OK);

    if (c.bEndOfStream) {
      ASSERT_TRUE(WaitForRunsEnded(cFlushesBefore + 1));
    } else {
      ASSERT_TRUE(m_pPin->WaitForSamples(c.samples.size()));
      // Then it only polls, a length query about every 100 ms.
      const int cBase = m_pReader->LengthCalls();
      ASSERT_TRUE(m_pReader->WaitForLengthCalls(cBase + 4));
      const auto times = m_pReader->LengthTimes();
      for (int i = cBase + 2; i <= cBase + 3; ++i) {
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(90)) << "poll " << i;
      }
    }
    const Record r = m_pPin->Snapshot();
    ASSERT_EQ(r.samples.size(), c.samples.size());
    size_t cAligned = 0;
    for (size_t i = 0; i < c.samples.size(); ++i) {
      const ExpectedSample& e = c.samples[i];
      ExpectSample(r.samples[i], e.llFirst, e.llEnd, e.tStart, e.tStop, e.bDiscontinuity);
      cAligned += e.bAligned ? 1 : 0;
    }
    EXPECT_EQ(r.cEndOfStream, c.bEndOfStream ? 1 : 0);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(m_pReader->Reads().size(), cAligned);
    EXPECT_EQ(m_pReader->UnalignedReads().size(), c.samples.size() - cAligned);

    ASSERT_EQ(m_pPin->Inactive(), S_OK);
    const Record after = m_pPin->Snapshot();
    EXPECT_EQ(after.cEndOfStream, r.cEndOfStream) << "stopping signals nothing";
    EXPECT_TRUE(after.errors.empty());
  }
}

// A reader with 512-byte alignment at the live edge: the short read ends
// off the alignment; when the input grows, the next read continues at the
// very next byte and ends on a boundary, and the reads after it are aligned.
TEST_F(ShiftPullPinTest, AfterAShortReadTheNextReadComesBackToTheAlignment) {
  Connect(1000, 512);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(1));
  m_pReader->SetLength(200000);
  ASSERT_TRUE(m_pPin->WaitForSamples(5));
  const Record r = m_pPin->Snapshot();
  ASSERT_EQ(r.samples.size(), 5u);
  ExpectSample(r.samples[0], 0, 1000, 0, Pos(1000), true);
  ExpectSample(r.samples[1], 1000, 66048, Pos(1000), Pos(66048), false);
  ExpectSample(r.samples[2], 66048, 131584, Pos(66048), Pos(131584), false);
  ExpectSample(r.samples[3], 131584, 197120, Pos(131584), Pos(197120), false);
  ExpectSample(r.samples[4], 197120, 200000, Pos(197120), Pos(200000), false);
  EXPECT_EQ(m_pReader->Reads().size(), 2u) << "the two reads on the alignment";
  EXPECT_EQ(m_pReader->UnalignedReads().size(), 3u);
  EXPECT_TRUE(r.errors.empty());
}

TEST_F(ShiftPullPinTest, AGrowingInputDeliversTheNextBufferOnceItIsWritten) {
  Connect(65536);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(1));
  ASSERT_TRUE(WaitForPolls(2));
  EXPECT_EQ(m_pPin->Snapshot().samples.size(), 1u);

  const Clock::time_point written = Clock::now();
  m_pReader->SetLength(131072);
  ASSERT_TRUE(m_pPin->WaitForSamples(2));
  // Within about one wait of 100 ms; generously bounded for a loaded machine.
  EXPECT_LT(Clock::now() - written, std::chrono::seconds(5));

  const Record r = m_pPin->Snapshot();
  ExpectSample(r.samples[1], 65536, 131072, Pos(65536), Pos(131072), false);
  const auto reads = m_pReader->Reads();
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_GE(reads[1].llLengthAtRead, 131072) << "read before the data was written";
  EXPECT_EQ(r.cEndOfStream, 0);
}

// A source whose length runs ahead of its data (the total of a file still
// arriving): a read finds nothing, and the run waits and reads again. The
// buffer of that read must not leave a hole in the input allocator's run:
// the bytes read once they arrive must continue the pending tail (else they
// are refused and the stream ends), and the reads that find nothing must not
// each take one more buffer until the reader waits for one the run holds.
TEST_F(ShiftPullPinTest, AReadThatFindsNothingLeavesNoHoleInTheInputRun) {
  HRESULT hr = S_OK;
  CSequentialAllocator* pInput = new CSequentialAllocator(nullptr, &hr);
  pInput->AddRef();
  ASSERT_EQ(hr, S_OK);
  m_pAlloc->Release();
  m_pAlloc = pInput;
  std::vector<BYTE> data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = CMemoryAsyncReader::PatternByte(LONGLONG(i));
  m_pReader->SetData(std::vector<BYTE>(data.begin(), data.begin() + 100000));
  Connect(200000);  // 100,000 bytes promised that are not there yet
  m_pPin->AppendTo(pInput, 1000);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(2));
  // Each poll is followed by a read that finds nothing; with three buffers,
  // two such reads are enough to use up the free ones.
  if (!WaitForPolls(3)) {
    pInput->Decommit();  // ends the wait, so that the pin can stop
    (void)pInput->ConsumeAll();
    FAIL() << "the reader waits for a buffer its own run holds";
  }
  EXPECT_EQ(m_pPin->Snapshot().samples.size(), 2u);

  m_pReader->SetData(data);
  ASSERT_TRUE(m_pPin->WaitForSamples(6));
  const Record r = m_pPin->Snapshot();
  EXPECT_TRUE(r.errors.empty());
  ExpectSample(r.samples[1], 65536, 100000, Pos(65536), Pos(100000), false);
  // The first bytes that arrive fill the rest of the buffer the short read
  // began; the reads after it take whole buffers again.
  ExpectSample(r.samples[2], 100000, 131072, Pos(100000), Pos(131072), false);
  ExpectSample(r.samples[3], 131072, 196608, Pos(131072), Pos(196608), false);
  ExpectSample(r.samples[5], 262144, 300000, Pos(262144), Pos(300000), false);
  ASSERT_EQ(m_pPin->Inactive(), S_OK);
  EXPECT_EQ(pInput->ConsumeAll(), S_OK);
}

// A recording truncated in place and written anew: its length falls below
// what the run has handed over. The run ends with one error and reads
// nothing more, also once the new file has grown past the old end (reading
// on from there would splice the new file's middle onto the old one).
TEST_F(ShiftPullPinTest, AnInputCutBelowWhatWasHandedOverEndsTheRunWithOneError) {
  const LONGLONG cuts[] = {0, 50000, 99999};
  for (const LONGLONG llCut : cuts) {
    SCOPED_TRACE(testing::Message() << "cut to " << llCut);
    Fresh();
    Connect(100000);
    ASSERT_EQ(m_pPin->Active(), S_OK);
    ASSERT_TRUE(m_pPin->WaitForSamples(2));
    ASSERT_TRUE(WaitForPolls(2));  // at the end of the data, waiting
    m_pReader->SetLength(llCut);
    ASSERT_TRUE(m_pPin->WaitUntil([](const Record& r) { return !r.errors.empty(); }));
    ASSERT_TRUE(WaitForRunsEnded(1));
    m_pReader->SetLength(400000);
    // The worker waits for a command now; only a new start reads again.
    EXPECT_FALSE(m_pPin->GetStatus().bRunning);
    const Record r = m_pPin->Snapshot();
    EXPECT_EQ(2u, r.samples.size());
    EXPECT_EQ((std::vector<HRESULT>{CShiftPullPin::kTruncatedInPlace}), r.errors);
    EXPECT_EQ(0, r.cEndOfStream);
    ASSERT_EQ(m_pPin->Inactive(), S_OK);
  }
}

TEST_F(ShiftPullPinTest, AFailingLengthQueryDuringARunOnlyWaits) {
  Connect(65536);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(1));
  m_pReader->SetLengthResult(E_FAIL);
  m_pReader->SetLength(300000);
  ASSERT_TRUE(WaitForPolls(3));
  EXPECT_EQ(m_pPin->Snapshot().samples.size(), 1u);
  m_pReader->SetLengthResult(S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(3));
  const Record r = m_pPin->Snapshot();
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.cEndOfStream, 0);
}

struct JumpCase {
  const char* name;
  LONG lAlign;
  LONGLONG llStart;          // byte the run starts at
  LONGLONG llJump;           // byte the first Receive asks to continue at, or -1
  LONGLONG llSecond;         // first byte of the second sample
  REFERENCE_TIME tSecond;    // its start time
  bool bSecondDiscontinuous;
};

TEST_F(ShiftPullPinTest, JumpsMoveTheRunButNotItsStart) {
  const JumpCase cases[] = {
      {"jump", 1, 0, 5000000, 5000000, Pos(5000000), true},
      {"jump rounded down to the alignment", 512, 0, 5000001, 4999680, Pos(4999680), true},
      {"times stay relative to the run start", 1, 1000000, 5000000, 5000000, Pos(4000000), true},
      {"no jump leaves the run where it is", 1, 0, -1, 65536, Pos(65536), false},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Connect(5100000, c.lAlign);
    if (c.llJump >= 0) m_pPin->JumpAfter(0, Pos(c.llJump));
    ASSERT_EQ(m_pPin->Seek(Pos(c.llStart), 0), S_OK);
    ASSERT_EQ(m_pPin->Active(), S_OK);
    ASSERT_TRUE(m_pPin->WaitForSamples(2));
    const Record r = m_pPin->Snapshot();
    ExpectSample(r.samples[1], c.llSecond, c.llSecond + kBuffer, c.tSecond, c.tSecond + Pos(kBuffer),
                 c.bSecondDiscontinuous);
    EXPECT_TRUE(r.errors.empty());
  }
}

// A jump asked for by a sample the owner then refuses ends with that run:
// the next run starts at its own start and reads on from there.
TEST_F(ShiftPullPinTest, AJumpFromARefusedSampleIsForgotten) {
  Connect(5100000);
  m_pPin->JumpAfter(0, Pos(5000000));
  m_pPin->AnswerReceive(0, S_FALSE);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(WaitForRunsEnded(1));
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(3));
  const Record r = m_pPin->Snapshot();
  ExpectSample(r.samples[1], 0, kBuffer, 0, Pos(kBuffer), true);
  ExpectSample(r.samples[2], kBuffer, 2 * kBuffer, Pos(kBuffer), Pos(2 * kBuffer), false);
}

// ---------------------------------------------------------------- ends of a run

struct ReceiveAnswerCase {
  const char* name;
  size_t nRefused;  // index of the Receive that does not answer S_OK
  HRESULT hr;
  std::vector<HRESULT> errors;
};

TEST_F(ShiftPullPinTest, ARefusedOrFailedSampleEndsTheRun) {
  const ReceiveAnswerCase cases[] = {
      {"refused first sample", 0, S_FALSE, {}},
      {"refused later sample", 1, S_FALSE, {}},
      {"failed first sample", 0, E_FAIL, {E_FAIL}},
      {"failed later sample", 2, VFW_E_WRONG_STATE, {VFW_E_WRONG_STATE}},
  };
  for (const ReceiveAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Connect(1000000);
    m_pPin->AnswerReceive(c.nRefused, c.hr);
    ASSERT_EQ(m_pPin->Active(), S_OK);
    ASSERT_TRUE(WaitForRunsEnded(1));
    Record r = m_pPin->Snapshot();
    EXPECT_EQ(r.samples.size(), c.nRefused + 1);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.cEndOfStream, 0);
    ExpectAllBuffersFree();

    // The worker is still there and runs again on the next start.
    ASSERT_EQ(m_pPin->Active(), S_OK);
    ASSERT_TRUE(m_pPin->WaitForSamples(c.nRefused + 2));
    r = m_pPin->Snapshot();
    ExpectSample(r.samples[c.nRefused + 1], 0, kBuffer, 0, Pos(kBuffer), true);
  }
}

TEST_F(ShiftPullPinTest, AFailedReadReleasesTheBufferAndReportsTheError) {
  Connect(1000000);
  m_pReader->SetReadResult(E_ACCESSDENIED);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(WaitForRunsEnded(1));
  const Record r = m_pPin->Snapshot();
  EXPECT_TRUE(r.samples.empty());
  EXPECT_EQ(r.errors, std::vector<HRESULT>{E_ACCESSDENIED});
  EXPECT_EQ(r.cEndOfStream, 0);
  EXPECT_EQ(m_pReader->Reads().size(), 1u);
  ExpectAllBuffersFree();
}

TEST_F(ShiftPullPinTest, ABufferThatCannotBeHadReportsTheError) {
  Connect(65536);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(1));
  ASSERT_TRUE(WaitForPolls(1));
  m_pAlloc->Decommit();
  m_pReader->SetLength(200000);
  ASSERT_TRUE(WaitForRunsEnded(1));
  const Record r = m_pPin->Snapshot();
  EXPECT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.errors, std::vector<HRESULT>{VFW_E_NOT_COMMITTED});
}

TEST_F(ShiftPullPinTest, CancelledRequestsAreCollectedAfterARun) {
  HRESULT hr = S_OK;
  IMemAllocator* pOther = new CMemAllocator(NAME("other"), nullptr, &hr);
  pOther->AddRef();
  ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
  ASSERT_EQ(pOther->SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(pOther->Commit(), S_OK);
  IMediaSample* pSample = nullptr;
  ASSERT_EQ(pOther->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
  m_pReader->QueueCancelled(pSample);
  pSample->Release();

  Connect(0);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitUntil([](const Record& r) { return r.cEndOfStream == 1; }));
  ASSERT_EQ(m_pPin->Inactive(), S_OK);
  EXPECT_EQ(m_pReader->SamplesReturned(), 1);
  // Released: the allocator's one buffer is free again.
  pSample = nullptr;
  EXPECT_EQ(pOther->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  if (pSample) pSample->Release();
  pOther->Decommit();
  pOther->Release();
}

TEST_F(ShiftPullPinTest, InactiveWhileWaitingForDataLeavesPromptly) {
  Connect(65536);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(1));
  ASSERT_TRUE(WaitForPolls(3));
  const Clock::time_point before = Clock::now();
  EXPECT_EQ(m_pPin->Inactive(), S_OK);
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5)) << "about one wait of 100 ms";
  EXPECT_FALSE(m_pPin->ThreadExists());
  const Record r = m_pPin->Snapshot();
  EXPECT_EQ(r.cEndOfStream, 0);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.samples.size(), 1u);
  IMediaSample* pSample = nullptr;
  EXPECT_EQ(m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED)
      << "stopping decommits the allocator";
}

// ---------------------------------------------------------------- seeking

TEST_F(ShiftPullPinTest, SeekWhileStoppedOnlyMovesTheNextStart) {
  std::vector<BYTE> data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
  m_pReader->SetData(data);
  ASSERT_EQ(m_pPin->Connect(m_pReader.get(), m_pAlloc), S_OK);
  const int cLength = m_pReader->LengthCalls();
  EXPECT_EQ(m_pPin->Seek(Pos(100000), Pos(300000)), S_OK);
  EXPECT_TRUE(m_pPin->Snapshot().events.empty()) << "no flush without a run";
  EXPECT_EQ(m_pReader->BeginFlushCalls(), 0);
  EXPECT_EQ(m_pReader->LengthCalls(), cLength);
  EXPECT_FALSE(m_pPin->ThreadExists());

  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(1));
  const Received first = m_pPin->Snapshot().samples[0];
  ExpectSample(first, 100000, 100000 + kBuffer, 0, Pos(kBuffer), true);
  EXPECT_EQ(first.bytes[0], data[100000]);
}

// An input that ends three whole buffers after byte 100,000.
constexpr LONGLONG kSeekInput = 100000 + 3 * kBuffer;

// Checks a seek from 0 to byte 100,000 on kSeekInput bytes: the old run's
// samples all come before the end of the flush, and the new run starts at
// the new start with a discontinuity.
void ExpectSeekToByte100000(const Record& r, const CMemoryAsyncReader& reader) {
  EXPECT_FALSE(r.bLockedInFlush) << "the owner was flushed under the pull reader's lock";
  EXPECT_FALSE(r.bReceiveOpenAtEndFlush) << "the flush ended while the old run delivered";
  size_t nSample = 0;
  size_t nBegin = SIZE_MAX, nEnd = SIZE_MAX, nOld = 0;
  for (size_t i = 0; i < r.events.size(); ++i) {
    if (r.events[i] == Event::kBeginFlush) nBegin = i;
    if (r.events[i] == Event::kEndFlush) nEnd = i;
    if (r.events[i] != Event::kReceive) continue;
    const Received& s = r.samples[nSample++];
    if (nEnd == SIZE_MAX) {
      ++nOld;
      continue;
    }
    // The new run: 100,000 .. 296,608 in three whole buffers.
    const size_t k = nSample - 1 - nOld;
    EXPECT_EQ(s.tStart, Pos(kBuffer * static_cast<LONGLONG>(k))) << "new sample " << k;
    EXPECT_EQ(s.bDiscontinuity, k == 0) << "new sample " << k;
    EXPECT_TRUE(s.bytes == reader.Expected(100000 + kBuffer * static_cast<LONGLONG>(k), kBuffer));
  }
  ASSERT_NE(nBegin, SIZE_MAX);
  ASSERT_NE(nEnd, SIZE_MAX);
  EXPECT_LT(nBegin, nEnd);
  EXPECT_EQ(r.samples.size() - nOld, 3u);
  for (size_t k = 0; k < nOld; ++k) {
    EXPECT_EQ(r.samples[k].tStart, Pos(kBuffer * static_cast<LONGLONG>(k))) << "old sample " << k;
  }
  EXPECT_EQ(r.cEndOfStream, 0);
  EXPECT_TRUE(r.errors.empty());
}

TEST_F(ShiftPullPinTest, SeekWhileWaitingForDataRestartsAtTheNewStart) {
  Connect(kSeekInput);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  // Four whole buffers and the rest.
  ASSERT_TRUE(m_pPin->WaitForSamples(5));
  ASSERT_TRUE(WaitForPolls(2));
  const int cReaderEndFlush = m_pReader->EndFlushCalls();

  EXPECT_EQ(m_pPin->Seek(Pos(100000), Pos(kSeekInput)), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(8));
  const Record r = m_pPin->Snapshot();
  ExpectSeekToByte100000(r, *m_pReader);
  // The run ended and the worker flushed the reader before the owner's flush ended.
  EXPECT_GE(r.cReaderEndFlushAtEndFlush, cReaderEndFlush + 2);
  ASSERT_EQ(r.events.size(), 10u);
  EXPECT_EQ(r.events[5], Event::kBeginFlush);
  EXPECT_EQ(r.events[6], Event::kEndFlush);
}

TEST_F(ShiftPullPinTest, SeekDuringADeliveryEndsTheFlushOnlyAfterIt) {
  Connect(kSeekInput);
  m_pPin->BlockReceive(1);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitUntil([](const Record& r) { return r.cInReceive == 1 && r.samples.size() == 2; }));

  std::future<HRESULT> seek = std::async(std::launch::async, [&] { return m_pPin->Seek(Pos(100000), 0); });
  ASSERT_TRUE(m_pPin->WaitUntil([](const Record& r) { return !r.events.empty() && r.events.back() == Event::kBeginFlush; }));
  EXPECT_EQ(seek.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the seek cannot finish while the run delivers";
  m_pPin->Unblock();
  EXPECT_EQ(seek.get(), S_OK);
  ASSERT_TRUE(m_pPin->WaitUntil([](const Record& r) {
    size_t nAfter = 0;
    bool bEnded = false;
    for (Event e : r.events) {
      if (e == Event::kEndFlush) bEnded = true;
      if (bEnded && e == Event::kReceive) ++nAfter;
    }
    return nAfter == 3;
  }));
  ExpectSeekToByte100000(m_pPin->Snapshot(), *m_pReader);
}

TEST_F(ShiftPullPinTest, SeekRestartsEvenWhenTheReaderCannotFlush) {
  Connect(kSeekInput);
  ASSERT_EQ(m_pPin->Active(), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(5));
  m_pReader->SetBeginFlushResult(E_FAIL);
  EXPECT_EQ(m_pPin->Seek(Pos(100000), 0), S_OK);
  ASSERT_TRUE(m_pPin->WaitForSamples(8));
  ExpectSeekToByte100000(m_pPin->Snapshot(), *m_pReader);

  // Stopping needs the reader's flush, so the worker goes on; disconnecting
  // must end it all the same, before the reader and allocator are let go.
  EXPECT_EQ(m_pPin->Inactive(), S_OK);
  EXPECT_TRUE(m_pPin->ThreadExists());
  EXPECT_EQ(m_pPin->Disconnect(), S_OK);
  EXPECT_FALSE(m_pPin->ThreadExists());
  EXPECT_EQ(m_pReader->RefCount(), 0);
  IMediaSample* pSample = nullptr;
  EXPECT_EQ(m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
}

// A seek on one thread while another activates and stops the pull reader
// under the owner's locks, as the filter's Pause and Stop do. The owner's
// flushes take those locks too, so a seek that flushed under the pull
// reader's lock would close a cycle (and could deadlock).
TEST_F(ShiftPullPinTest, SeeksRacingWithActivationDoNotDeadlock) {
  CCritSec filterLock, receiveLock;
  m_pPin->UseLocks(&filterLock, &receiveLock);
  m_pPin->KeepBytes(false);
  {
    CAutoLock lock(&filterLock);
    Connect(1LL << 30);
  }
  std::atomic<bool> bDone{false};
  auto seeker = std::async(std::launch::async, [&] {
    for (LONGLONG i = 0; !bDone.load(); ++i) m_pPin->Seek(Pos((i % 64) * 100000), 0);
  });
  auto controller = std::async(std::launch::async, [&] {
    bool bOverlapped = true;
    for (int i = 0; i < 100 && bOverlapped; ++i) {
      const int cFlushes = m_pPin->Snapshot().cBeginFlush;
      {
        CAutoLock filter(&filterLock);
        CAutoLock receive(&receiveLock);
        m_pPin->Active();
      }
      // Stop only once a seek has begun to flush this run.
      bOverlapped = m_pPin->WaitUntil([&](const Record& r) { return r.cBeginFlush > cFlushes; });
      CAutoLock filter(&filterLock);
      m_pPin->Inactive();
    }
    bDone = true;
    return bOverlapped;
  });
  if (controller.wait_for(std::chrono::seconds(120)) != std::future_status::ready ||
      seeker.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "seek and activation deadlocked\n");
    std::_Exit(1);
  }
  EXPECT_TRUE(controller.get()) << "a started run saw no seek";
  const Record r = m_pPin->Snapshot();
  EXPECT_FALSE(r.bLockedInFlush);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.cEndOfStream, 0);
  EXPECT_FALSE(m_pPin->ThreadExists());
}

}  // namespace
