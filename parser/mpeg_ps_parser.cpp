// Construction, the probe, stream creation and sub-stream selection.
#include "parser/mpeg_ps_parser.h"

#include <limits>
#include <memory>
#include <new>

#include "parser/pack_header.h"
#include "parser/pts.h"
#include "parser/sequence_header.h"
#include "parser/system_header.h"

namespace {

// An MPEG-1 pack header ('0010' SCR ... mux_rate) is 12 bytes; an MPEG-2 one
// ('01' SCR ...) is 14 bytes and pack_stuffing_length, the low 3 bits of its
// byte 13. p holds at least 14 bytes.
LONG PackHeaderLength(const BYTE* p) {
  if ((p[4] & 0xF0) == 0x20) return 12;
  return 14 + (p[13] & 7);
}

}  // namespace

CMpegPsParser::CMpegPsParser(CPinFactory* pPinFactory) : CBaseParser(pPinFactory) {}

CMpegPsParser::~CMpegPsParser() = default;

HRESULT CMpegPsParser::Probe(CByteSource* pSource) {
  m_bVideoHeaderDelivered.store(false);
  m_bAc3SyncDelivered.store(false);
  m_bDtsSyncDelivered.store(false);
  m_bVideoHeaderInside.store(false);
  m_videoIdsSeen = 0;
  m_videoIdsMet = 0;
  m_videoHeadersMet = 0;
  m_bVideoListed = false;
  m_lateBytes.clear();
  m_llLateRead = 0;
  LONGLONG llLength = 0;
  HRESULT hr = pSource->Length(&llLength);
  if (hr != S_OK) return hr;
  const LONG cbWindow = llLength < kProbeWindow ? LONG(llLength < 0 ? 0 : llLength) : kProbeWindow;
  std::unique_ptr<BYTE[]> window(new (std::nothrow) BYTE[cbWindow > 0 ? cbWindow : 1]);
  if (!window) return E_OUTOFMEMORY;
  hr = pSource->Read(window.get(), cbWindow);
  if (hr != S_OK) return hr;
  std::vector<std::pair<LONGLONG, PackHeaderInfo>> packs;
  m_pProbePacks = &packs;
  const LONG cbScanned = ScanProbeWindow(window.get(), cbWindow, PROBE_STREAMS);
  m_pProbePacks = nullptr;
  bool bVideoMissing = false;
  for (int n = 0; n < 16; ++n) {
    if ((m_videoIdsSeen >> n) & 1) bVideoMissing = bVideoMissing || m_streams.Head(BYTE(0xE0 + n)) == nullptr;
  }
  if (bVideoMissing) ScanProbeWindow(window.get(), cbWindow, PROBE_VIDEO_INSIDE);
  // Reading on, if it must, continues with the unit the window cut.
  m_llLateRead = cbWindow;
  if (VideoHeaderPending()) {
    try {
      m_lateBytes.assign(window.get() + cbScanned, window.get() + cbWindow);
    } catch (const std::bad_alloc&) {
      m_llLateRead = kVideoHeaderSearch;  // no reading on, then
    }
  }
  window.reset();
  m_rtDuration = std::numeric_limits<REFERENCE_TIME>::max();
  m_bProbed = true;
  // The first segment counts from the probe's first stamp, as every time
  // of a recording without jumps does; its packs give it a pace.
  m_timeline.Reset(m_basePts);
  m_timeline.NoteProbePacks(packs);
  m_llParseOffset = 0;
  m_bPackContinues = false;
  m_timeline.Load(0, &m_cursor);
  m_cursor.bHasLastPack = false;
  return ProbeVerdict();
}

HRESULT CMpegPsParser::ProbeVerdict() const {
  if (m_bBaseSet && (m_firstAudioId != 0 || m_firstVideoId != 0 || m_bHasVideo.load())) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

bool CMpegPsParser::VideoHeaderPending() const {
  return (m_videoIdsMet & ~m_videoHeadersMet) != 0 || (m_bVideoListed && m_videoHeadersMet == 0);
}

LONG CMpegPsParser::ScanProbeWindow(const BYTE* pWindow, LONG cbWindow, ProbePass pass) {
  const BYTE* p = pWindow;
  LONG r = cbWindow;
  while (r >= kProbeTail) {
    if (!(p[0] == 0 && p[1] == 0 && p[2] == 1)) {
      ++p;
      --r;
      continue;
    }
    const BYTE code = p[3];
    if (code == 0xBA) {
      const LONG cbPack = PackHeaderLength(p);
      if (cbPack > r) break;
      PackHeaderInfo pack;
      if (m_pProbePacks != nullptr && pass == PROBE_STREAMS && ReadPackHeader(p, r, &pack)) {
        m_pProbePacks->emplace_back(LONGLONG(p - pWindow), pack);
      }
      p += cbPack;
      r -= cbPack;
    } else if (code == 0xBB) {
      const DWORD cbHeader = ParseSystemHeader(p, r);
      if (cbHeader == SYSTEM_HEADER_NEED_MORE) break;
      if (cbHeader == SYSTEM_HEADER_INVALID) {
        ++p;
        --r;
        continue;
      }
      if (pass == PROBE_STREAMS) {
        for (DWORD i = 12; i + 3 <= cbHeader; i += 3) {
          NoteStreamId(p[i]);
          if ((p[i] & 0xF0) == 0xE0) m_videoIdsMet = WORD(m_videoIdsMet | (1u << (p[i] & 0x0F)));
          // 0xB9 stands for every video stream of the mux (DVD muxers list
          // their video so): there is video, whatever its id.
          if (p[i] == 0xB9) m_bVideoListed = true;
        }
      }
      p += cbHeader;
      r -= LONG(cbHeader);
    } else if (code >= 0xBC) {
      PesHeaderInfo info;
      const DWORD cbPacket = ParsePesHeader(p, r, &info);
      if (cbPacket == PES_NEED_MORE) break;
      if (cbPacket == PES_INVALID) {
        ++p;
        --r;
        continue;
      }
      if (pass == PROBE_STREAMS) {
        ProbePesPacket(p, info);
      } else if (pass == PROBE_VIDEO_INSIDE) {
        ProbeVideoInside(p, info);
      } else {
        ProbeVideoLate(p, info);
      }
      p += cbPacket;
      r -= LONG(cbPacket);
    } else {
      ++p;
      --r;
    }
  }
  return LONG(p - pWindow);
}

void CMpegPsParser::ProbePesPacket(const BYTE* p, const PesHeaderInfo& info) {
  // A header longer than its packet would give a negative payload: such a
  // packet is damaged and contributes nothing.
  if (info.cbHeader > info.cbPacket) return;
  if (!m_bBaseSet && info.bPtsPresent) {
    m_basePts = info.pts;
    m_bBaseSet = TRUE;
  }
  const BYTE* pPayload = p + info.cbHeader;
  const LONG cbPayload = LONG(info.cbPacket - info.cbHeader);
  m_seen.Note(CSeenStreams::PASS_PROBE, p[3], pPayload, cbPayload, info);
  DiscoverStream(0x00000100u | p[3], pPayload, cbPayload);
  NoteStreamId(p[3]);
  if ((p[3] & 0xF0) == 0xE0) {
    m_videoIdsSeen = WORD(m_videoIdsSeen | (1u << (p[3] & 0x0F)));
    m_videoIdsMet = WORD(m_videoIdsMet | (1u << (p[3] & 0x0F)));
    NoteVideoHeader(p[3], pPayload, cbPayload);
  }
}

void CMpegPsParser::NoteVideoHeader(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  if (m_streams.Head(streamId) != nullptr || FindSequenceHeaderCode(pPayload, cbPayload) >= 0) {
    m_videoHeadersMet = WORD(m_videoHeadersMet | (1u << (streamId & 0x0F)));
  }
}

void CMpegPsParser::ProbeVideoLate(const BYTE* p, const PesHeaderInfo& info) {
  const BYTE streamId = p[3];
  if ((streamId & 0xF0) != 0xE0 || info.cbHeader > info.cbPacket) return;
  // Only the streams met in the window without a header are looked for,
  // or any, where the window's system header listed video of no id.
  const WORD bit = WORD(1u << (streamId & 0x0F));
  if (m_bVideoListed && m_videoHeadersMet == 0) m_videoIdsMet = WORD(m_videoIdsMet | bit);
  if ((m_videoIdsMet & bit) == 0 || (m_videoHeadersMet & bit) != 0) return;
  const BYTE* pPayload = p + info.cbHeader;
  const LONG cbPayload = LONG(info.cbPacket - info.cbHeader);
  // The probe met it, though beyond its window: hosts see it with its pin.
  m_seen.Note(CSeenStreams::PASS_PROBE, streamId, pPayload, cbPayload, info);
  // As in the window: a payload that begins with its header first, else
  // the first header inside one.
  if (m_streams.Head(streamId) == nullptr && CreateVideoStream(streamId, pPayload, cbPayload) != S_OK) {
    CreateVideoStreamFromInside(streamId, pPayload, cbPayload);
  }
  if (m_streams.Head(streamId) != nullptr) NoteStreamId(streamId);
  NoteVideoHeader(streamId, pPayload, cbPayload);
}

LONGLONG CMpegPsParser::ProbeExtension() const {
  return m_bProbed && VideoHeaderPending() && m_llLateRead < kVideoHeaderSearch ? kVideoHeaderSearch : 0;
}

HRESULT CMpegPsParser::ProbeFurther(CByteSource* pSource, LONGLONG llUpTo, BOOL* pbDone) {
  *pbDone = TRUE;
  if (ProbeExtension() == 0) return ProbeVerdict();
  if (llUpTo > kVideoHeaderSearch) llUpTo = kVideoHeaderSearch;
  if (llUpTo > m_llLateRead) {
    const size_t cbKept = m_lateBytes.size();
    const LONG cbMore = LONG(llUpTo - m_llLateRead);
    try {
      m_lateBytes.resize(cbKept + size_t(cbMore));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr = pSource->Seek(m_llLateRead);
    if (hr == S_OK) hr = pSource->Read(m_lateBytes.data() + cbKept, cbMore);
    if (hr != S_OK) {
      m_lateBytes.resize(cbKept);
      return hr;
    }
    m_llLateRead = llUpTo;
  }
  const LONG cbScanned = ScanProbeWindow(m_lateBytes.data(), LONG(m_lateBytes.size()), PROBE_VIDEO_LATE);
  m_lateBytes.erase(m_lateBytes.begin(), m_lateBytes.begin() + cbScanned);
  *pbDone = !VideoHeaderPending() || m_llLateRead >= kVideoHeaderSearch ? TRUE : FALSE;
  if (*pbDone) {
    m_lateBytes.clear();
    m_lateBytes.shrink_to_fit();
    m_llLateRead = kVideoHeaderSearch;  // nothing more is wanted
  }
  return ProbeVerdict();
}

void CMpegPsParser::ProbeVideoInside(const BYTE* p, const PesHeaderInfo& info) {
  const BYTE streamId = p[3];
  if ((streamId & 0xF0) != 0xE0 || info.cbHeader > info.cbPacket) return;
  if (m_streams.Head(streamId) != nullptr) return;  // found already, at a packet's start or inside
  CreateVideoStreamFromInside(streamId, p + info.cbHeader, LONG(info.cbPacket - info.cbHeader));
}

// The first id of each sort wins, and 0 means none yet. The audio mask covers 0xC0 to 0xDF.
void CMpegPsParser::NoteStreamId(BYTE streamId) {
  if ((streamId & 0xF0) == 0xE0) {
    if (m_firstVideoId == 0) m_firstVideoId = streamId;
  } else if ((streamId & 0xE0) == 0xC0) {
    if (m_firstAudioId == 0) m_firstAudioId = streamId;
  }
}

HRESULT CMpegPsParser::DiscoverStream(DWORD startCode, const BYTE* pPayload, LONG cbPayload) {
  const BYTE streamId = BYTE(startCode & 0xFF);
  // Matching first keeps later packets of a known stream from creating it again.
  if (m_streams.Match(streamId, pPayload, cbPayload) != nullptr) return S_OK;
  if (streamId >= 0xC0 && streamId <= 0xDF) return CreateMpegAudioStream(streamId, pPayload, cbPayload);
  if (streamId >= 0xE0 && streamId <= 0xEF) return CreateVideoStream(streamId, pPayload, cbPayload);
  if (streamId == 0xBD) return DiscoverPrivateStream(streamId, pPayload, cbPayload);
  return S_FALSE;
}

HRESULT CMpegPsParser::CreateStream(BYTE streamId, LPCWSTR pName, const CMediaType& mt, LONG kind,
                                    BOOL bOfferPes, BOOL bHasSubstream, BYTE substreamId,
                                    LONG cbPayloadSkip) {
  // A record without sub-stream claims its whole stream id; otherwise each
  // sub-stream id is claimed once.
  const CParserStream* pSameKind = nullptr;
  for (const CParserStream* p = m_streams.Head(streamId); p != nullptr; p = p->m_pNext) {
    if (!p->m_bHasSubstream || p->SubstreamId() == substreamId) return S_FALSE;
    if (pSameKind == nullptr && p->m_kind == kind) pSameKind = p;
  }
  // One record per kind: the first sub-stream met keeps the pin, the others
  // are reached by selection. A kind switched to sub-stream 0 may be created anew.
  if (pSameKind != nullptr && pSameKind->SubstreamId() != 0) return S_FALSE;

  std::unique_ptr<CParserStream> stream(
      new (std::nothrow) CParserStream(kind, streamId, bHasSubstream, substreamId, cbPayloadSkip));
  if (!stream) return E_OUTOFMEMORY;
  CStreamSink* pSink = nullptr;
  HRESULT hr = m_pPinFactory->CreateOutputPin(pName, &pSink);
  // Without a sink the record could never deliver: keep none.
  if (FAILED(hr)) return hr;
  if (pSink == nullptr) return E_POINTER;
  stream->m_pSink = pSink;
  pSink->AddMediaType(&mt);
  if (bOfferPes) {
    CMediaType pes;
    if (pes.Set(mt) == S_OK) {
      pes.SetType(&MEDIATYPE_MPEG2_PES);
      pSink->AddMediaType(&pes);
    }
  }
  CParserStream* pPublished = stream.release();
  m_streams.Publish(pPublished);
  if (kind == KIND_VIDEO) m_bHasVideo.store(true, std::memory_order_release);
  const bool bAudio = kind == KIND_MPEG_AUDIO || kind == KIND_AC3 || kind == KIND_LPCM || kind == KIND_DTS;
  if (bAudio && m_pFirstAudio.load(std::memory_order_relaxed) == nullptr) {
    m_pFirstAudio.store(pPublished, std::memory_order_release);
  }
  return S_OK;
}

void CMpegPsParser::GetAllocatorRequirements(LONG* pcbBuffer, LONG* pcBuffers) {
  *pcbBuffer = kInputBufferSize;
  *pcBuffers = kInputBufferCount;
}

void CMpegPsParser::SelectSubstream(LONG kind, BYTE substreamId) {
  // DVDs list their DTS streams among the AC-3 ones: a DTS id chosen on
  // the AC-3 kind switches the DTS pin and leaves the AC-3 pin's choice.
  if (kind == KIND_AC3) {
    const bool bDts = IsDtsSubstreamId(substreamId);
    m_bAc3ChoiceIsDts.store(bDts, std::memory_order_relaxed);
    if (bDts) kind = KIND_DTS;
  }
  m_streams.ForEach([&](CParserStream* p) {
    if (p->m_bHasSubstream && p->m_kind == kind) p->SetSubstreamId(substreamId);
  });
}

void CMpegPsParser::GetSelectedSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) {
  auto selected = [this](LONG kind) -> BYTE {
    for (const CParserStream* p = m_streams.Head(0xBD); p != nullptr; p = p->m_pNext) {
      if (p->m_bHasSubstream && p->m_kind == kind) return p->SubstreamId();
    }
    return 0;
  };
  // The AC-3 choice is the DTS pin's when the last choice on the AC-3 kind
  // was a DTS id, or when there is no AC-3 pin but a DTS one: the page
  // lists DTS streams with the AC-3 ones and marks the one reported here.
  const BYTE ac3 = selected(KIND_AC3);
  const BYTE dts = selected(KIND_DTS);
  const bool bDts = dts != 0 && (m_bAc3ChoiceIsDts.load(std::memory_order_relaxed) || ac3 == 0);
  *pAc3 = bDts ? dts : ac3;
  *pLpcm = selected(KIND_LPCM);
  *pSubpicture = selected(KIND_SUBPICTURE);
}

void CMpegPsParser::SetAudioFlag(BYTE flag) { m_audioFlag.store(flag, std::memory_order_relaxed); }

REFERENCE_TIME CMpegPsParser::GetDuration() { return m_rtDuration; }

BOOL CMpegPsParser::IsVideoHeaderDelivered() {
  return m_bVideoHeaderDelivered.load(std::memory_order_acquire) ? TRUE : FALSE;
}

REFERENCE_TIME CMpegPsParser::PtsToReferenceTime(ULONGLONG pts) const {
  return PtsOffsetToReferenceTime(pts, m_basePts);
}
