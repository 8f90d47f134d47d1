// The streaming path: demultiplexing, the time-stamp search for seeking and
// the per-pin delivery modes.
#include "parser/mpeg_ps_parser.h"

#include <cstddef>

#include "parser/audio_headers.h"
#include "parser/dts_header.h"
#include "parser/sequence_header.h"
#include "parser/start_code_scan.h"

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
// packet. Returns where the walk stopped.
template <typename Visit>
const BYTE* WalkPackets(const BYTE* pData, const BYTE* pEnd, PesCompleteness complete, Visit visit) {
  const BYTE* p = pData;
  while (pEnd - p > 4) {
    if (!IsPesStartCode(p)) {
      // Pack headers, system headers and stray bytes are passed over.
      const BYTE* q = FindPesStartCode(p + 1, pEnd);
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

bool StartsWithSequenceHeader(const Payload& payload) {
  return payload.cb >= 4 && payload.p[0] == 0 && payload.p[1] == 0 && payload.p[2] == 1 &&
         payload.p[3] == 0xB3;
}

}  // namespace

HRESULT CMpegPsParser::ParseBuffer(const BYTE* pData, LONG cbData, LONG* pcbConsumed) {
  if (cbData < 0) cbData = 0;
  // The streaming path takes a packet as soon as its bytes are there: the
  // last one of a finished recording has nothing behind it, and the newest
  // one of a recording being written must not wait for the next to begin.
  const BYTE* pStop = WalkPackets(pData, pData + cbData, PES_PACKET_ONLY,
                                  [this](const BYTE* p, const PesHeaderInfo& info, const Payload& payload) {
    m_seen.Note(CSeenStreams::PASS_STREAMING, p[3], payload.p, payload.cb, info);
    CParserStream* pStream = m_streams.Match(p[3], payload.p, payload.cb);
    if (pStream != nullptr) DeliverPacket(pStream, p, info, payload.p, payload.cb);
    return false;
  });
  *pcbConsumed = LONG(pStop - pData);
  return S_OK;
}

void CMpegPsParser::DeliverPacket(CParserStream* pStream, const BYTE* p, const PesHeaderInfo& info,
                                  const BYTE* pPayload, LONG cbPayload) {
  const REFERENCE_TIME rt = info.bPtsPresent ? PtsToReferenceTime(info.pts) : 0;
  const BOOL bTimeValid = info.bPtsPresent;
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

BOOL CMpegPsParser::FindTimeStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                                  REFERENCE_TIME* prtTime) {
  if (cbData < 0) cbData = 0;
  BOOL bFound = FALSE;
  const BYTE* pStop = WalkPackets(pData, pData + cbData, PES_WITH_SUCCESSOR,
                                  [&](const BYTE* p, const PesHeaderInfo& info, const Payload& payload) {
    if (!info.bPtsPresent) return false;
    const CParserStream* pStream = m_streams.Match(p[3], payload.p, payload.cb);
    if (pStream == nullptr || !TimesSeeks(pStream)) return false;
    *prtTime = PtsToReferenceTime(info.pts);
    bFound = TRUE;
    return true;
  });
  // Found: just past the packet with the stamp; otherwise everything scanned.
  *pcbConsumed = LONG(pStop - pData);
  return bFound;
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
