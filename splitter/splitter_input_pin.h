// CSplitterInputPin: the filter's one input pin, "Input". It connects only to
// an upstream pin that offers IAsyncReader and pulls instead of receiving:
// its pull reader reads the input on a worker thread and feeds every buffer
// back into the pin's Receive. It proposes the filter's sequential allocator
// so that the parser sees contiguous bytes across buffers.
#pragma once

#include "platform/base/base_input_pin.h"
#include "splitter/splitter_pull_pin.h"

class CSplitterFilter;
class CSequentialAllocator;

class CSplitterInputPin : public CBaseInputPin {
 public:
  CSplitterInputPin(CSplitterFilter* pFilter, HRESULT* phr);
  ~CSplitterInputPin() override;

  // Refuses IMemInputPin: nothing may push into this pin.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  // IPin
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  // The pull reader has read a finished input to its end: the filter
  // takes the last bytes as they are and ends the stream.
  HRESULT EndOfInput();
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  // IMemInputPin, called by the pull reader on the streaming thread. A
  // sample the filter does not take (anything but S_OK) is reported here.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

  // The one place that reports how a run ended on the streaming thread: a
  // failure (negative) is EC_ERRORABORT to the graph, then the end of the
  // stream goes downstream; a refused sample (S_FALSE) is only the end of
  // the stream. Nothing is reported once the filter has begun to stop.
  HRESULT ReportError(HRESULT hr);
  // The pull reader's seek, in byte offset x 10,000,000.
  HRESULT Seek(LONGLONG llStart, LONGLONG llStop);
  // From inside the filter's Receive: the run continues at llPosition after
  // this sample.
  void JumpAfterThisSample(LONGLONG llPosition) { m_puller.JumpAfterThisSample(llPosition); }
  IAsyncReader* GetReader() { return m_puller.GetReader(); }
  // The same with a reference of the caller's; empty while not connected.
  CComRef<IAsyncReader> ReaderReference() const { return m_puller.ReaderReference(); }
  // What the pull reader is doing now.
  CShiftPullPin::Status ReaderStatus() const { return m_puller.GetStatus(); }
  // The input is finished: the reader ends the stream at its end.
  void SetInputFinished() { m_puller.SetInputFinished(); }
  // The pin's allocator, borrowed; NULL while not connecting or connected.
  CSequentialAllocator* Allocator() const { return m_pSequential; }

 private:
  CSplitterFilter* const m_pSplitter;          // the owning filter; no reference
  CSequentialAllocator* m_pSequential = nullptr;  // m_pAllocator seen as what it is; no extra reference
  CSplitterPullPin m_puller{this};             // the reader behind the pin
};
