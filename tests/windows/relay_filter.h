// CRelayFilter: a filter of the test that sits between two pins and records
// what passes: every sample it is given (CCaptureLog) and every answer the
// downstream pin gives. It either passes the samples on as they came (the
// same objects, in the same batches: the peers see each other's calls
// through it) or, as a player would insert in front of a decoder that wants
// whole frames, regroups an MPEG audio payload stream into one sample per
// frame (CMpegAudioFramer), copied and sent one by one.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/base_filter.h"
#include "tests/windows/capture_log.h"
#include "tests/windows/mpeg_audio_framer.h"
#include "tests/windows/push_output_pin.h"
#include "tests/windows/relay_input_pin.h"

// {3E8A51C4-7B2D-4F96-9D10-5C6B2A4F7E13}: the test's relay.
QOR_DEFINE_GUID(CLSID_QorRelay, 0x3e8a51c4, 0x7b2d, 0x4f96, 0x9d, 0x10, 0x5c, 0x6b, 0x2a, 0x4f, 0x7e, 0x13);

class CRelayFilter : public CBaseFilter {
 public:
  enum Mode { kPassThrough, kWholeMpegAudioFrames };
  // One call the relay made downstream: how many samples, which method, and
  // the answer.
  struct Answer {
    LONG cSamples;
    bool bMultiple;
    HRESULT hr;
  };

  CRelayFilter(Mode mode, HRESULT* phr);
  ~CRelayFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  // What the relay was given, and the answers it had from downstream.
  const CCaptureLog& Received() const { return m_received; }
  CCaptureLog& Received() { return m_received; }
  std::vector<Answer> Answers() const;
  // TRUE once downstream has answered for at least cSamples samples in all;
  // FALSE if that has not happened within dwTimeoutMs.
  bool WaitForAnsweredSamples(LONG cSamples, DWORD dwTimeoutMs) const;
  // Ends the stream downstream (the filter upstream never ends a stream
  // that is still being played).
  HRESULT SendEndOfStream() { return m_pOutput->DeliverEndOfStream(); }

  // Called by the input pin, on the upstream pin's thread.
  HRESULT Relay(IMediaSample** ppSamples, LONG nSamples, bool bMultiple, LONG* pnProcessed);
  void OnConnected(const CMediaType& type) { m_pOutput->SetType(type); }
  HRESULT OnEndOfStream() { return m_pOutput->DeliverEndOfStream(); }
  HRESULT OnBeginFlush() { return m_pOutput->DeliverBeginFlush(); }
  HRESULT OnEndFlush();

 private:
  // Sends the frames complete so far; the first answer that is not S_OK.
  HRESULT SendFrames();
  void Note(LONG cSamples, bool bMultiple, HRESULT hr);

  const Mode m_mode;                          // what the relay does with samples
  CCritSec m_lock;                            // the filter's state lock, also the pins'
  CCaptureLog m_received;                     // the samples given to the relay
  mutable CCritSec m_answerLock;              // guards the two members below
  std::vector<Answer> m_answers;              // downstream's answers, in order
  LONG m_cAnswered = 0;                       // the samples they answered for
  mutable CAMEvent m_evAnswered;              // set at every answer (automatic reset)
  CMpegAudioFramer m_framer;                  // kWholeMpegAudioFrames; the streaming thread's
  std::unique_ptr<CRelayInputPin> m_pInput;   // owned
  std::unique_ptr<CPushOutputPin> m_pOutput;  // owned
};
