/*
 * Plays a graph into one sink per chosen output pin and reports how the run goes. Connect fills
 * the pin list that the later steps loop over, so it comes first; Start then pauses, optionally
 * seeks, and runs. While the graph runs, Observe takes snapshots and the queries read the sinks'
 * writers and the graph's events. Stop halts the graph before closing the writers, and the event
 * count it saves limits which abort events the queries consider.
 */
#include "host/playback.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/host_errors.h"
#include "host/media_type_facts.h"
#include "host/thread_activity.h"
#include "media_guids.h"

LONGLONG FileSizeNow(const std::string& path) {
  struct stat st;
  // -1 marks a failed stat, so an empty file, size 0, stays distinct from a missing one.
  return stat(path.c_str(), &st) == 0 ? static_cast<LONGLONG>(st.st_size) : -1;
}

LONGLONG MonotonicMs() {
  using namespace std::chrono;
  // The steady clock ignores changes to the wall clock; only differences between two readings mean
  // anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The result points into the caller's vector and is valid only while that vector is unchanged.
const HostOutputPin* CPlayback::SeekingPin(const std::vector<HostOutputPin>& outputs) {
  for (const HostOutputPin& output : outputs) {
    if (output.name == "Video") return &output;
  }
  return outputs.empty() ? nullptr : &outputs.front();
}

int CPlayback::Connect(const std::vector<HostOutputPin>& outputs, bool bPes, StreamWriterMode mode,
                       const std::string& dir) {
  // Keeps every output, not just the chosen ones, so Seek can use the Video pin even when no sink
  // is connected to it.
  m_outputs = m_pGraph->Outputs();
  for (const HostOutputPin& output : outputs) {
    if (output.types.empty()) return ReportFailure("output pin " + output.name + " offers no media type");
    PlaybackPin pin;
    pin.output = output;
    // The first type stays in force when bPes is set but the pin offers no PES type.
    pin.type = output.types.front();
    if (bPes) {
      for (const CMediaType& type : output.types) {
        if (type.majortype == MEDIATYPE_MPEG2_PES) {
          pin.type = type;
          break;
        }
      }
    }
    HRESULT hr = m_pGraph->ConnectSink(output, pin.type, &pin.sink);
    if (FAILED(hr)) return ReportFailure("cannot connect output pin " + output.name + ": " + HresultText(hr));
    char basename[160];
    // Index 1 with the name AC3 gives "01-AC3".
    std::snprintf(basename, sizeof(basename), "%02d-%s", output.index, output.name.c_str());
    std::string error;
    if (!pin.sink->Writer().Open(mode, dir, basename, StreamFileExtension(pin.type), &error)) {
      return ReportFailure(error);
    }
    // A pin joins the list only once it is connected and its writer is open, so the other methods
    // use its sink without a null check.
    m_pins.push_back(std::move(pin));
  }
  return kExitOk;
}

int CPlayback::Start(bool bSeek, REFERENCE_TIME rtSeek) {
  // Samples that arrive between the pause and the seek's flush belong to the
  // position before the seek.
  for (PlaybackPin& pin : m_pins) pin.sink->Pin()->DropUntilFlush(bSeek);
  m_pGraph->ResetCounters();
  HRESULT hr = m_pGraph->Pause();
  if (FAILED(hr)) return ReportFailure("cannot pause the graph: " + HresultText(hr));
  if (bSeek) {
    // Must follow the pause, which starts the samples flowing, and precede the seek.
    WaitForVideoHeader();
    hr = Seek(rtSeek);
    if (FAILED(hr)) return ReportFailure("cannot seek: " + HresultText(hr));
    // A seek that found nothing to flush leaves the sinks dropping.
    for (PlaybackPin& pin : m_pins) {
      if (pin.sink->Pin()->Flushes() == 0) pin.sink->Pin()->DropUntilFlush(false);
    }
  }
  hr = m_pGraph->Run();
  if (FAILED(hr)) return ReportFailure("cannot run the graph: " + HresultText(hr));
  return kExitOk;
}

void CPlayback::WaitForVideoHeader() {
  const PlaybackPin* pVideo = nullptr;
  for (const PlaybackPin& pin : m_pins) {
    if (pin.output.name == "Video") pVideo = &pin;
  }
  // Looks at connected pins only: without a Video sink there is nothing to watch, so the seek goes
  // ahead at once.
  if (pVideo == nullptr) return;
  const LONGLONG deadline = MonotonicMs() + kVideoHeaderWaitMs;
  // Works because Start has set the sinks to drop: the first Video sample shows up in the drop
  // count. The deadline bounds the wait if none comes.
  while (pVideo->sink->Pin()->Dropped() == 0 && MonotonicMs() < deadline) {
    // A file whose every whole buffer has been read holds no header the
    // wait could still bring.
    const QOR_FILE_SOURCE_COUNTERS c = m_pGraph->Counters();
    const LONGLONG size = m_pGraph->InputLength();
    // Integer division rounds the size down to whole buffers: with a buffer of 1000 bytes, a size
    // of 2500 gives 2000, so a partial last buffer is not waited for.
    if (c.cbRead >= size / CRunEndDetector::kBufferBytes * CRunEndDetector::kBufferBytes) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HRESULT CPlayback::Seek(REFERENCE_TIME rtSeek) {
  const HostOutputPin* pSeeking = SeekingPin(m_outputs);
  if (pSeeking == nullptr) return E_UNEXPECTED;
  const auto before = std::chrono::steady_clock::now();
  const HRESULT hr = m_pGraph->Seek(pSeeking->pin.Get(), rtSeek);
  m_seekMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
  // The run from the new position starts its counts afresh.
  m_pGraph->ResetCounters();
  return hr;
}

HRESULT CPlayback::Stop() {
  // Taken before the graph stops, so events raised by the stopping itself are not taken for a
  // playback failure.
  m_cEventsAtStop = m_pGraph->EventCount();
  const HRESULT hr = m_pGraph->Stop();
  // A failed close shows in the writer's error, which Failure reports.
  for (PlaybackPin& pin : m_pins) {
    std::string error;
    pin.sink->Writer().Close(&error);
  }
  return hr;
}

RunObservation CPlayback::Observe(LONGLONG nowMs) const {
  RunObservation o;
  o.nowMs = nowMs;
  o.fileSize = m_pGraph->InputLength();
  o.counters = m_pGraph->Counters();
  // Threads first: a sample delivered after this shows in the counts below.
  o.othersBusy = OtherThreadsBusy();
  // Starts false without pins, so a run with no sinks never counts as ended.
  o.allEnded = !m_pins.empty();
  for (const PlaybackPin& pin : m_pins) {
    o.sinkInReceive += pin.sink->Pin()->InReceive();
    o.sinkSamples += pin.sink->Writer().Totals().samples;
    o.allEnded = o.allEnded && pin.sink->Pin()->Ended();
  }
  return o;
}

bool CPlayback::Failure(std::string* pMessage) const {
  std::string writeError;
  for (const PlaybackPin& pin : m_pins) {
    writeError = pin.sink->Writer().Error();
    if (!writeError.empty()) break;
  }
  HRESULT hrAbort = S_OK;
  // Looked up even after a write error, so that one message can carry both.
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
  return false;
}

bool CPlayback::LatestTime(REFERENCE_TIME* prt) const {
  bool bAny = false;
  for (const PlaybackPin& pin : m_pins) {
    const StreamTotals totals = pin.sink->Writer().Totals();
    if (!totals.hasTime) continue;
    // The first time found is stored without reading *prt, which the caller need not initialise.
    // Pins at 5, none and 9 give 9; if no pin has a time, *prt stays untouched.
    if (!bAny || totals.lastStart > *prt) *prt = totals.lastStart;
    bAny = true;
  }
  return bAny;
}
