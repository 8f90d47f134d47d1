// CSinkFilter: a renderer-like filter with one input, for tests.
// It records what reaches its input, can be told to block, fail or release
// samples on its own thread (IQorSinkControl), and reports EC_COMPLETE to
// the graph for an end of stream while it runs (held back until Run when it
// arrives while paused). A flush cancels the end of stream: one not yet
// reported is forgotten, and for one already reported the graph is told
// to drop it, so that after a seek only the new segment's end completes.
#pragma once

#include "platform/base/base_filter.h"
#include "tests/support/sink_control.h"
#include "tests/support/sink_input_pin.h"

class CSinkFilter : public CBaseFilter, public IQorSinkControl {
 public:
  explicit CSinkFilter(HRESULT* phr);
  ~CSinkFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return m_pPin ? 1 : 0; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }

  STDMETHODIMP Stop() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  // From the input pin; both run under the filter lock.
  void OnEndOfStream();
  void OnFlush();

  // IQorSinkControl
  STDMETHODIMP SetAcceptedType(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetRecordCount(LONG* pcRecords) override;
  STDMETHODIMP GetRecord(LONG iRecord, QOR_SINK_RECORD* pRecord) override;
  STDMETHODIMP GetSampleCount(LONG* pcSamples) override;
  STDMETHODIMP ClearRecords() override;
  STDMETHODIMP SetRecordData(BOOL bRecord) override;
  STDMETHODIMP WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) override;
  STDMETHODIMP WaitForSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs) override;
  STDMETHODIMP WaitForStampedSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs) override;
  STDMETHODIMP WaitForBytes(LONGLONG cbBytes, DWORD dwTimeoutMs) override;
  STDMETHODIMP WaitForEndOfStream(DWORD dwTimeoutMs) override;
  STDMETHODIMP SetBlockReceive(BOOL bBlock) override;
  STDMETHODIMP WaitForBlockedReceive(DWORD dwTimeoutMs) override;
  STDMETHODIMP SetReceiveResult(HRESULT hr) override;
  STDMETHODIMP SetStoppedReceiveResult(HRESULT hr) override;
  STDMETHODIMP SetReleaseMode(LONG lMode) override;
  STDMETHODIMP ReleaseHeldSamples() override;
  STDMETHODIMP GetHeldCount(LONG* pcHeld) override;
  STDMETHODIMP SetSampleCallback(QOR_SINK_SAMPLE_CALLBACK pfn, void* pContext) override;

 private:
  // Sends EC_COMPLETE and notes that it was sent; with m_lock held.
  void ReportComplete();

  CCritSec m_lock;                         // the filter's state lock, also the pin's
  CSinkInputPin* m_pPin = nullptr;         // owned
  bool m_bCompletePending = false;         // end of stream seen while paused; under m_lock
  bool m_bCompleteReported = false;        // EC_COMPLETE sent since the last flush; under m_lock
};
