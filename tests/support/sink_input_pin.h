// CSinkInputPin: the sink filter's input. It accepts the type it is told to
// (or any), records every sample it accepts and every end of stream, flush
// and new segment, and on request blocks in Receive (back-pressure), fails
// Receive with a given result, or hands samples to a thread of its own that
// releases them later. A flush or a stop releases every sample it still has.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/base/base_input_pin.h"
#include "tests/support/sample_releaser.h"
#include "tests/support/sink_recorder.h"

class CSinkInputPin : public CBaseInputPin {
 public:
  CSinkInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CSinkInputPin() override;

  // Accepted: any type (NULL), all of a major type (GUID_NULL subtype), or
  // one major type and subtype (and format type when it is not GUID_NULL).
  HRESULT SetAcceptedType(const AM_MEDIA_TYPE* pmt);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // Offers the accepted type when it names a subtype.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

  HRESULT Active() override;
  // Wakes a blocked Receive and releases every sample the sink still has
  // before the base rules.
  HRESULT Inactive() override;

  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
  // The sink never passes samples on, so it may block: S_OK.
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }
  STDMETHODIMP EndOfStream() override;
  // Also releases every sample the sink still has, before it returns.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  void SetBlock(bool bBlock);
  HRESULT WaitForBlocked(DWORD dwTimeoutMs);
  void SetReceiveResult(HRESULT hr) { m_hrReceive.store(hr); }
  void SetStoppedReceiveResult(HRESULT hr) { m_hrStopped.store(hr); }
  HRESULT SetReleaseMode(LONG lMode);
  void SetRecordData(bool bRecord) { m_bRecordData.store(bRecord); }
  void SetCallback(QOR_SINK_SAMPLE_CALLBACK pfn, void* pContext);

  CSinkRecorder& Recorder() { return m_recorder; }
  CSampleReleaser& Releaser() { return m_releaser; }

 private:
  // Records a non-sample entry of the given kind.
  void RecordEvent(LONG kind, REFERENCE_TIME tStart = 0, REFERENCE_TIME tStop = 0, double dRate = 0);
  // Waits while blocking is on; S_OK to go on, otherwise the answer for the sample.
  HRESULT WaitWhileBlocked();
  // Wakes blocked Receive calls after a flag they watch has changed.
  void WakeBlocked();
  // Releases the held samples and those queued for the thread; returns
  // once all of them are released.
  void ReleaseEverything();

  CMediaType m_mtAccepted;               // see SetAcceptedType
  bool m_bAcceptAny = true;              // no type given
  CSinkRecorder m_recorder;              // what arrived
  CSampleReleaser m_releaser;            // the thread that releases samples in the thread modes

  std::mutex m_blockMutex;               // guards the waits of blocked Receive calls and the hand-over to m_releaser
  std::condition_variable m_cvBlock;     // blocking was turned off, a flush began or the pin stopped
  std::condition_variable m_cvBlocked;   // a Receive call began to wait
  bool m_bBlock = false;                 // Receive waits while set
  bool m_bInactive = true;               // stopped: a blocked Receive gives up
  int m_cBlocked = 0;                    // Receive calls waiting now

  std::atomic<HRESULT> m_hrReceive{S_OK};                 // answered instead of S_OK when not S_OK
  std::atomic<HRESULT> m_hrStopped{VFW_E_WRONG_STATE};    // answered while stopped
  std::atomic<LONG> m_lReleaseMode{QOR_SINK_RELEASE_IN_RECEIVE};
  std::atomic<bool> m_bRecordData{true};                  // copy sample bytes into the records
  std::atomic<LONG> m_cBatches{0};                        // ReceiveMultiple calls so far
  std::atomic<LONG> m_lBatch{0};                          // the call Receive runs inside, 0 for none
  std::mutex m_callbackMutex;                             // guards the callback pair
  QOR_SINK_SAMPLE_CALLBACK m_pfnCallback = nullptr;
  void* m_pCallbackContext = nullptr;
};
