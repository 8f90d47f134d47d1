// CPushOutputPin: an output pin of the test's own filters that delivers what
// it is given on the caller's thread: samples the pin makes (bytes copied
// into buffers of the allocator the connection settled on), one through the
// peer's Receive or several through its ReceiveMultiple, or samples made
// elsewhere passed on as they are. It offers one media type, set when the
// pin is made or later (before it connects).
#pragma once

#include <vector>

#include "platform/base/base_output_pin.h"
#include "platform/base/media_type.h"

// One sample to make: its bytes and, when bTimeValid, its times.
struct PushedSample {
  std::vector<BYTE> data;
  BOOL bTimeValid = FALSE;
  REFERENCE_TIME rtStart = 0;
  REFERENCE_TIME rtStop = 0;
  BOOL bSyncPoint = FALSE;
};

class CPushOutputPin : public CBaseOutputPin {
 public:
  // The largest sample the pin can make.
  static constexpr LONG kBufferSize = 65536;
  // Its buffers: enough for any batch the tests push at once.
  static constexpr LONG kBuffers = 64;

  CPushOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const CMediaType& type);

  // The type offered from now on (GUID_NULL major type: none).
  void SetType(const CMediaType& type) { m_type = type; }

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

  // The peer's answer to one Receive, or to one ReceiveMultiple of them all.
  HRESULT Push(const PushedSample& sample);
  HRESULT PushMultiple(const std::vector<PushedSample>& samples);
  // Passes samples made elsewhere to the peer's ReceiveMultiple, unchanged.
  HRESULT Forward(IMediaSample** ppSamples, LONG nSamples, LONG* pnProcessed);

 private:
  // A delivery buffer holding the sample, with one reference; NULL on failure.
  IMediaSample* MakeSample(const PushedSample& sample, HRESULT* phr);

  CMediaType m_type;  // the one type offered
};
