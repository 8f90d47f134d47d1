// CRecordingStreamSink: a stream sink that records what the parser offers
// and delivers, and reports a connection type a test chooses. Safe to use
// from several threads at once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "parser/stream_sink.h"
#include "platform/base/media_type.h"

namespace qor_test {

// One Deliver call.
struct DeliveredSample {
  std::vector<BYTE> bytes;
  REFERENCE_TIME time;
  BOOL timeValid;
  const BYTE* pointer;  // where the bytes were in the caller's buffer
  bool discontinuity = false;  // the parser marked it: the clocks jumped before it
};

class CRecordingStreamSink : public CStreamSink {
 public:
  explicit CRecordingStreamSink(std::wstring name) : m_name(std::move(name)) {}
  virtual ~CRecordingStreamSink() = default;

  HRESULT Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) override;
  void MarkDiscontinuity() override;
  HRESULT AddMediaType(const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetConnectionMediaType(AM_MEDIA_TYPE* pmt) override;

  // Makes the sink report a connection with this major type (GUID_NULL:
  // not connected).
  void SetConnectionMajorType(const GUID& majortype);
  // Keep only counts, not the bytes (for long runs).
  void SetCountOnly(bool countOnly) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_countOnly = countOnly;
  }

  const std::wstring& Name() const { return m_name; }
  std::vector<DeliveredSample> Samples() const;
  size_t SampleCount() const;
  size_t DeliveredBytes() const;
  std::vector<CMediaType> MediaTypes() const;

 private:
  const std::wstring m_name;                // the pin's name
  mutable std::mutex m_lock;                // guards everything below
  std::vector<DeliveredSample> m_samples;   // every delivery, in order
  size_t m_sampleCount = 0;                 // deliveries, also when count-only
  size_t m_bytes = 0;                       // delivered bytes
  bool m_countOnly = false;                 // drop the bytes themselves
  bool m_bNextDiscontinuity = false;        // the next delivery follows a jump
  std::vector<CMediaType> m_types;          // offered types, in order
  GUID m_connectionMajor = GUID_NULL;       // reported connection major type
};

}  // namespace qor_test
