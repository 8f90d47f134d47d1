#include "fuzz/splitter_fuzz_output_sink.h"

#include <cstring>

#include "platform/base/unknown.h"
#include "splitter/splitter_output_allocator.h"

namespace qor_fuzz {

CFuzzOutputSink::CFuzzOutputSink(std::wstring name, CSequentialAllocator* pInput, const ParseRun* pRun,
                                 const std::vector<BYTE>* pStream, CFuzzSampleHolder* pHolder)
    : CRecordingStreamSink(std::move(name)), m_pRun(pRun), m_pStream(pStream), m_pHolder(pHolder) {
  HRESULT hr = S_OK;
  m_pAlloc = new CSplitterOutputAllocator(pInput, &hr);
  Require(SUCCEEDED(hr), "an output allocator failed to build");
  m_pAlloc->NonDelegatingAddRef();
}

CFuzzOutputSink::~CFuzzOutputSink() { ReleaseAllocator(); }

void CFuzzOutputSink::ReleaseAllocator() {
  if (m_pAlloc == nullptr) return;
  m_pAlloc->NonDelegatingRelease();
  m_pAlloc = nullptr;
}

HRESULT CFuzzOutputSink::Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) {
  CRecordingStreamSink::Deliver(pData, cb, rtTime, bTimeValid);
  const ParseRun& run = *m_pRun;
  Require(run.p != nullptr, "a delivery outside ParseBuffer");
  Require(cb >= 0 && pData >= run.p && pData + cb <= run.p + run.cb, "a payload outside the bytes being parsed");
  const LONGLONG llOffset = run.llOffset + (pData - run.p);
  Require(cb == 0 || std::memcmp(pData, m_pStream->data() + llOffset, size_t(cb)) == 0,
          "a payload differs from the stream at its offset");
  m_offsets.push_back(llOffset);

  Require(m_pAlloc != nullptr, "a delivery after the end of the run");
  IMediaSample* pSample = m_pAlloc->CreateSample(pData, cb);
  Require(pSample != nullptr, "no output sample over a pending byte");
  BYTE* pSampleData = nullptr;
  pSample->GetPointer(&pSampleData);
  Require(pSampleData == pData, "an output sample that copied its payload");
  // Stamped as the output pin stamps it (no seek here, so no seek base).
  if (bTimeValid) {
    REFERENCE_TIME rtStart = rtTime;
    REFERENCE_TIME rtStop = rtTime + 1;
    pSample->SetTime(&rtStart, &rtStop);
    pSample->SetSyncPoint(TRUE);
  }
  pSample->SetActualDataLength(cb);
  m_pHolder->Take(pSample, llOffset, cb, rtTime, bTimeValid);
  return S_OK;
}

}  // namespace qor_fuzz
