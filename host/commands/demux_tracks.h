// CDemuxTracks: the tracks a demux run writes beyond what the main filter's
// pins carry: for --ac3, --lpcm or --sub with several ids, the first id is
// the main pin's and each further one a CExtraTrack. The files then name
// their sub-stream: 01-AC3-0x80.ac3, 01-AC3-0x81.ac3.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/commands/extra_track.h"
#include "host/options/host_options.h"

class CDemuxTracks {
 public:
  // Renames the chosen pins of kinds asked for with several ids after
  // their first id, and opens one extra track per further id whose kind's
  // pin is among the chosen. kExitOk or the status to exit with.
  // pFile: the recording, borrowed; it outlives the tracks.
  int Open(const HostOptions& options, const CRecordingFile* pFile, std::vector<HostOutputPin>* pChosen,
           StreamWriterMode mode, const std::string& dir);
  int Start(bool bSeek, REFERENCE_TIME rtSeek);
  // Tells every track's filter that the recording is finished.
  void SetRecordingFinished();
  // Whether every track's reader has handed over every byte and waits.
  bool AllCaughtUp();
  // Stops every track; the first failure (a write, a close, the stop), or
  // an empty text.
  std::string Stop();

  bool Empty() const { return m_tracks.empty(); }
  // The tracks' pins, for the summary.
  std::vector<PlaybackPin> Pins() const;

 private:
  std::vector<std::unique_ptr<CExtraTrack>> m_tracks;
};
