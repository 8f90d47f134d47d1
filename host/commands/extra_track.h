// CExtraTrack: one more sub-stream of a kind that a run writes besides the
// one the main filter's pin carries (--ac3 0x80,0x81 writes both). The
// filter has one pin per kind, so the track gets a filter of its own over
// the same file: its own graph, whose only connected pin is that kind's,
// switched to the track's sub-stream. The run starts, seeks and stops it
// with the main graph.
#pragma once

#include <memory>
#include <string>

#include "host/graph/filter_session.h"
#include "host/graph/run_end_check.h"
#include "host/player/playback.h"

class CExtraTrack {
 public:
  CExtraTrack() = default;
  CExtraTrack(const CExtraTrack&) = delete;
  CExtraTrack& operator=(const CExtraTrack&) = delete;

  // Loads the module and the IFO as the options say, connects the file,
  // makes the kind's pin (`pinName`) if the probe did not and switches it
  // to `substreamId`, and connects it to a sink writing as `mode` into
  // `dir`, its files named with `index` and `fileName` ("01-AC3-0x81").
  // kExitOk or the status to exit with (the failure reported).
  // pFile is the run's recording, borrowed; it outlives the track.
  int Open(const HostOptions& options, const CRecordingFile* pFile, LONG kind, const char* pinName, int substreamId,
           int index, const std::string& fileName, StreamWriterMode mode, const std::string& dir);
  int Start(bool bSeek, REFERENCE_TIME rtSeek) { return m_playback->Start(bSeek, rtSeek); }
  // Whether its sink has had everything the file holds now (its reader
  // handed every byte over, the filter's queues delivered it all), or its
  // stream ended or was aborted: no more will come. Called once per poll.
  bool CaughtUp();
  HRESULT Stop() { return m_playback->Stop(); }

  const CPlayback& Playback() const { return *m_playback; }
  CHostGraph& Graph() { return m_session.Graph(); }

 private:
  CFilterSession m_session;               // the track's module, graph and filter
  std::unique_ptr<CPlayback> m_playback;  // its one sink
  CRunEndCheck m_end{RUN_END_MODE_FINISHED};  // CaughtUp's observations
};
