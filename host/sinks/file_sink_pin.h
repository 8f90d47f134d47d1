// CFileSinkPin: the input pin of the host's sink filter. It accepts the one
// media type the host connects it with and hands every sample to the pin's
// CStreamWriter, on the thread that delivers it. It also tells the host
// what the end-of-run check needs: samples in progress, flushes, end of
// stream, and the first time stamp after the latest flush.
#pragma once

#include <atomic>

#include "platform/base/base_input_pin.h"
#include "platform/base/media_type.h"

class CPlaybackClock;
class CSeekLanding;
class CStreamWriter;

class CFileSinkPin : public CBaseInputPin {
 public:
  // pWriter is borrowed and must outlive the pin's streaming.
  CFileSinkPin(CBaseFilter* pFilter, CCritSec* pLock, CStreamWriter* pWriter, HRESULT* phr);

  // The type to accept; only while not connected.
  HRESULT SetAcceptedType(const AM_MEDIA_TYPE& mt);
  // Drops samples until the next flush has ended: the samples before a
  // seek's flush belong to the position before it.
  void DropUntilFlush(bool bDrop) { m_bDropUntilFlush.store(bDrop); }
  // Holds each timed sample until the clock says it is due, as a renderer
  // does. pClock is borrowed and must outlive the pin's streaming; set it
  // before the graph runs.
  void SetClock(CPlaybackClock* pClock) { m_pClock = pClock; }
  // Passes each sample through a seek's landing (borrowed, outliving the
  // pin's streaming) as pin `slot` instead of straight to the writer; set
  // it before the seek.
  void SetLanding(CSeekLanding* pLanding, int slot) {
    m_pLanding = pLanding;
    m_iSlot = slot;
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  // The sink writes in Receive and may block there (a slow reader of
  // standard output): S_OK.
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  HRESULT Active() override;
  // Ends a wait for the clock before the base rules.
  HRESULT Inactive() override;

  LONG InReceive() const { return m_cInReceive.load(); }
  // Samples that reached Receive, whatever became of them.
  LONGLONG Received() const { return m_cReceived.load(); }
  LONG Flushes() const { return m_cFlushes.load(); }
  bool Ended() const { return m_bEnded.load(); }
  // The start time of the first sample with one since the latest flush.
  bool FirstTimeSinceFlush(REFERENCE_TIME* prt) const;

 private:
  CMediaType m_mtAccepted;                      // the one type the pin takes
  CStreamWriter* const m_pWriter;               // borrowed from the filter's owner
  std::atomic<LONG> m_cInReceive{0};            // Receive calls running now
  std::atomic<LONGLONG> m_cReceived{0};         // see Received
  std::atomic<LONG> m_cFlushes{0};              // flushes ended since creation
  std::atomic<bool> m_bEnded{false};            // end of stream since the last flush or activation
  std::atomic<bool> m_bDropUntilFlush{false};   // see DropUntilFlush
  std::atomic<bool> m_bAwaitFirst{true};        // no timed sample since the latest flush
  std::atomic<REFERENCE_TIME> m_rtFirst{0};     // see FirstTimeSinceFlush
  CPlaybackClock* m_pClock = nullptr;           // paces delivery when set; borrowed
  CSeekLanding* m_pLanding = nullptr;           // see SetLanding; borrowed
  int m_iSlot = -1;                             // this pin's slot there
  std::atomic<bool> m_bCancelWait{false};       // a flush or stop ends the clock wait
};
