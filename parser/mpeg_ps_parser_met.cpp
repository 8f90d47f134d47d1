// What the parser has met: every stream seen, with the record that carries
// it now, for hosts that want to know what a recording holds.
#include "parser/mpeg_ps_parser.h"

LONG CMpegPsParser::KindOfIds(BYTE streamId, BOOL bHasSubstream, BYTE substreamId) {
  if (streamId >= 0xE0 && streamId <= 0xEF) return KIND_VIDEO;
  if (streamId >= 0xC0 && streamId <= 0xDF) return KIND_MPEG_AUDIO;
  if (streamId != CSeenStreams::kPrivateStream1 || !bHasSubstream) return 0;
  if ((substreamId & 0xF8) == 0x80) return KIND_AC3;
  if (IsDtsSubstreamId(substreamId)) return KIND_DTS;
  if ((substreamId & 0xF8) == 0xA0) return KIND_LPCM;
  if ((substreamId & 0xE0) == 0x20) return KIND_SUBPICTURE;
  return 0;
}

std::vector<CMpegPsParser::MetStream> CMpegPsParser::MetStreams() const {
  // A record without sub-stream in private stream 1 (AC-3 without the DVD
  // header) takes every packet of it: their first bytes are audio, not ids.
  bool bWholePrivateStream = false;
  for (const CParserStream* p = m_streams.Head(CSeenStreams::kPrivateStream1); p != nullptr; p = p->m_pNext) {
    if (!p->m_bHasSubstream) bWholePrivateStream = true;
  }
  std::vector<MetStream> out;
  for (const SeenStream& seen : m_seen.List(bWholePrivateStream)) {
    const BYTE firstByte = seen.substreamId;
    const CParserStream* pCarrier = m_streams.Match(seen.streamId, &firstByte, seen.bHasSubstream ? 1 : 0);
    const LONG kind = pCarrier != nullptr ? pCarrier->m_kind : KindOfIds(seen.streamId, seen.bHasSubstream, seen.substreamId);
    out.push_back(MetStream{seen, kind, pCarrier});
  }
  return out;
}
