/*
 * Records each delivery and offered type under one mutex, and hands results back as copies, so a
 * test can inspect them while another thread keeps delivering. The reported connection is
 * independent of the offers except for its format block, which comes from the first one.
 */
#include "tests/support/recording_stream_sink.h"

namespace qor_test {

HRESULT CRecordingStreamSink::Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime,
                                      BOOL bTimeValid) {
  std::lock_guard<std::mutex> hold(m_lock);
  ++m_sampleCount;
  m_bytes += size_t(cb);
  // The totals above are kept in both modes; only the per-sample record is skipped.
  if (!m_countOnly) {
    m_samples.push_back({std::vector<BYTE>(pData, pData + cb), rtTime, bTimeValid, pData, m_bNextDiscontinuity});
  }
  // One mark applies to one delivery, and is used up even when only counting.
  m_bNextDiscontinuity = false;
  return S_OK;
}

void CRecordingStreamSink::MarkDiscontinuity() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bNextDiscontinuity = true;
}

HRESULT CRecordingStreamSink::AddMediaType(const AM_MEDIA_TYPE* pmt) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_types.emplace_back(*pmt);
  return S_OK;
}

HRESULT CRecordingStreamSink::GetConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  std::lock_guard<std::mutex> hold(m_lock);
  *pmt = AM_MEDIA_TYPE{};
  pmt->majortype = m_connectionMajor;
  // The caller still gets a cleared type on this failure.
  if (m_connectionMajor == GUID_NULL) return VFW_E_NOT_CONNECTED;
  // A connected pin's type comes with its format block, which the caller frees.
  if (!m_types.empty() && m_types[0].cbFormat != 0) {
    CopyMediaType(pmt, &m_types[0]);
    // The copy replaced the whole structure, so the major type the test chose has to be put back.
    pmt->majortype = m_connectionMajor;
  }
  return S_OK;
}

void CRecordingStreamSink::SetConnectionMajorType(const GUID& majortype) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_connectionMajor = majortype;
}

std::vector<DeliveredSample> CRecordingStreamSink::Samples() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_samples;
}

size_t CRecordingStreamSink::SampleCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sampleCount;
}

size_t CRecordingStreamSink::DeliveredBytes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bytes;
}

std::vector<CMediaType> CRecordingStreamSink::MediaTypes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_types;
}

}  // namespace qor_test
