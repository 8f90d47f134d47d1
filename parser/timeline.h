// CTimeline: the one playback timeline of a recording whose clocks may jump
// (a channel change, an encoder restart, recordings joined end to end). The
// recording is a list of segments, each a byte range over which the pack
// clock (SCR) runs on at the pace its bytes allow; a segment begins at a pack
// whose clock went back, or forward by more than kJumpBeyondPace beyond that
// pace. Segment k starts on the timeline where segment k-1 ends (its start,
// plus its last lead stamp less its first, plus the smallest step between two
// of its lead stamps: one frame), and a time stamp's time is its segment's
// start plus its distance from the segment's first stamp. The first
// segment's first stamp is the probe's: its times are those of a recording
// without jumps.
//
// The map is built as the streaming path reads (NotePack, NoteStamp) and,
// ahead of it, by the seek search from the windows it reads anyway
// (CheckWindow, AddJumpFromWindow). Every operation takes the lock: the
// streaming, seeking and information threads all reach it.
#pragma once

#include <climits>
#include <utility>
#include <vector>

#include "parser/pack_header.h"
#include "platform.h"
#include "platform/base/crit_sec.h"

// What a time stamp measures of its segment's length.
enum StampRole {
  STAMP_OTHER = 0,  // nothing (subpictures, other audio streams)
  STAMP_LEAD = 1,   // video; without video the first audio stream
  STAMP_AUDIO = 2,  // the first audio stream beside video
};

struct TimelineSegment {
  LONGLONG llStart;          // offset of the pack that begins it (0 for the first)
  LONGLONG llKnownEnd;       // offset of the last pack known to belong to it
  ULONGLONG firstScr;        // SCR of its first pack met
  LONGLONG llFirstScrAt;     // offset of that pack (-1 before one was met)
  ULONGLONG lastScr;         // SCR of the pack at llKnownEnd
  DWORD muxRate;             // mux rate of that pack, 50 bytes/s
  ULONGLONG firstPts;        // its times count from here: its first lead stamp (the probe's first stamp for the first)
  BOOL bHasFirstPts;         // firstPts is that stamp
  BOOL bHasFirstOther;       // firstPts holds at least another stream's stamp met before it
  LONGLONG llLastTicks;      // largest lead stamp's distance from firstPts, 90 kHz (-1: none yet)
  LONGLONG llStepTicks;      // one frame: the video's frame period, else the smallest positive step
                             // between successive lead stamps (0: none yet)
  ULONGLONG prevLeadPts;     // the latest lead stamp, for the step
  BOOL bHasPrevLead;         // prevLeadPts is set
  LONGLONG llAudioLastTicks; // largest audio stamp's distance from firstPts (-1: none yet)
  LONGLONG llAudioStepTicks; // smallest positive step between successive audio stamps: one packet (0: none)
  ULONGLONG prevAudioPts;    // the latest audio stamp, for the step
  BOOL bHasPrevAudio;        // prevAudioPts is set
  REFERENCE_TIME rtStart;    // its start on the timeline
};

// The streaming path's view of the segment it reads: a copy of it with what
// was met since it was last written back, so that a packet costs no lock.
// One thread's only.
struct TimelineCursor {
  LONG iSegment = 0;             // index of the segment when it was loaded (indices grow as segments are added)
  TimelineSegment seg{};         // the copy
  LONGLONG llNextStart = 0;      // where the next segment known then begins (LLONG_MAX: none)
  bool bDirty = false;           // seg holds stamps or packs the timeline has not
  bool bHasLastPack = false;     // the pack before this one in the file was noted
  LONGLONG llLastPackAt = 0;     // its offset
  PackHeaderInfo lastPack{};     // it
  LONGLONG llFrameTicks = 0;     // the video's frame period when loaded, 90 kHz (0: unknown)
};

class CTimeline {
 public:
  // A clock that runs ahead of the pace of the bytes before it by more than
  // this (10 s, 90 kHz) jumped. Pictures, reordering and the PTS-SCR offset
  // of a recorder all lie well within it.
  static constexpr LONGLONG kJumpBeyondPace = 10LL * 90000;
  // Between two packs far apart (the seek's windows), the clock may run this
  // many times slower than the segment's own average pace of bytes (a still
  // scene after an action one) before it counts as a jump.
  static constexpr LONGLONG kDistantPaceSlack = 4;

  CTimeline() = default;
  CTimeline(const CTimeline&) = delete;
  CTimeline& operator=(const CTimeline&) = delete;

  // Starts anew: one segment from byte 0 whose first stamp is basePts.
  void Reset(ULONGLONG basePts);

  // The streaming path. Load puts the segment byte llAt lies in into the
  // cursor (after writing back what it held); Publish writes back what the
  // cursor met and takes what others added meanwhile.
  void Load(LONGLONG llAt, TimelineCursor* pCursor);
  void Publish(TimelineCursor* pCursor);
  // A pack at llAt; bContinues when the cursor's last pack lies right before
  // it in the file (no seek in between). The cursor then holds the segment
  // the packets after it belong to. TRUE when the pack began a segment.
  bool NotePack(TimelineCursor* pCursor, LONGLONG llAt, const PackHeaderInfo& pack, bool bContinues);
  // A time stamp of the cursor's segment and its time on the timeline; its
  // role says what it measures of the segment's length. *pbBeforeStart for
  // a lead stamp of a segment after a jump that lies before the segment's
  // first lead stamp.
  static REFERENCE_TIME StampTime(TimelineCursor* pCursor, ULONGLONG pts, StampRole role, bool* pbBeforeStart);
  // The probe's packs, in file order: they give the first segment its pace
  // before the streaming path has read anything. Up to the first jump.
  void NoteProbePacks(const std::vector<std::pair<LONGLONG, PackHeaderInfo>>& packs);
  // The time on the timeline of a stamp of segment iSegment.
  REFERENCE_TIME TimeOf(LONG iSegment, ULONGLONG pts) const;
  // The segment byte llAt lies in.
  LONG SegmentAt(LONGLONG llAt) const;

  // Seek side. What a window at llAt of the unread part says of the segment
  // map: whether its first pack's clock is where the segment before it puts
  // it. TRUE when it is (or nothing can be said), and the window's pack then
  // extends that segment's known part.
  bool CheckPack(LONGLONG llAt, const PackHeaderInfo& pack, bool bExtend);
  // A segment that begins at the pack at llAt, found by the seek; its first
  // lead stamp, and the largest lead and audio stamps of the segment before
  // it found near its end, with the audio's step there (0: none seen).
  // TRUE when the segment is new; nothing changes when one begins there.
  bool AddSegment(LONGLONG llAt, const PackHeaderInfo& pack, bool bHasFirstPts, ULONGLONG firstPts,
                  bool bHasLeadBefore, ULONGLONG leadBefore, bool bHasAudioBefore, ULONGLONG audioBefore,
                  LONGLONG llAudioStepBefore);

  // Whether the clock jumped between two packs that follow each other,
  // llDistance bytes apart.
  static bool IsJumpBetween(const PackHeaderInfo& from, LONGLONG llDistance, const PackHeaderInfo& to) {
    return IsJump(from.scr, from.muxRate, llDistance, to.scr, nullptr);
  }

  // The video's frame period (100 ns), from its sequence header: a segment
  // with video ends one frame after its last picture stamp. Without it, the
  // smallest step between two successive lead stamps stands for one frame.
  void SetFramePeriod(REFERENCE_TIME rtFrame);

  // The first lead stamp of a segment the seek added without one.
  void SetFirstStamp(LONG iSegment, ULONGLONG pts);

  // Everything known now, in file order.
  std::vector<TimelineSegment> Segments() const;
  size_t Count() const;
  // Where segment k ends on the timeline (its start plus its length so far):
  // the later of its last lead stamp plus one frame and its last audio stamp
  // plus one audio packet, so that no stream of the next segment starts
  // before this one's has ended.
  static REFERENCE_TIME EndOf(const TimelineSegment& s);

 private:
  // Whether the clock toScr of a pack llDistance bytes after one whose clock
  // was fromScr jumped. Without pPace the two follow each other: a clock
  // that goes back, or runs ahead of the bytes at the mux rate by more than
  // kJumpBeyondPace. With it they lie far apart in segment *pPace, whose own
  // pace (bytes per tick so far) times kDistantPaceSlack bounds the advance.
  static bool IsJump(ULONGLONG fromScr, DWORD muxRate, LONGLONG llDistance, ULONGLONG toScr,
                     const TimelineSegment* pPace);
  LONG SegmentAtLocked(LONGLONG llAt) const;
  LONG InsertLocked(LONGLONG llAt, const PackHeaderInfo& pack);
  void LoadLocked(LONG i, TimelineCursor* pCursor) const;
  void PublishLocked(TimelineCursor* pCursor);
  static void ExtendLocked(TimelineSegment* pSeg, LONGLONG llAt, const PackHeaderInfo& pack);

  mutable CCritSec m_csTimeline;          // guards everything below
  std::vector<TimelineSegment> m_segments;  // in file order; never empty after Reset
  LONGLONG m_llFrameTicks = 0;            // the video's frame period, 90 kHz; 0 when unknown
};
