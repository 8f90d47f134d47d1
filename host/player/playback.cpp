#include "host/player/playback.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "host/common/host_errors.h"
#include "host/common/text_format.h"
#include "host/inspect/media_type_facts.h"
#include "ifo/stream_kind.h"
#include "media_guids.h"

namespace {

// Where a stream of this type may start after a seek.
EntryKind EntryKindOf(const AM_MEDIA_TYPE& mt) {
  if (mt.majortype == MEDIATYPE_MPEG2_PES) return ENTRY_ANY;  // whole packets start anywhere
  if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO) return ENTRY_VIDEO_SEQUENCE;
  if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3) return ENTRY_AC3_FRAME;
  if (mt.subtype == MEDIASUBTYPE_DTS) return ENTRY_DTS_FRAME;
  if (mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload) return ENTRY_MPEG_AUDIO_FRAME;
  if (mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO || mt.subtype == MEDIASUBTYPE_DVD_SUBPICTURE) {
    return ENTRY_TIMED_SAMPLE;
  }
  return ENTRY_ANY;
}

// The program-stream kind of a pin's elementary type; false for a type
// that has no place in one.
bool MuxKindOf(const AM_MEDIA_TYPE& mt, MuxStreamKind* pKind) {
  if (mt.majortype == MEDIATYPE_MPEG2_PES) return false;
  if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
    *pKind = MUX_VIDEO;
  } else if (mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload) {
    *pKind = MUX_MPEG_AUDIO;
  } else if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3) {
    *pKind = MUX_AC3;
  } else if (mt.subtype == MEDIASUBTYPE_DTS) {
    *pKind = MUX_DTS;
  } else if (mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO) {
    *pKind = MUX_LPCM;
  } else if (mt.subtype == MEDIASUBTYPE_DVD_SUBPICTURE) {
    *pKind = MUX_SUBPICTURE;
  } else {
    return false;
  }
  return true;
}

// The sub-stream a private-stream pin carries now, so that the program
// stream written keeps its id (a player told to take track 0x81 finds it):
// the stream met that the pin carries, else the control's report for the
// pin's kind; -1 when neither tells.
int CarriedSubstreamId(CHostGraph& graph, const HostOutputPin& output) {
  for (const TIMESHIFT_STREAM& s : graph.MetStreams()) {
    if (s.iPin == output.index && s.bStreamId == 0xBD && s.bHasSubstream) return s.bSubstreamId;
  }
  BYTE ac3 = 0, lpcm = 0, subpicture = 0;
  if (graph.Control() == nullptr || FAILED(graph.Control()->GetSubstreams(&ac3, &lpcm, &subpicture))) return -1;
  if (output.name == "AC3" && !IsDtsSubstreamId(ac3)) return ac3;
  if (output.name == "LPCM") return lpcm;
  if (output.name == "Subpicture") return subpicture;
  return -1;
}

// Makes a file sink that accepts mt and connects the output pin to it in the
// graph, which then owns it; *ppSink is set only once it is connected.
HRESULT ConnectFileSink(CHostGraph* pGraph, const HostOutputPin& output, const CMediaType& mt,
                        CFileSinkFilter** ppSink) {
  HRESULT hr = S_OK;
  CFileSinkFilter* pSink = new (std::nothrow) CFileSinkFilter(&hr);
  if (pSink == nullptr) return E_OUTOFMEMORY;
  CComRef<IBaseFilter> sink = CComRef<IBaseFilter>::Share(static_cast<IBaseFilter*>(pSink));
  if (FAILED(hr)) return hr;
  hr = pSink->Pin()->SetAcceptedType(mt);
  if (FAILED(hr)) return hr;
  hr = pGraph->ConnectSink(output, mt, sink.Get());
  if (SUCCEEDED(hr)) *ppSink = pSink;
  return hr;
}

}  // namespace

const HostOutputPin* CPlayback::SeekingPin(const std::vector<HostOutputPin>& outputs) {
  for (const HostOutputPin& output : outputs) {
    if (output.name == "Video") return &output;
  }
  return outputs.empty() ? nullptr : &outputs.front();
}

int CPlayback::Connect(const std::vector<HostOutputPin>& outputs, bool bPes, StreamWriterMode mode,
                       const std::string& dir) {
  m_outputs = m_pGraph->Outputs();
  if (mode == STREAM_WRITER_MUX) m_pMux.reset(new CMuxedOutput(STDOUT_FILENO, COutputBuffer::kStreamBytes));
  for (const HostOutputPin& output : outputs) {
    if (output.types.empty()) return ReportFailure("output pin " + output.name + " offers no media type");
    PlaybackPin pin;
    pin.output = output;
    pin.type = output.types.front();
    if (bPes) {
      for (const CMediaType& type : output.types) {
        if (type.majortype == MEDIATYPE_MPEG2_PES) {
          pin.type = type;
          break;
        }
      }
    }
    int stream = -1;
    if (m_pMux) {
      MuxStreamKind kind = MUX_VIDEO;
      if (!MuxKindOf(pin.type, &kind)) {
        return ReportFailure("output pin " + output.name + " (" + GuidName(pin.type.subtype) +
                             ") has no place in a program stream; write it to a folder with -o DIR");
      }
      const MediaTypeFacts facts = DescribeMediaType(pin.type);
      LpcmFormat lpcm;
      if (facts.isAudio) {
        lpcm.channels = facts.channels;
        lpcm.sampleRate = static_cast<unsigned>(facts.sampleRate);
        lpcm.bitsPerSample = facts.bitsPerSample;
      }
      stream = m_pMux->AddStream(kind, lpcm, CarriedSubstreamId(*m_pGraph, output));
      if (stream < 0) return ReportFailure("too many " + output.name + " pins for one program stream");
    }
    HRESULT hr = ConnectFileSink(m_pGraph, output, pin.type, &pin.sink);
    if (FAILED(hr)) return ReportFailure("cannot connect output pin " + output.name + ": " + HresultWords(hr));
    CStreamWriter& writer = pin.sink->Writer();
    writer.SetEntryKind(EntryKindOf(pin.type));
    if (m_pMux) {
      writer.OpenMuxed(m_pMux.get(), stream);
    } else {
      char basename[160];
      std::snprintf(basename, sizeof(basename), "%02d-%s", output.index, output.name.c_str());
      std::string error;
      // A subpicture pin's units go out as VobSub where asked for.
      const bool bVobSub = m_bVobSub && mode == STREAM_WRITER_FILES && pin.type.majortype != MEDIATYPE_MPEG2_PES &&
                           pin.type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE;
      const bool bOpened = bVobSub ? writer.OpenVobSub(dir, basename, m_vobSub, &error)
                                   : writer.Open(mode, dir, basename, StreamFileExtension(pin.type), &error);
      if (!bOpened) return ReportFailure(error);
    }
    m_pins.push_back(std::move(pin));
  }
  return kExitOk;
}

int CPlayback::Start(bool bSeek, REFERENCE_TIME rtSeek) {
  // Samples that arrive between the pause and the seek's flush belong to the
  // position before the seek.
  std::vector<CStreamWriter*> writers;
  for (PlaybackPin& pin : m_pins) {
    pin.sink->Pin()->DropUntilFlush(bSeek);
    writers.push_back(&pin.sink->Writer());
  }
  if (bSeek) {
    m_landing.Arm(writers);
    for (size_t i = 0; i < m_pins.size(); ++i) {
      m_pins[i].sink->Writer().ArmEntryPoint();
      m_pins[i].sink->Pin()->SetLanding(&m_landing, static_cast<int>(i));
    }
    if (m_pMux) m_pMux->SetTimeOrigin(rtSeek);
  }
  m_pGraph->ResetCounters();
  HRESULT hr = m_pGraph->Pause();
  if (FAILED(hr)) return ReportFailure("cannot pause the graph: " + HresultWords(hr));
  if (bSeek) {
    WaitUntilASeekLandsAtOnce();
    hr = Seek(rtSeek);
    if (FAILED(hr)) {
      return ReportFailure("cannot seek to " + SecondsText(rtSeek) + ": " + HresultWords(hr));
    }
    // A seek that found nothing to flush leaves the sinks dropping.
    for (PlaybackPin& pin : m_pins) {
      if (pin.sink->Pin()->Flushes() == 0) pin.sink->Pin()->DropUntilFlush(false);
    }
  }
  hr = m_pGraph->Run();
  if (FAILED(hr)) return ReportFailure("cannot run the graph: " + HresultWords(hr));
  return kExitOk;
}

void CPlayback::WaitUntilASeekLandsAtOnce() {
  const LONGLONG deadline = MonotonicMs() + kHeaderWaitMs;
  while (m_pGraph->SeekStatus().bNextWaits && MonotonicMs() < deadline) {
    // A reader that has handed over the whole file brings no header any more.
    if (CRunEndCheck::HandedEverything(m_pGraph->ReaderStatus(), m_pFile->Size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HRESULT CPlayback::Seek(REFERENCE_TIME rtSeek) {
  const HostOutputPin* pSeeking = SeekingPin(m_outputs);
  if (pSeeking == nullptr) return E_UNEXPECTED;
  const auto before = std::chrono::steady_clock::now();
  // The run from the new position starts its counts afresh; the reader
  // restarts inside SetPositions, so the reset comes first (and the
  // search's reads count too).
  m_pGraph->ResetCounters();
  const HRESULT hr = m_pGraph->Seek(pSeeking->pin.Get(), rtSeek);
  m_seekMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
  return hr;
}

HRESULT CPlayback::Stop() {
  m_cEventsAtStop = m_pGraph->EventCount();
  const HRESULT hr = m_pGraph->Stop();
  // A failed close shows in the writer's error, which Failure reports.
  for (PlaybackPin& pin : m_pins) {
    std::string error;
    pin.sink->Writer().Close(&error);
  }
  // A failure to write the end shows in the program stream's error.
  if (m_pMux) (void)m_pMux->Finish();
  return hr;
}

RunObservation CPlayback::Observe(LONGLONG nowMs, bool bProbeWriter) const {
  RecordingLook look;
  // In this order: a writer gone before the size is taken has written
  // everything that size shows, and the reader's position is compared with it.
  look.writer = bProbeWriter ? m_pFile->Writer() : WRITER_UNKNOWN;
  if (look.writer != WRITER_UNKNOWN) look.evidence = WRITER_FROM_LEASE;
  look.size = m_pFile->Size();
  return Observe(nowMs, look);
}

RunObservation CPlayback::Observe(LONGLONG nowMs, const RecordingLook& look) const {
  RunObservation o;
  o.nowMs = nowMs;
  o.writer = look.writer;
  o.evidence = look.evidence;
  o.changedMs = look.changedMs;
  o.pathNamesAnother = look.pathNamesAnother;
  o.fileSize = look.size;
  o.reader = m_pGraph->ReaderStatus();
  bool bKnown = false;
  const bool bIdle = m_pGraph->DeliveryIdle(&bKnown);
  o.delivery = !bKnown ? DELIVERY_UNKNOWN : bIdle ? DELIVERY_IDLE : DELIVERY_BUSY;
  o.bytesRead = m_pGraph->Counters().cbRead;
  o.allEnded = !m_pins.empty();
  for (const PlaybackPin& pin : m_pins) {
    o.sinkInReceive += pin.sink->Pin()->InReceive();
    o.sinkSamples += pin.sink->Pin()->Received();
    o.allEnded = o.allEnded && pin.sink->Pin()->Ended();
  }
  return o;
}

bool CPlayback::AtLiveEdge(const RunObservation& o) {
  if (!o.reader.bRunning) return false;
  return o.reader.bWaiting || o.fileSize - o.reader.llPosition < kLiveEdgeBytes;
}

void CPlayback::FlushOutputs(const RunObservation& o) {
  const bool bAll = AtLiveEdge(o);
  for (PlaybackPin& pin : m_pins) pin.sink->Writer().Flush(o.nowMs, bAll);
  if (m_pMux) m_pMux->Flush(o.nowMs, bAll);
}

bool CPlayback::Failure(std::string* pMessage) const {
  std::string writeError;
  for (const PlaybackPin& pin : m_pins) {
    writeError = pin.sink->Writer().Error();
    if (!writeError.empty()) break;
  }
  // The program stream's own writes (its end, a flush at the live edge)
  // may have failed after the last sample's.
  if (writeError.empty() && m_pMux && m_pMux->Error() != 0 && m_pMux->Error() != EPIPE) {
    writeError = std::string("cannot write standard output: ") + std::strerror(m_pMux->Error());
  }
  HRESULT hrAbort = S_OK;
  const bool bAbort = m_pGraph->FindErrorAbort(&hrAbort, m_cEventsAtStop);
  if (writeError.empty() && !bAbort) return false;
  if (writeError.empty()) {
    *pMessage = "playback aborted: EC_ERRORABORT " + HresultText(hrAbort);
  } else if (bAbort) {
    *pMessage = writeError + " (EC_ERRORABORT " + HresultText(hrAbort) + ")";
  } else {
    *pMessage = writeError;
  }
  return true;
}

bool CPlayback::Aborted() const {
  HRESULT hr = S_OK;
  return m_pGraph->FindErrorAbort(&hr, m_cEventsAtStop);
}

bool CPlayback::OutputClosed() const {
  for (const PlaybackPin& pin : m_pins) {
    if (pin.sink->Writer().OutputClosed()) return true;
  }
  return m_pMux && m_pMux->Error() == EPIPE;
}

bool CPlayback::LatestTime(REFERENCE_TIME* prt) const {
  bool bAny = false;
  for (const PlaybackPin& pin : m_pins) {
    const StreamTotals totals = pin.sink->Writer().Totals();
    if (!totals.hasTime) continue;
    if (!bAny || totals.lastStart > *prt) *prt = totals.lastStart;
    bAny = true;
  }
  return bAny;
}
