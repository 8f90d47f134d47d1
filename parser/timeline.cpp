/*
 * Keeps a sorted vector of segments under one lock and turns time stamps into playback times. The
 * streaming side works on a cursor, a private copy of one segment: NotePack and StampTime change
 * the copy, and PublishLocked later merges it into the vector while LoadLocked refreshes it. The
 * seek side tests and adds segments directly through CheckPack and AddSegment. A new segment's
 * start is computed from its predecessor when it is inserted, so whatever was measured of that
 * predecessor has to be stored first.
 */
#include "parser/timeline.h"

#include <algorithm>

#include "parser/pts.h"
#include "platform/base/auto_lock.h"
#include "platform/base/mul_div.h"

namespace {

// The clock's advance from one pack to another, modulo 2^33 read as a signed
// 33-bit number: a clock that wraps runs on.
LONGLONG ClockAdvance(ULONGLONG fromScr, ULONGLONG toScr) {
  // From 2^33 - 100 to 50 the masked difference is 150, a wrap read as an advance. From 1000 to
  // 400 it is 2^33 - 600, which the next line turns into -600.
  LONGLONG d = LONGLONG((toScr - fromScr) & PTS_MASK);
  if (d >= (LONGLONG(1) << 32)) d -= LONGLONG(1) << 33;
  return d;
}

// 90 kHz ticks the mux rate needs at least for llBytes bytes.
LONGLONG TicksAtMuxRate(LONGLONG llBytes, DWORD muxRate) {
  return llMulDiv(llBytes, 90000, LONGLONG(muxRate) * 50, 0);
}

}  // namespace

// Both first-stamp flags are set at once, so no later stamp can move the first segment's base. The
// -1 values mean "none yet"; for offsets they also let a pack at byte 0 count as new. The frame
// period is kept.
void CTimeline::Reset(ULONGLONG basePts) {
  CAutoLock lock(&m_csTimeline);
  m_segments.clear();
  TimelineSegment first{};
  first.llFirstScrAt = -1;
  first.llKnownEnd = -1;
  first.firstPts = basePts;
  first.bHasFirstPts = TRUE;
  first.bHasFirstOther = TRUE;
  first.llLastTicks = -1;
  first.llAudioLastTicks = -1;
  m_segments.push_back(first);
}

bool CTimeline::IsJump(ULONGLONG fromScr, DWORD muxRate, LONGLONG llDistance, ULONGLONG toScr,
                       const TimelineSegment* pPace) {
  const LONGLONG d = ClockAdvance(fromScr, toScr);
  if (d < 0) return true;  // a clock never runs back
  if (pPace == nullptr && llDistance >= 0 && llDistance < (LONGLONG(1) << 31)) {
    // Packs that follow each other, without a division (every pack pays for
    // this): d > bytes / rate + bound, in ticks, times the rate in bytes
    // per second. d < 2^32 and the rate < 2^28, so nothing overflows.
    const LONGLONG rate = LONGLONG(muxRate) * 50;
    // With 2048 bytes at mux rate 25200 (1,260,000 bytes/s) the bytes last about 146 ticks, so an
    // advance of 900,147 ticks is a jump and 900,146 is not.
    return d * rate > llDistance * 90000 + kJumpBeyondPace * rate;
  }
  const LONGLONG llAtMux = TicksAtMuxRate(llDistance, muxRate);
  if (pPace == nullptr) return d > llAtMux + kJumpBeyondPace;
  // Far apart: the segment's own pace of bytes says how long they last.
  const LONGLONG llSpanBytes = pPace->llKnownEnd - pPace->llFirstScrAt;
  const LONGLONG llSpanTicks = ClockAdvance(pPace->firstScr, pPace->lastScr);
  if (pPace->llFirstScrAt < 0 || llSpanBytes <= 0 || llSpanTicks <= 0) return false;  // no pace yet
  if (d + kJumpBeyondPace < llAtMux) return true;  // faster than the mux rate allows
  // If the segment so far took 900,000 ticks for 10,000,000 bytes, 2,000,000 bytes are expected to
  // last 180,000. Four times that plus the 900,000 bound allows 1,620,000 ticks, unless the mux
  // rate alone asks for more.
  const LONGLONG llExpected = llMulDiv(llDistance, llSpanTicks, llSpanBytes, 0);
  return d > std::max(llAtMux, llExpected * kDistantPaceSlack) + kJumpBeyondPace;
}

// Relies on the vector being sorted by llStart. With starts 0, 5000 and 9000, byte 5000 and byte
// 8999 both give 1. An empty vector also gives 0, so callers must check for that before indexing.
LONG CTimeline::SegmentAtLocked(LONGLONG llAt) const {
  LONG i = 0;
  for (size_t k = 1; k < m_segments.size() && m_segments[k].llStart <= llAt; ++k) i = LONG(k);
  return i;
}

// The first pack is set once and the known end only moves forward, so reading an earlier part
// again changes nothing. It touches only *pSeg, which is why NotePack may call it on the cursor's
// copy without the lock.
void CTimeline::ExtendLocked(TimelineSegment* pSeg, LONGLONG llAt, const PackHeaderInfo& pack) {
  if (pSeg->llFirstScrAt < 0) {
    pSeg->llFirstScrAt = llAt;
    pSeg->firstScr = pack.scr;
  }
  if (llAt > pSeg->llKnownEnd) {
    pSeg->llKnownEnd = llAt;
    pSeg->lastScr = pack.scr;
    pSeg->muxRate = pack.muxRate;
  }
}

LONG CTimeline::InsertLocked(LONGLONG llAt, const PackHeaderInfo& pack) {
  const LONG iBefore = SegmentAtLocked(llAt);
  // A segment that already begins here is kept as it is, so callers cannot take the returned index
  // as proof of an insertion.
  if (m_segments[size_t(iBefore)].llStart == llAt) return iBefore;
  TimelineSegment s{};
  s.llStart = llAt;
  s.llKnownEnd = llAt;
  s.llFirstScrAt = llAt;
  s.firstScr = pack.scr;
  s.lastScr = pack.scr;
  s.muxRate = pack.muxRate;
  s.llLastTicks = -1;
  s.llAudioLastTicks = -1;
  // Taken once, from what the previous segment has measured by now; write its stamps back before
  // calling.
  s.rtStart = EndOf(m_segments[size_t(iBefore)]);
  m_segments.insert(m_segments.begin() + iBefore + 1, s);
  return iBefore + 1;
}

// The cursor's last-pack fields are left alone, so the jump test between neighbouring packs
// carries on across a reload.
void CTimeline::LoadLocked(LONG i, TimelineCursor* pCursor) const {
  pCursor->iSegment = i;
  pCursor->seg = m_segments[size_t(i)];
  pCursor->llNextStart = size_t(i) + 1 < m_segments.size() ? m_segments[size_t(i) + 1].llStart : LLONG_MAX;
  pCursor->bDirty = false;
  pCursor->llFrameTicks = m_llFrameTicks;
}

void CTimeline::PublishLocked(TimelineCursor* pCursor) {
  if (!pCursor->bDirty || m_segments.empty()) return;
  pCursor->bDirty = false;
  // Looked up by start offset, because an insertion before it shifts the indices and makes
  // iSegment stale.
  const LONG i = SegmentAtLocked(pCursor->seg.llStart);
  TimelineSegment& t = m_segments[size_t(i)];
  const TimelineSegment& c = pCursor->seg;
  if (t.llStart != c.llStart) return;  // gone: nothing the cursor met belongs anywhere else
  // A lead stamp may replace another stream's provisional one, and a provisional one may fill an
  // empty place; a lead stamp already stored is never replaced.
  if (!t.bHasFirstPts && (c.bHasFirstPts || (!t.bHasFirstOther && c.bHasFirstOther))) {
    t.firstPts = c.firstPts;
    t.bHasFirstPts = c.bHasFirstPts;
    t.bHasFirstOther = c.bHasFirstOther;
  }
  // The tick distances count from firstPts, so they can be merged only when both sides count from
  // the same stamp.
  if (t.firstPts == c.firstPts) {
    t.llLastTicks = std::max(t.llLastTicks, c.llLastTicks);
    if (c.llStepTicks > 0 && (t.llStepTicks == 0 || c.llStepTicks < t.llStepTicks)) t.llStepTicks = c.llStepTicks;
    t.prevLeadPts = c.prevLeadPts;
    t.bHasPrevLead = c.bHasPrevLead;
    t.llAudioLastTicks = std::max(t.llAudioLastTicks, c.llAudioLastTicks);
    if (c.llAudioStepTicks > 0 && (t.llAudioStepTicks == 0 || c.llAudioStepTicks < t.llAudioStepTicks)) {
      t.llAudioStepTicks = c.llAudioStepTicks;
    }
    t.prevAudioPts = c.prevAudioPts;
    t.bHasPrevAudio = c.bHasPrevAudio;
  }
  if (c.llFirstScrAt >= 0) {
    PackHeaderInfo first{c.firstScr, c.muxRate, 14};
    if (t.llFirstScrAt < 0) ExtendLocked(&t, c.llFirstScrAt, first);
    PackHeaderInfo last{c.lastScr, c.muxRate, 14};
    ExtendLocked(&t, c.llKnownEnd, last);
  }
}

void CTimeline::Load(LONGLONG llAt, TimelineCursor* pCursor) {
  CAutoLock lock(&m_csTimeline);
  if (m_segments.empty()) return;
  PublishLocked(pCursor);
  LoadLocked(SegmentAtLocked(llAt), pCursor);
}

void CTimeline::Publish(TimelineCursor* pCursor) {
  CAutoLock lock(&m_csTimeline);
  if (m_segments.empty()) return;
  PublishLocked(pCursor);
  LoadLocked(SegmentAtLocked(pCursor->seg.llStart), pCursor);
}

bool CTimeline::NotePack(TimelineCursor* pCursor, LONGLONG llAt, const PackHeaderInfo& pack, bool bContinues) {
  TimelineCursor& c = *pCursor;
  const bool bAdjacent = bContinues && c.bHasLastPack && llAt > c.llLastPackAt;
  // The common case, without the lock: the clock runs on inside the segment.
  if (bAdjacent && llAt < c.llNextStart &&
      !IsJump(c.lastPack.scr, c.lastPack.muxRate, llAt - c.llLastPackAt, pack.scr, nullptr)) {
    ExtendLocked(&c.seg, llAt, pack);
    c.bDirty = true;
    c.bHasLastPack = true;
    c.llLastPackAt = llAt;
    c.lastPack = pack;
    return false;
  }
  CAutoLock lock(&m_csTimeline);
  bool bNew = false;
  if (!m_segments.empty()) {
    // Comes before any insertion, since InsertLocked derives the new segment's start from the
    // stamps the cursor still holds.
    PublishLocked(&c);
    LONG i = SegmentAtLocked(llAt);
    if (bAdjacent) {
      if (IsJump(c.lastPack.scr, c.lastPack.muxRate, llAt - c.llLastPackAt, pack.scr, nullptr)) {
        const size_t cBefore = m_segments.size();
        i = InsertLocked(llAt, pack);
        // The seek may have added this segment already; only a grown vector means that this pack
        // began it.
        bNew = m_segments.size() != cBefore;
      }
    } else {
      const TimelineSegment& s = m_segments[size_t(i)];
      // A run that starts in the part nobody has read: the clock there must
      // be where the segment's pace puts it.
      if (s.llKnownEnd >= 0 && llAt > s.llKnownEnd && IsJump(s.lastScr, s.muxRate, llAt - s.llKnownEnd, pack.scr, &s)) {
        // The pack lies past the known end and so past the segment's start, hence this insertion
        // is always a new one.
        i = InsertLocked(llAt, pack);
        bNew = true;
      }
    }
    ExtendLocked(&m_segments[size_t(i)], llAt, pack);
    LoadLocked(i, &c);
  }
  c.bHasLastPack = true;
  c.llLastPackAt = llAt;
  c.lastPack = pack;
  return bNew;
}

void CTimeline::NoteProbePacks(const std::vector<std::pair<LONGLONG, PackHeaderInfo>>& packs) {
  CAutoLock lock(&m_csTimeline);
  if (m_segments.empty()) return;
  for (size_t k = 0; k < packs.size(); ++k) {
    // Packs after a jump belong to a later segment and would spoil the pace of the first.
    if (k > 0 && IsJump(packs[k - 1].second.scr, packs[k - 1].second.muxRate, packs[k].first - packs[k - 1].first,
                        packs[k].second.scr, nullptr)) {
      break;
    }
    ExtendLocked(&m_segments[0], packs[k].first, packs[k].second);
  }
}

REFERENCE_TIME CTimeline::StampTime(TimelineCursor* pCursor, ULONGLONG pts, StampRole role, bool* pbBeforeStart) {
  const LONGLONG llFrameTicks = pCursor->llFrameTicks;
  const bool bLead = role == STAMP_LEAD;
  *pbBeforeStart = false;
  const LONG iSegment = pCursor->seg.llStart == 0 ? 0 : 1;  // the first segment or a later one
  TimelineSegment& s = pCursor->seg;
  pCursor->bDirty = true;
  // A segment after a jump counts from its first lead stamp (its first
  // picture), so that its pictures follow the last segment's; a stamp of
  // another stream that comes before it counts from itself meanwhile.
  if (!s.bHasFirstPts && (bLead || !s.bHasFirstOther)) {
    s.firstPts = pts;
    s.bHasFirstOther = TRUE;
    s.bHasFirstPts = bLead ? TRUE : FALSE;
  }
  const REFERENCE_TIME rt = s.rtStart + PtsOffsetToReferenceTime(pts, s.firstPts);
  if (role == STAMP_AUDIO) {
    const LONGLONG rel = PtsOffsetFromFirst(pts, s.firstPts);
    if (rel > s.llAudioLastTicks) s.llAudioLastTicks = rel;
    if (s.bHasPrevAudio) {
      const LONGLONG step = rel - PtsOffsetFromFirst(s.prevAudioPts, s.firstPts);
      if (step > 0 && (s.llAudioStepTicks == 0 || step < s.llAudioStepTicks)) s.llAudioStepTicks = step;
    }
    s.prevAudioPts = pts;
    s.bHasPrevAudio = TRUE;
    return rt;
  }
  if (!bLead) return rt;
  const LONGLONG rel = PtsOffsetFromFirst(pts, s.firstPts);
  // Such a picture is reported but not measured, so it affects neither the segment's length nor
  // its frame step.
  if (iSegment > 0 && rel < 0) {
    *pbBeforeStart = true;
    return rt;
  }
  if (rel > s.llLastTicks) s.llLastTicks = rel;
  if (llFrameTicks > 0) {
    s.llStepTicks = llFrameTicks;
  } else if (s.bHasPrevLead) {
    const LONGLONG step = rel - PtsOffsetFromFirst(s.prevLeadPts, s.firstPts);
    // Stamps arrive in decoding order: 0, 10800, 3600, 7200 give steps 10800, -7200 and 3600, and
    // the smallest positive one, 3600, is kept.
    if (step > 0 && (s.llStepTicks == 0 || step < s.llStepTicks)) s.llStepTicks = step;
  }
  s.prevLeadPts = pts;
  s.bHasPrevLead = TRUE;
  return rt;
}

REFERENCE_TIME CTimeline::TimeOf(LONG iSegment, ULONGLONG pts) const {
  CAutoLock lock(&m_csTimeline);
  if (iSegment < 0 || size_t(iSegment) >= m_segments.size()) iSegment = 0;
  if (m_segments.empty()) return 0;
  const TimelineSegment& s = m_segments[size_t(iSegment)];
  if (!s.bHasFirstPts && !s.bHasFirstOther) return s.rtStart;
  return s.rtStart + PtsOffsetToReferenceTime(pts, s.firstPts);
}

LONG CTimeline::SegmentAt(LONGLONG llAt) const {
  CAutoLock lock(&m_csTimeline);
  return SegmentAtLocked(llAt);
}

// A pack inside the known part passes untested. On a jump nothing is stored; the caller adds the
// segment itself.
bool CTimeline::CheckPack(LONGLONG llAt, const PackHeaderInfo& pack, bool bExtend) {
  CAutoLock lock(&m_csTimeline);
  if (m_segments.empty()) return true;
  TimelineSegment& s = m_segments[size_t(SegmentAtLocked(llAt))];
  if (s.llKnownEnd < 0 || llAt <= s.llKnownEnd) return true;
  if (IsJump(s.lastScr, s.muxRate, llAt - s.llKnownEnd, pack.scr, &s)) return false;
  if (bExtend) ExtendLocked(&s, llAt, pack);
  return true;
}

bool CTimeline::AddSegment(LONGLONG llAt, const PackHeaderInfo& pack, bool bHasFirstPts, ULONGLONG firstPts,
                           bool bHasLeadBefore, ULONGLONG leadBefore, bool bHasAudioBefore, ULONGLONG audioBefore,
                           LONGLONG llAudioStepBefore) {
  CAutoLock lock(&m_csTimeline);
  if (m_segments.empty()) return false;
  const LONG iBefore = SegmentAtLocked(llAt);
  TimelineSegment& before = m_segments[size_t(iBefore)];
  if (before.llStart == llAt) return false;
  // The stamps found near the end count only if the earlier segment has its lead stamp as base.
  // They must be stored before InsertLocked, which reads them through EndOf and may also move the
  // elements, leaving this reference invalid.
  if (bHasLeadBefore && before.bHasFirstPts) {
    const LONGLONG rel = PtsOffsetFromFirst(leadBefore, before.firstPts);
    if (rel > before.llLastTicks) before.llLastTicks = rel;
    if (m_llFrameTicks > 0) before.llStepTicks = m_llFrameTicks;
  }
  if (bHasAudioBefore && before.bHasFirstPts) {
    const LONGLONG rel = PtsOffsetFromFirst(audioBefore, before.firstPts);
    if (rel > before.llAudioLastTicks) before.llAudioLastTicks = rel;
    if (before.llAudioStepTicks == 0) before.llAudioStepTicks = llAudioStepBefore;
  }
  const LONG i = InsertLocked(llAt, pack);
  if (bHasFirstPts) {
    m_segments[size_t(i)].firstPts = firstPts;
    m_segments[size_t(i)].bHasFirstPts = TRUE;
    m_segments[size_t(i)].bHasFirstOther = TRUE;
  }
  return true;
}

void CTimeline::SetFirstStamp(LONG iSegment, ULONGLONG pts) {
  CAutoLock lock(&m_csTimeline);
  // Segment 0 is refused because its base comes from Reset.
  if (iSegment <= 0 || size_t(iSegment) >= m_segments.size()) return;
  TimelineSegment& s = m_segments[size_t(iSegment)];
  if (s.bHasFirstPts) return;
  s.firstPts = pts;
  s.bHasFirstPts = TRUE;
  s.bHasFirstOther = TRUE;
}

void CTimeline::SetFramePeriod(REFERENCE_TIME rtFrame) {
  CAutoLock lock(&m_csTimeline);
  // A 40 ms frame, 400,000 units, becomes 3600 ticks. Cursors see the new value at their next
  // load.
  m_llFrameTicks = rtFrame > 0 ? llMulDiv(rtFrame, 90000, 10000000, 0) : 0;
}

std::vector<TimelineSegment> CTimeline::Segments() const {
  CAutoLock lock(&m_csTimeline);
  return m_segments;
}

size_t CTimeline::Count() const {
  CAutoLock lock(&m_csTimeline);
  return m_segments.size();
}

// With last lead stamp 90000 and step 3600 the pictures end at 93600; audio at 92000 with step
// 2160 ends at 94160 and wins. A segment without measured stamps ends where it starts.
REFERENCE_TIME CTimeline::EndOf(const TimelineSegment& s) {
  LONGLONG ticks = s.llLastTicks < 0 ? 0 : s.llLastTicks + s.llStepTicks;
  if (s.llAudioLastTicks >= 0) ticks = std::max(ticks, s.llAudioLastTicks + s.llAudioStepTicks);
  return s.rtStart + llMulDiv(ticks, 10000000, 90000, 0);
}
