/*
 * Builds a complete filter graph for one sub-stream and ties its one chosen pin to a playback.
 * Open does all the setup in a fixed order, and the playback exists only from its last steps on,
 * so Start, Stop and CaughtUp need an Open that succeeded.
 */
#include "host/commands/extra_track.h"

#include "host/commands/vobsub_settings.h"
#include "host/common/host_errors.h"
#include "host/common/monotonic_clock.h"
#include "ifo/stream_kind.h"

int CExtraTrack::Open(const HostOptions& o, const CRecordingFile* pFile, LONG kind, const char* pinName,
                      int substreamId, int index, const std::string& fileName, StreamWriterMode mode,
                      const std::string& dir) {
  int status = m_session.Open(o);
  if (status == kExitOk) status = m_session.LoadStreamInfo(o);
  if (status == kExitOk) status = m_session.ConnectInput(o.input);
  if (status != kExitOk) return status;
  CHostGraph& graph = m_session.Graph();
  // The track's source opened the path again: it must be the run's file.
  FileIdentity source, run;
  // Comparable only after ConnectInput, which opens the path; when either identity cannot be had,
  // the comparison is passed over.
  if (graph.SourceFile(&source) && pFile->Identity(&run) && source != run) {
    return ReportFailure(o.input + " was replaced by another file while its tracks were being opened; try again");
  }
  // The stream is added before the outputs are listed below, so that its pin can be found among
  // them.
  graph.Control()->AddStream(kind);
  graph.Control()->SetSubstream(kind, substreamId);
  std::vector<HostOutputPin> chosen;
  for (const HostOutputPin& output : graph.Outputs()) {
    if (output.name != pinName) continue;
    HostOutputPin named = output;
    // The pin takes the main pin's index in place of its own in this graph, so files and summary
    // group the tracks of one kind.
    named.index = index;
    named.name = fileName;
    chosen.push_back(named);
    break;
  }
  if (chosen.empty()) return ReportFailure(std::string("the filter made no ") + pinName + " pin for " + fileName);
  m_playback.reset(new CPlayback(&graph, pFile));
  // Must be set before Connect. Subpictures become VobSub only when writing files with neither raw
  // nor PES output asked for.
  if (kind == KIND_SUBPICTURE && !o.raw && !o.pes && mode == STREAM_WRITER_FILES) {
    m_playback->WriteSubpicturesAsVobSub(
        VobSubSettingsFor(graph, o.input, static_cast<BYTE>(substreamId), !o.ifoPath.empty()));
  }
  return m_playback->Connect(chosen, o.pes, mode, dir);
}

bool CExtraTrack::CaughtUp() {
  return m_end.Update(m_playback->Observe(MonotonicMs(), false)) != RUN_END_NONE || m_playback->Aborted();
}
