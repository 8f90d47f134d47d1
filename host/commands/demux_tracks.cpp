/*
 * Opens and drives one CExtraTrack for each further sub-stream id, in step with the main playback.
 * Open must succeed before Start, and the run then polls AllCaughtUp and finally calls Stop. A
 * track enters m_tracks only after its own Open succeeded, so the other methods can rely on each
 * having a playback.
 */
#include "host/commands/demux_tracks.h"

#include "host/common/host_errors.h"
#include "host/common/text_format.h"
#include "host/options/substream_kinds.h"
#include "ifo/stream_kind.h"

namespace {

std::string TrackName(const std::string& pinName, int id) { return pinName + "-" + HexId(static_cast<unsigned>(id)); }

}  // namespace

int CDemuxTracks::Open(const HostOptions& o, const CRecordingFile* pFile, std::vector<HostOutputPin>* pChosen,
                       StreamWriterMode mode, const std::string& dir) {
  for (const SubstreamKind& k : kSubstreamKinds) {
    const SubstreamChoice& choice = o.*k.choice;
    // A single id needs no extra track, since the main pin carries it.
    if (choice.ids.size() < 2) continue;
    for (HostOutputPin& chosen : *pChosen) {
      if (chosen.name != k.pinName) continue;
      if (mode == STREAM_WRITER_STDOUT || mode == STREAM_WRITER_MUX) {
        return ReportFailure("several tracks of one kind need -o DIR, not -o -");
      }
      const int index = chosen.index;
      // With ids 0x80, 0x81 and 0x82 on an AC3 pin of index 1, the main pin becomes AC3-0x80 and
      // two tracks open as AC3-0x81 and AC3-0x82, both with index 1.
      chosen.name = TrackName(k.pinName, choice.ids.front());
      for (size_t i = 1; i < choice.ids.size(); ++i) {
        std::unique_ptr<CExtraTrack> track(new CExtraTrack);
        const int status = track->Open(o, pFile, k.kind, k.pinName, choice.ids[i], index,
                                       TrackName(k.pinName, choice.ids[i]), mode, dir);
        if (status != kExitOk) return status;
        m_tracks.push_back(std::move(track));
      }
      break;
    }
  }
  return kExitOk;
}

int CDemuxTracks::Start(bool bSeek, REFERENCE_TIME rtSeek) {
  for (const auto& track : m_tracks) {
    const int status = track->Start(bSeek, rtSeek);
    // Tracks started before the failing one stay started; Stop covers them, as it goes through the
    // whole list.
    if (status != kExitOk) return status;
  }
  return kExitOk;
}

void CDemuxTracks::SetRecordingFinished() {
  for (const auto& track : m_tracks) (void)track->Graph().SetRecordingFinished();
}

bool CDemuxTracks::AllCaughtUp() {
  for (const auto& track : m_tracks) {
    if (!track->CaughtUp()) return false;
  }
  // Also the answer when there are no extra tracks, so they never hold up the end of a run that
  // has none.
  return true;
}

std::string CDemuxTracks::Stop() {
  std::string first;
  for (const auto& track : m_tracks) {
    // Stopping comes before asking for the failure, so that one met while closing is seen too. The
    // loop goes on after a failure, and a track's own failure text takes precedence over its stop
    // result.
    const HRESULT hr = track->Stop();
    std::string failure;
    if (track->Playback().Failure(&failure) && first.empty()) first = failure;
    if (FAILED(hr) && first.empty()) first = "cannot stop a track's graph: " + HresultWords(hr);
  }
  return first;
}

std::vector<PlaybackPin> CDemuxTracks::Pins() const {
  std::vector<PlaybackPin> out;
  for (const auto& track : m_tracks) out.insert(out.end(), track->Playback().Pins().begin(), track->Playback().Pins().end());
  return out;
}
