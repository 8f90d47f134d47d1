// CPlayback: a run of the graph with the host's sinks: connects a sink to
// each chosen output pin, pauses, seeks if asked, runs, watches, and stops
// with every file closed. What it sees goes into RunObservation records
// for the end-of-run check and into the totals of the summary.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/common/monotonic_clock.h"
#include "host/formats/muxed_output.h"
#include "host/graph/host_graph.h"
#include "host/graph/recording_file.h"
#include "host/graph/run_end_check.h"
#include "host/sinks/file_sink_filter.h"
#include "host/sinks/seek_landing.h"
#include "host/sinks/stream_writer.h"

// One output pin and the sink it plays into.
struct PlaybackPin {
  HostOutputPin output;             // the filter's pin
  CMediaType type;                  // the type it is connected with
  CFileSinkFilter* sink = nullptr;  // the graph's; valid as long as the graph
};

class CPlayback {
 public:
  // Both borrowed; they outlive the playback. pFile is the recording the
  // graph plays, open.
  CPlayback(CHostGraph* pGraph, const CRecordingFile* pFile) : m_pGraph(pGraph), m_pFile(pFile) {}

  // Connects one sink per output, with the pin's first type or, with bPes,
  // its MEDIATYPE_MPEG2_PES type where it offers one, writing in `mode`
  // into `dir` (STREAM_WRITER_MUX: all of them into one program stream on
  // standard output). kExitOk or the status to exit with (the failure reported).
  int Connect(const std::vector<HostOutputPin>& outputs, bool bPes, StreamWriterMode mode, const std::string& dir);
  // Before Connect: a subpicture pin connected with its elementary type and
  // written into a folder is written as VobSub, with these settings.
  void WriteSubpicturesAsVobSub(const VobSubSettings& settings) {
    m_bVobSub = true;
    m_vobSub = settings;
  }
  // Pauses, seeks to `rtSeek` when bSeek, and runs. After such a seek each
  // stream starts at its first entry point, and the landing decides what
  // of it is written (see CSeekLanding). The counters are reset just
  // before the reader starts, and again just before the seek.
  int Start(bool bSeek, REFERENCE_TIME rtSeek);
  // Seeks the running graph (SetPositions returns once the reader restarted).
  HRESULT Seek(REFERENCE_TIME rtSeek);
  // Stops the graph, closes every file and ends the program stream; a file
  // that failed to close shows in Failure.
  HRESULT Stop();

  // What the run looks like now; the writer's state only when asked (it
  // costs a lease).
  RunObservation Observe(LONGLONG nowMs, bool bProbeWriter) const;
  // The same around a look at the recording just taken (its writer, size
  // and changes), before the reader's state.
  RunObservation Observe(LONGLONG nowMs, const RecordingLook& look) const;
  // Writes out what the outputs' buffers hold while the reader is at the
  // live edge (AtLiveEdge: what it delivers is then on disk or in the pipe
  // within one observation), and what has waited long enough for standard
  // output. Called with every observation.
  void FlushOutputs(const RunObservation& o);
  // The reader follows the end of the data: it waits for the input to
  // grow, or less than one of its reads (kLiveEdgeBytes) lies ahead of it,
  // which it reads as it comes. Not while it works through what was
  // written before, where buffers go out whole.
  static bool AtLiveEdge(const RunObservation& o);
  static constexpr LONGLONG kLiveEdgeBytes = 65536;
  // A sink's write error or an EC_ERRORABORT, as one line; false if none.
  bool Failure(std::string* pMessage) const;
  // The graph heard of an EC_ERRORABORT (before the stop).
  bool Aborted() const;
  // Standard output's reader went away.
  bool OutputClosed() const;
  // The latest start time any sink received, or false before the first.
  bool LatestTime(REFERENCE_TIME* prt) const;
  // How long the latest seek took, in milliseconds (from SetPositions to its return).
  double SeekMilliseconds() const { return m_seekMs; }
  // Where the seek of Start lands.
  CSeekLanding& Landing() { return m_landing; }
  const CSeekLanding& Landing() const { return m_landing; }

  const std::vector<PlaybackPin>& Pins() const { return m_pins; }
  CHostGraph& Graph() const { return *m_pGraph; }

  // The seeking pin: the "Video" output, else the first one.
  static const HostOutputPin* SeekingPin(const std::vector<HostOutputPin>& outputs);

 private:
  // The filter seeks straight to the position it finds only once it has
  // delivered the first video sequence header; before that it starts again
  // at byte 0 and jumps after the header, and the samples from byte 0 would
  // reach the sinks after the seek's flush. So the seek right after the
  // pause waits, briefly, until the filter says that one would land at once
  // (ITimeshiftInfo::GetSeekStatus), or the reader has nothing more to read.
  void WaitUntilASeekLandsAtOnce();
  static constexpr LONGLONG kHeaderWaitMs = 2000;

  CHostGraph* const m_pGraph;              // borrowed
  const CRecordingFile* const m_pFile;     // the recording; borrowed
  std::vector<HostOutputPin> m_outputs;    // every output pin the filter had when connecting
  std::vector<PlaybackPin> m_pins;         // the connected ones
  std::unique_ptr<CMuxedOutput> m_pMux;    // STREAM_WRITER_MUX: the program stream
  CSeekLanding m_landing;                  // the seek of Start
  double m_seekMs = 0;                     // see SeekMilliseconds
  bool m_bVobSub = false;                  // see WriteSubpicturesAsVobSub
  VobSubSettings m_vobSub;                 // ... and its settings
  // Events recorded when Stop began, -1 before: a stopped sink refuses
  // samples, and what the filter reports of that while it stops is no failure.
  LONG m_cEventsAtStop = -1;
};
