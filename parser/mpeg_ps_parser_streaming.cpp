// The streaming path: demultiplexing, the time-stamp search for seeking and
// the per-pin delivery modes.
#include "parser/mpeg_ps_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mpeg/start_code_scan.h"
#include "parser/audio_headers.h"
#include "parser/dts_header.h"
#include "parser/pack_header.h"
#include "parser/pts.h"
#include "parser/sequence_header.h"

namespace {

// The payload of a complete packet whose header fits inside it.
struct Payload {
  const BYTE* p;
  LONG cb;
};

bool CutPayload(const BYTE* pPacket, const PesHeaderInfo& info, Payload* pPayload) {
  if (info.cbHeader > info.cbPacket) return false;
  pPayload->p = pPacket + info.cbHeader;
  pPayload->cb = LONG(info.cbPacket - info.cbHeader);
  return true;
}

// How far ahead of the packet being parsed its successors' headers are
// fetched into the cache. Packets are a few KiB long and only their headers
// are read, so without this every packet waits for memory.
constexpr ptrdiff_t kPrefetchDistance = 16 * 1024;

inline void PrefetchAhead(const BYTE* p, const BYTE* pEnd) {
#if defined(__GNUC__)
  if (pEnd - p > kPrefetchDistance) __builtin_prefetch(p + kPrefetchDistance);
#else
  (void)p;
  (void)pEnd;
#endif
}

// Walks the complete PES packets of [pData, pEnd) the way the demultiplexer
// reads a stream: bytes that start no PES packet are passed over, an invalid
// header costs four bytes, and the walk stops at the first packet that is not
// complete (as `complete` says). visit(p, info, payload) sees each packet
// whose header fits inside it and returns true to stop right after that
// packet; visitPack(p) sees each pack start code met between packets and
// returns false to stop before it (its header is not all there yet).
// Returns where the walk stopped.
template <typename Visit, typename VisitPack>
const BYTE* WalkUnits(const BYTE* pData, const BYTE* pEnd, PesCompleteness complete, Visit visit,
                      VisitPack visitPack) {
  const BYTE* p = pData;
  while (pEnd - p > 4) {
    if (!IsPesStartCode(p)) {
      if (p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA && !visitPack(p)) break;
      // Pack headers, system headers and stray bytes are passed over.
      const BYTE* q = mpeg::FindPesStartCode(p + 1, pEnd);
      p = q != nullptr ? q : pEnd - 4;
      continue;
    }
    PesHeaderInfo info;
    const DWORD cbPacket = ParsePesHeader(p, LONG(pEnd - p), &info, complete);
    if (cbPacket == PES_NEED_MORE) break;
    if (cbPacket == PES_INVALID) {
      p += 4;
      continue;
    }
    PrefetchAhead(p + cbPacket, pEnd);
    Payload payload;
    const bool stop = CutPayload(p, info, &payload) && visit(p, info, payload);
    p += cbPacket;
    if (stop) break;
  }
  return p;
}

template <typename Visit>
const BYTE* WalkPackets(const BYTE* pData, const BYTE* pEnd, PesCompleteness complete, Visit visit) {
  return WalkUnits(pData, pEnd, complete, visit, [](const BYTE*) { return true; });
}

bool StartsWithSequenceHeader(const Payload& payload) {
  return payload.cb >= 4 && payload.p[0] == 0 && payload.p[1] == 0 && payload.p[2] == 1 &&
         payload.p[3] == 0xB3;
}

}  // namespace

HRESULT CMpegPsParser::ParseBuffer(const BYTE* pData, LONG cbData, LONG* pcbConsumed) {
  return ParseUnits(pData, cbData, PES_PACKET_ONLY, pcbConsumed);
}

HRESULT CMpegPsParser::ParseLast(const BYTE* pData, LONG cbData, LONG* pcbConsumed) {
  // A packet the end cuts goes out as far as it goes, as a demuxer reading
  // the file to its end hands it over; one whose header is cut gives nothing.
  return ParseUnits(pData, cbData, PES_CUT_AT_END, pcbConsumed);
}

HRESULT CMpegPsParser::ParseUnits(const BYTE* pData, LONG cbData, PesCompleteness complete, LONG* pcbConsumed) {
  if (cbData < 0) cbData = 0;
  // The streaming path takes a packet as soon as its bytes are there: the
  // last one of a finished recording has nothing behind it, and the newest
  // one of a recording being written must not wait for the next to begin.
  const BYTE* pEnd = pData + cbData;
  if (m_cbCutPack > 0) {
    // The rest of a pack header an earlier call saw the start of: the bytes
    // after those kept lie at this offset of this call's.
    const LONGLONG llFrom = m_llCutPackAt + m_cbCutPack - m_llParseOffset;
    if (llFrom < 0 || llFrom > cbData) {
      m_cbCutPack = 0;
    } else {
      const LONG cbMore = std::min<LONG>(kPackHeaderMax - m_cbCutPack, LONG(cbData - llFrom));
      std::memcpy(m_cutPack + m_cbCutPack, pData + llFrom, size_t(cbMore));
      m_cbCutPack += cbMore;
      if (m_cbCutPack >= 14 && m_cbCutPack >= 14 + (m_cutPack[13] & 7)) {
        NotePack(m_llCutPackAt, m_cutPack, m_cbCutPack);
        m_cbCutPack = 0;
      }
    }
  }
  const BYTE* pStop = WalkUnits(pData, pEnd, complete,
                                [&](const BYTE* p, const PesHeaderInfo& info, const Payload& payload) {
    m_seen.Note(CSeenStreams::PASS_STREAMING, p[3], payload.p, payload.cb, info);
    CParserStream* pStream = m_streams.Match(p[3], payload.p, payload.cb);
    REFERENCE_TIME rt = 0;
    bool bTimed = info.bPtsPresent != FALSE;
    if (bTimed) {
      bool bBeforeStart = false;
      rt = CTimeline::StampTime(&m_cursor, info.pts, RoleOf(pStream), &bBeforeStart);
      // A picture stamped before its segment's first, after a jump, is a B
      // picture whose references lie on the other side of the jump: on the
      // timeline it would come before the last segment's end.
      if (bBeforeStart) bTimed = false;
    }
    if (pStream == nullptr) return false;
    // The first sample of each stream after a jump of the clocks says so.
    if (pStream->m_llLastSegmentStart != m_cursor.seg.llStart) {
      pStream->m_llLastSegmentStart = m_cursor.seg.llStart;
      pStream->m_pSink->MarkDiscontinuity();
    }
    DeliverPacket(pStream, p, info, payload.p, payload.cb, rt, bTimed ? TRUE : FALSE);
    return false;
  }, [&](const BYTE* p) {
    const LONGLONG llAt = m_llParseOffset + (p - pData);
    const LONG cb = LONG(pEnd - p);
    if (cb < 14 || cb < 14 + (p[13] & 7)) {
      // The walk consumes all but the last 4 bytes: a pack header cut by the
      // end is kept here, to be read whole with the next bytes.
      m_cbCutPack = std::min(cb, kPackHeaderMax);
      std::memcpy(m_cutPack, p, size_t(m_cbCutPack));
      m_llCutPackAt = llAt;
      return true;
    }
    NotePack(llAt, p, cb);
    return true;
  });
  *pcbConsumed = LONG(pStop - pData);
  m_llParseOffset += *pcbConsumed;
  // What the bytes told of their segment, for the seek and the host's
  // questions: one lock per buffer.
  if (m_cursor.bDirty) m_timeline.Publish(&m_cursor);
  return S_OK;
}

void CMpegPsParser::NotePack(LONGLONG llAt, const BYTE* p, LONG cb) {
  PackHeaderInfo pack;
  if (cb < 14 || cb < 14 + (p[13] & 7) || !ReadPackHeader(p, cb, &pack)) return;
  (void)m_timeline.NotePack(&m_cursor, llAt, pack, m_bPackContinues);
  m_bPackContinues = true;
}

void CMpegPsParser::SetInputOffset(LONGLONG llOffset, BOOL bDiscontinuity) {
  if (bDiscontinuity || llOffset != m_llParseOffset) {
    m_bPackContinues = false;
    m_cbCutPack = 0;
    m_timeline.Load(llOffset, &m_cursor);
    m_cursor.bHasLastPack = false;
  }
  m_llParseOffset = llOffset;
}

void CMpegPsParser::DeliverPacket(CParserStream* pStream, const BYTE* p, const PesHeaderInfo& info,
                                  const BYTE* pPayload, LONG cbPayload, REFERENCE_TIME rt, BOOL bTimeValid) {
  CStreamSink* pSink = pStream->m_pSink;
  if (pStream->WholePacket()) {
    pSink->Deliver(p, LONG(info.cbPacket), rt, bTimeValid);
    return;
  }
  const Payload payload{pPayload, cbPayload};
  if (pStream->m_kind == KIND_VIDEO && !m_bVideoHeaderDelivered.load(std::memory_order_relaxed)) {
    // A decoder can start only at a sequence header; what comes before it
    // is useless to it.
    if (StartsWithSequenceHeader(payload)) {
      pSink->Deliver(payload.p, payload.cb, rt, bTimeValid);
      m_bVideoHeaderDelivered.store(true, std::memory_order_release);
    } else if (m_bVideoHeaderInside.load(std::memory_order_relaxed)) {
      DeliverFromSequenceHeader(pSink, payload.p, payload.cb, rt, bTimeValid);
    }
    return;
  }
  const LONG skip = pStream->m_cbPayloadSkip;
  // A payload shorter than its private header is damaged: nothing of it
  // may go out, least of all a negative length.
  if (payload.cb < skip) return;
  if (pStream->m_kind == KIND_AC3 && !m_bAc3SyncDelivered.load(std::memory_order_relaxed)) {
    // The first AC-3 sample must start at a frame's sync word.
    for (LONG i = skip; i + 1 < payload.cb; ++i) {
      if (IsAc3Sync(payload.p + i)) {
        pSink->Deliver(payload.p + i, payload.cb - i, rt, bTimeValid);
        m_bAc3SyncDelivered.store(true, std::memory_order_relaxed);
        return;
      }
    }
    return;
  }
  if (pStream->m_kind == KIND_DTS && !m_bDtsSyncDelivered.load(std::memory_order_relaxed)) {
    // Likewise the first DTS sample starts at a core frame's sync word.
    for (LONG i = skip; i + 4 <= payload.cb; ++i) {
      if (IsDtsSync(payload.p + i)) {
        pSink->Deliver(payload.p + i, payload.cb - i, rt, bTimeValid);
        m_bDtsSyncDelivered.store(true, std::memory_order_relaxed);
        return;
      }
    }
    return;
  }
  pSink->Deliver(payload.p + skip, payload.cb - skip, rt, bTimeValid);
}

void CMpegPsParser::DeliverFromSequenceHeader(CStreamSink* pSink, const BYTE* pPayload, LONG cbPayload,
                                              REFERENCE_TIME rt, BOOL bTimeValid) {
  const LONG at = FindSequenceHeaderCode(pPayload, cbPayload);
  if (at < 0) return;
  // The packet's stamp belongs to the first picture that starts in it: when
  // a picture starts before the sequence header, the sample cut from the
  // header on does not begin with the stamped picture and gets no time.
  const bool bStampedHere = FindPictureStartCode(pPayload, at) < 0;
  pSink->Deliver(pPayload + at, cbPayload - at, rt, bTimeValid && bStampedHere ? TRUE : FALSE);
  m_bVideoHeaderDelivered.store(true, std::memory_order_release);
}

template <class ToTime>
BOOL CMpegPsParser::FindFirstStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed, REFERENCE_TIME* prtTime,
                                   ToTime toTime) {
  if (cbData < 0) cbData = 0;
  BOOL bFound = FALSE;
  const BYTE* pStop = WalkPackets(pData, pData + cbData, PES_WITH_SUCCESSOR,
                                  [&](const BYTE* p, const PesHeaderInfo& info, const Payload& payload) {
    if (!info.bPtsPresent) return false;
    const CParserStream* pStream = m_streams.Match(p[3], payload.p, payload.cb);
    if (pStream == nullptr || !TimesSeeks(pStream)) return false;
    *prtTime = toTime(p, info.pts);
    bFound = TRUE;
    return true;
  });
  // Found: just past the packet with the stamp; otherwise everything scanned.
  *pcbConsumed = LONG(pStop - pData);
  return bFound;
}

BOOL CMpegPsParser::FindTimeStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                                  REFERENCE_TIME* prtTime) {
  return FindFirstStamp(pData, cbData, pcbConsumed, prtTime,
                        [this](const BYTE*, ULONGLONG pts) { return PtsToReferenceTime(pts); });
}

BOOL CMpegPsParser::FindTimeStampAt(LONGLONG llOffset, const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                                    REFERENCE_TIME* prtTime) {
  // One segment: the times are the first stamp's distances, as ever.
  if (m_timeline.Count() <= 1) return FindTimeStamp(pData, cbData, pcbConsumed, prtTime);
  return FindFirstStamp(pData, cbData, pcbConsumed, prtTime, [&](const BYTE* p, ULONGLONG pts) {
    return m_timeline.TimeOf(m_timeline.SegmentAt(llOffset + (p - pData)), pts);
  });
}

BOOL CMpegPsParser::WindowOnPace(LONGLONG llOffset, const BYTE* pData, LONG cbData) {
  if (cbData <= 0) return TRUE;
  // Its first pack against what the timeline knows, each further one
  // against the one before it: a jump inside the window counts too.
  const BYTE* pEnd = pData + cbData;
  bool bOnPace = true;
  bool bHasPrev = false;
  PackHeaderInfo prev{};
  LONGLONG llPrevAt = 0;
  WalkUnits(pData, pEnd, PES_PACKET_ONLY, [](const BYTE*, const PesHeaderInfo&, const Payload&) { return false; },
            [&](const BYTE* p) {
    PackHeaderInfo pack;
    if (!ReadPackHeader(p, LONG(pEnd - p), &pack)) return true;
    const LONGLONG llAt = llOffset + (p - pData);
    bOnPace = bHasPrev ? !CTimeline::IsJumpBetween(prev, llAt - llPrevAt, pack) : m_timeline.CheckPack(llAt, pack, true);
    bHasPrev = true;
    prev = pack;
    llPrevAt = llAt;
    return bOnPace;
  });
  return bOnPace ? TRUE : FALSE;
}

BOOL CMpegPsParser::FindJumpInWindow(LONGLONG llOffset, const BYTE* pData, LONG cbData, LONGLONG* pllJumpAt) {
  if (cbData <= 0) return FALSE;
  const BYTE* pEnd = pData + cbData;
  // Each pack against the one before it, the first against what the
  // timeline knows; the lead stamps before the jump measure the segment it
  // ends, the first stamp after it begins the next.
  bool bJumped = false;
  LONGLONG llJumpAt = 0;
  PackHeaderInfo jump{};
  bool bHasFirst = false;
  ULONGLONG firstPts = 0;
  bool bHasLead = false;
  ULONGLONG leadMax = 0;
  LONGLONG leadRel = 0;
  bool bHasAudio = false;
  ULONGLONG audioMax = 0;
  LONGLONG audioRel = 0;
  LONGLONG audioPrevRel = 0;
  LONGLONG audioStep = 0;  // smallest positive step between successive audio stamps here
  bool bHasPrev = false;
  PackHeaderInfo prev{};
  LONGLONG llPrevAt = 0;
  const LONG iBefore = m_timeline.SegmentAt(llOffset);
  const std::vector<TimelineSegment> segments = m_timeline.Segments();
  const TimelineSegment& before = segments[size_t(iBefore)];
  WalkUnits(pData, pEnd, PES_PACKET_ONLY, [&](const BYTE* p, const PesHeaderInfo& info, const Payload& payload) {
    if (!info.bPtsPresent) return false;
    const CParserStream* pStream = m_streams.Match(p[3], payload.p, payload.cb);
    const StampRole role = RoleOf(pStream);
    const bool bLead = role == STAMP_LEAD;
    if (role == STAMP_AUDIO && !bJumped && before.bHasFirstPts) {
      const LONGLONG rel = PtsOffsetFromFirst(info.pts, before.firstPts);
      if (bHasAudio && rel > audioPrevRel && (audioStep == 0 || rel - audioPrevRel < audioStep)) {
        audioStep = rel - audioPrevRel;
      }
      audioPrevRel = rel;
      if (!bHasAudio || rel > audioRel) {
        audioRel = rel;
        audioMax = info.pts;
        bHasAudio = true;
      }
    }
    if (bJumped) {
      if (!bLead) return false;
      bHasFirst = true;
      firstPts = info.pts;
      return true;
    }
    if (bLead && before.bHasFirstPts) {
      const LONGLONG rel = PtsOffsetFromFirst(info.pts, before.firstPts);
      if (!bHasLead || rel > leadRel) {
        leadRel = rel;
        leadMax = info.pts;
        bHasLead = true;
      }
    }
    return false;
  }, [&](const BYTE* p) {
    if (bJumped) return true;
    PackHeaderInfo pack;
    if (!ReadPackHeader(p, LONG(pEnd - p), &pack)) return true;
    const LONGLONG llAt = llOffset + (p - pData);
    const bool bOnPace = bHasPrev ? !CTimeline::IsJumpBetween(prev, llAt - llPrevAt, pack)
                                  : m_timeline.CheckPack(llAt, pack, false);
    if (!bOnPace) {
      bJumped = true;
      llJumpAt = llAt;
      jump = pack;
      return true;
    }
    bHasPrev = true;
    prev = pack;
    llPrevAt = llAt;
    return true;
  });
  if (!bJumped) return FALSE;
  *pllJumpAt = llJumpAt;
  const bool bAdded = m_timeline.AddSegment(llJumpAt, jump, bHasFirst, firstPts, bHasLead, leadMax, bHasAudio,
                                            audioMax, audioStep);
  return bAdded ? TRUE : FALSE;
}

void CMpegPsParser::NoteSegmentStart(LONGLONG llOffset, const BYTE* pData, LONG cbData) {
  if (cbData <= 0) return;
  const BYTE* pEnd = pData + cbData;
  const LONG iSegment = m_timeline.SegmentAt(llOffset);
  // Its first lead stamp, and its packs up to any further jump: they give
  // it a pace, by which the windows beyond tell its next jump.
  bool bHasFirst = false;
  bool bOnPace = true;
  bool bHasPrev = false;
  PackHeaderInfo prev{};
  LONGLONG llPrevAt = 0;
  WalkUnits(pData, pEnd, PES_PACKET_ONLY, [&](const BYTE* p, const PesHeaderInfo& info, const Payload& payload) {
    if (bHasFirst || !info.bPtsPresent || m_timeline.SegmentAt(llOffset + (p - pData)) != iSegment) return false;
    const CParserStream* pStream = m_streams.Match(p[3], payload.p, payload.cb);
    if (pStream == nullptr || !MeasuresSegments(pStream)) return false;
    m_timeline.SetFirstStamp(iSegment, info.pts);
    bHasFirst = true;
    return false;
  }, [&](const BYTE* p) {
    PackHeaderInfo pack;
    if (!bOnPace || !ReadPackHeader(p, LONG(pEnd - p), &pack)) return true;
    const LONGLONG llAt = llOffset + (p - pData);
    if (bHasPrev && CTimeline::IsJumpBetween(prev, llAt - llPrevAt, pack)) {
      bOnPace = false;
      return true;
    }
    if (bHasPrev) m_timeline.CheckPack(llAt, pack, true);
    bHasPrev = true;
    prev = pack;
    llPrevAt = llAt;
    return true;
  });
}

void CMpegPsParser::SegmentForTime(REFERENCE_TIME rt, LONGLONG* pllFrom, LONGLONG* pllTo) {
  const std::vector<TimelineSegment> segments = m_timeline.Segments();
  *pllFrom = 0;
  *pllTo = -1;
  for (size_t k = 0; k < segments.size(); ++k) {
    *pllFrom = segments[k].llStart;
    *pllTo = k + 1 < segments.size() ? segments[k + 1].llStart : -1;
    // A time before a segment's end, or before the next one's start (the
    // gap a frame short of it), lies in it.
    if (k + 1 < segments.size() && rt < segments[k + 1].rtStart) return;
  }
}

StampRole CMpegPsParser::RoleOf(const CParserStream* pStream) const {
  if (pStream == nullptr) return STAMP_OTHER;
  if (MeasuresSegments(pStream)) return STAMP_LEAD;
  const bool bFirstAudio = pStream == m_pFirstAudio.load(std::memory_order_acquire);
  return bFirstAudio ? STAMP_AUDIO : STAMP_OTHER;
}

bool CMpegPsParser::MeasuresSegments(const CParserStream* pStream) const {
  if (m_bHasVideo.load(std::memory_order_acquire)) return pStream->m_kind == KIND_VIDEO;
  return pStream == m_pFirstAudio.load(std::memory_order_acquire);
}

bool CMpegPsParser::TimesSeeks(const CParserStream* pStream) const {
  const bool bVideoOrSubpicture = pStream->m_kind == KIND_VIDEO || pStream->m_kind == KIND_SUBPICTURE;
  if (m_bHasVideo.load(std::memory_order_acquire)) return bVideoOrSubpicture;
  // Without video a search on subpicture stamps alone would find a time
  // only every few seconds, where there are subtitles at all.
  const CParserStream* pAudio = m_pFirstAudio.load(std::memory_order_acquire);
  return pAudio != nullptr ? pStream == pAudio : bVideoOrSubpicture;
}

void CMpegPsParser::UpdateDeliveryModes() {
  m_streams.ForEach([](CParserStream* pStream) {
    AM_MEDIA_TYPE mt{};
    pStream->m_pSink->GetConnectionMediaType(&mt);
    pStream->SetWholePacket(mt.majortype == MEDIATYPE_MPEG2_PES ? TRUE : FALSE);
    FreeMediaType(mt);
  });
}
