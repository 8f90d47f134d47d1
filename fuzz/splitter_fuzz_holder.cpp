/*
 * Keeps output samples for a while and checks, as each one goes, that it still shows what was
 * recorded when it came. Take notes the expected offset, time and flags, then releases the sample
 * at once or trims the list to its limit. Both ways end in ReleaseAt, which does the checking; the
 * destructor bypasses it. SetBlock has to come before the first Take.
 */
#include "fuzz/splitter_fuzz_holder.h"

#include <cstring>

namespace qor_fuzz {

CFuzzSampleHolder::CFuzzSampleHolder(const SplitterKnobs& knobs, const std::vector<BYTE>& stream)
    : m_knobs(knobs), m_stream(stream), m_rng(knobs.scatterSeed * 2654435761u + 1) {}

CFuzzSampleHolder::~CFuzzSampleHolder() {
  for (const Held& h : m_kept) h.pSample->Release();
}

void CFuzzSampleHolder::Take(IMediaSample* pSample, const Delivery& d, REFERENCE_TIME rtSeekBase) {
  BYTE* pData = nullptr;
  pSample->GetPointer(&pData);
  const BYTE* pAnchor = HeldByte(pData, d.cb);
  Require(m_pBlock != nullptr && pAnchor >= m_pBlock, "an output sample before the input block");
  // The buffer number is a whole division: an anchor 5000 bytes into the block with 2048-byte
  // buffers gives 2.
  const Held held{pSample,      pData,           d.cb,
                  d.llOffset,   d.rtTime - rtSeekBase, d.bTimeValid,
                  d.bDiscontinuity, LONG((pAnchor - m_pBlock) / m_cbBuffer)};
  // Bit 0 is used first and the pattern repeats: 0x05 keeps the first and third of every eight
  // samples taken.
  const bool bKeep = (m_knobs.keepMask >> (m_cTaken++ % 8)) & 1;
  m_kept.push_back(held);
  if (!bKeep) {
    ReleaseAt(m_kept.size() - 1);
    return;
  }
  while (m_kept.size() > m_knobs.maxKept) ReleaseAt(NextToRelease());
}

// Needs a non-empty list: on an empty one size() - 1 would wrap and the modulo would divide by
// zero.
size_t CFuzzSampleHolder::NextToRelease() {
  switch (m_knobs.order) {
    case ReleaseOrder::kOldestFirst:
      return 0;
    case ReleaseOrder::kNewestFirst:
      return m_kept.size() - 1;
    case ReleaseOrder::kScattered:
      break;
  }
  m_rng = m_rng * 1103515245u + 12345u;
  // The low bits of such a generator repeat after short cycles, so they are shifted out first.
  return (m_rng >> 8) % m_kept.size();
}

bool CFuzzSampleHolder::ReleaseOneHolding(LONG n) {
  for (size_t i = 0; i < m_kept.size(); ++i) {
    if (m_kept[i].lBuffer != n) continue;
    ReleaseAt(i);
    return true;
  }
  return false;
}

void CFuzzSampleHolder::AfterBuffer(uint32_t cBuffersFed) {
  if (m_knobs.releaseEvery != 0 && cBuffersFed % m_knobs.releaseEvery == 0) ReleaseAll();
}

void CFuzzSampleHolder::ReleaseAll() {
  while (!m_kept.empty()) ReleaseAt(NextToRelease());
}

bool CFuzzSampleHolder::Holds(LONG n) const {
  for (const Held& h : m_kept) {
    if (h.lBuffer == n) return true;
  }
  return false;
}

void CFuzzSampleHolder::RequireNoneIn(const BYTE* p, LONG cb, const char* what) const {
  // Both ranges are half-open: a sample ending exactly at p does not overlap.
  for (const Held& h : m_kept) Require(h.pData + h.cb <= p || p + cb <= h.pData, what);
}

void CFuzzSampleHolder::ReleaseAt(size_t i) {
  // A copy, because erase destroys the entry while the checks below still need it.
  const Held h = m_kept[i];
  m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
  BYTE* pData = nullptr;
  h.pSample->GetPointer(&pData);
  Require(pData == h.pData && h.pSample->GetActualDataLength() == h.cb, "an output sample changed its bytes");
  // The sign is tested before the cast, and the bound before memcmp reads the stream.
  Require(h.llOffset >= 0 && size_t(h.llOffset) + size_t(h.cb) <= m_stream.size(),
          "an output sample past the end of the stream");
  Require(h.cb == 0 || std::memcmp(pData, m_stream.data() + h.llOffset, size_t(h.cb)) == 0,
          "an output sample's bytes changed while it was held");
  REFERENCE_TIME rtStart = 0, rtStop = 0;
  const HRESULT hr = h.pSample->GetTime(&rtStart, &rtStop);
  if (h.bTimeValid) {
    // GetTime answers VFW_S_NO_STOP_TIME when only a start is set, so S_OK demands both times.
    Require(hr == S_OK && rtStart == h.rtTime && rtStop == h.rtTime + 1, "an output sample lost its time");
  } else {
    Require(hr == VFW_E_SAMPLE_TIME_NOT_SET, "an output sample without a time has one");
  }
  Require((h.pSample->IsSyncPoint() == S_OK) == (h.bTimeValid != FALSE), "a sync point that has no time, or the reverse");
  Require((h.pSample->IsDiscontinuity() == S_OK) == h.bDiscontinuity,
          "an output sample's discontinuity differs from the parser's mark");
  h.pSample->Release();
}

}  // namespace qor_fuzz
