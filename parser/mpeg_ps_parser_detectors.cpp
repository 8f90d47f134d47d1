// The detectors that decide whether a probe packet starts a stream, and the
// private streams created without data.
#include "parser/mpeg_ps_parser.h"

#include "parser/audio_headers.h"
#include "parser/audio_media_types.h"
#include "parser/dts_header.h"
#include "parser/pin_names.h"
#include "parser/sequence_header.h"
#include "parser/video_media_type.h"

namespace {

// A video payload must hold this much from its sequence header on.
constexpr LONG kMinVideoPayload = 200;
// 00 00 01 B5, then the four extension bytes read, within this many bytes.
constexpr LONG kMinSequenceExtension = 14;
// The DVD LPCM private header: sub-stream, frames, pointer[2], then q4..q6.
constexpr LONG kLpcmHeaderBytes = 7;
// The detector reads q0 and q5 only, so it needs no more than six bytes.
constexpr LONG kLpcmHeaderBytesRead = 6;
// The DVD AC-3 private header: sub-stream, frames, first access unit[2].
constexpr LONG kAc3HeaderBytes = 4;
// DTS sub-streams carry the same four bytes.
constexpr LONG kDtsPrivateHeaderBytes = 4;

}  // namespace

HRESULT CMpegPsParser::CreateVideoStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  const BYTE* p = pPayload;
  LONG cb = cbPayload;
  if (!FindStartCode(&p, &cb) || p[3] != 0xB3) return VFW_E_UNKNOWN_FILE_TYPE;
  if (cb < kMinVideoPayload) return VFW_E_UNKNOWN_FILE_TYPE;
  const HRESULT hr = CreateVideoStreamAt(streamId, p, cb);
  // Bytes without a start code before the header (the tail of a slice):
  // no packet of this stream need ever begin with a header.
  if (hr == S_OK && p != pPayload) m_bVideoHeaderInside.store(true, std::memory_order_relaxed);
  return hr;
}

HRESULT CMpegPsParser::CreateVideoStreamFromInside(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  // Every sequence header of the payload in turn: one too close to the
  // payload's end for its extension may be followed by a whole one.
  LONG at = 0;
  for (;;) {
    const LONG found = FindSequenceHeaderCode(pPayload + at, cbPayload - at);
    if (found < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    at += found;
    const HRESULT hr = CreateVideoStreamAt(streamId, pPayload + at, cbPayload - at);
    if (hr == S_OK) m_bVideoHeaderInside.store(true, std::memory_order_relaxed);
    if (hr != VFW_E_UNKNOWN_FILE_TYPE) return hr;
    at += 4;
  }
}

HRESULT CMpegPsParser::CreateVideoStreamAt(BYTE streamId, const BYTE* p, LONG cb) {
  SequenceHeaderInfo info;
  if (!ParseSequenceHeader(p, cb, &info)) return VFW_E_UNKNOWN_FILE_TYPE;
  p += info.cbHeader;
  cb -= LONG(info.cbHeader);
  // MPEG-1 video has no sequence extension and gets no pin.
  if (!FindStartCode(&p, &cb) || p[3] != 0xB5 || cb < kMinSequenceExtension || (p[4] >> 4) != 1) {
    return VFW_E_UNKNOWN_FILE_TYPE;
  }
  ApplySequenceExtension(p + 4, &info);
  CMediaType mt;
  HRESULT hr = BuildMpeg2VideoType(info, &mt);
  if (FAILED(hr)) return hr;
  hr = CreateStream(streamId, kPinNameVideo, mt, KIND_VIDEO, FALSE, FALSE, 0, 0);
  if (hr == S_OK) m_timeline.SetFramePeriod(info.rtFrame);
  return hr;
}

HRESULT CMpegPsParser::CreateMpegAudioStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  // The type comes from a header that can be believed; without one the
  // stream waits for its next packet.
  const LONG at = FindMpegAudioHeader(pPayload, cbPayload);
  if (at < 0) return VFW_E_UNKNOWN_FILE_TYPE;
  MPEG1WAVEFORMAT format;
  if (!ParseMpegAudioHeader(pPayload + at, &format)) return VFW_E_UNKNOWN_FILE_TYPE;
  CMediaType mt;
  HRESULT hr = BuildMpegAudioType(format, &mt);
  if (FAILED(hr)) return hr;
  return CreateStream(streamId, kPinNameAudio, mt, KIND_MPEG_AUDIO, FALSE, FALSE, 0, 0);
}

HRESULT CMpegPsParser::DiscoverPrivateStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  // A DTS sub-stream is DTS or nothing: searched for AC-3 sync words
  // without a DVD header, its bytes could pass for AC-3 that claims all of
  // private stream 1.
  if (cbPayload >= 1 && IsDtsSubstreamId(pPayload[0])) return CreateDtsStream(streamId, pPayload, cbPayload);
  HRESULT hr = CreateAc3Stream(streamId, pPayload, cbPayload);
  if (hr >= 0) return hr;
  hr = CreateLpcmStream(streamId, pPayload, cbPayload);
  if (hr >= 0) return hr;
  return CreateSubpictureStream(streamId, pPayload, cbPayload);
}

HRESULT CMpegPsParser::CreateAc3Stream(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  if (cbPayload < 1) return VFW_E_UNKNOWN_FILE_TYPE;
  const BYTE q0 = pPayload[0];
  const bool bDvdHeader = (q0 & 0xF8) == 0x80;
  const LONG start = bDvdHeader ? kAc3HeaderBytes : 0;
  // (payload length - 4) positions from the start, and never a sync word
  // whose second byte lies beyond the payload.
  LONG end = start + (cbPayload - 4);
  if (end > cbPayload - 1) end = cbPayload - 1;
  LONG i = start;
  while (i < end && !IsAc3Sync(pPayload + i)) ++i;
  if (i >= end) return VFW_E_UNKNOWN_FILE_TYPE;
  // The header byte behind the sync word must be inside the payload too.
  if (i + Ac3HeaderBytes(pPayload + i) > cbPayload) return VFW_E_UNKNOWN_FILE_TYPE;
  Ac3WaveFormat format;
  if (!ParseAc3Header(pPayload + i, &format)) return VFW_E_UNKNOWN_FILE_TYPE;
  CMediaType mt;
  HRESULT hr = BuildAc3Type(format, &mt);
  if (FAILED(hr)) return hr;
  if (bDvdHeader) return CreateStream(streamId, kPinNameAc3, mt, KIND_AC3, TRUE, TRUE, q0, kAc3HeaderBytes);
  return CreateStream(streamId, kPinNameAc3, mt, KIND_AC3, TRUE, FALSE, 0, 0);
}

HRESULT CMpegPsParser::CreateDtsStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  if (cbPayload < kDtsPrivateHeaderBytes || !IsDtsSubstreamId(pPayload[0])) return VFW_E_UNKNOWN_FILE_TYPE;
  // The first core header behind the private header: a packet may begin in
  // the middle of a frame.
  const LONG at = FindDtsCoreHeader(pPayload + kDtsPrivateHeaderBytes, cbPayload - kDtsPrivateHeaderBytes);
  if (at < 0) return VFW_E_UNKNOWN_FILE_TYPE;
  WAVEFORMATEX format;
  if (!ParseDtsCoreHeader(pPayload + kDtsPrivateHeaderBytes + at, &format)) return VFW_E_UNKNOWN_FILE_TYPE;
  CMediaType mt;
  HRESULT hr = BuildDtsType(format, &mt);
  if (FAILED(hr)) return hr;
  return CreateStream(streamId, kPinNameDts, mt, KIND_DTS, TRUE, TRUE, pPayload[0], kDtsPrivateHeaderBytes);
}

HRESULT CMpegPsParser::CreateLpcmStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  if (cbPayload < kLpcmHeaderBytesRead || (pPayload[0] & 0xF8) != 0xA0) return VFW_E_UNKNOWN_FILE_TYPE;
  WAVEFORMATEX format;
  ParseLpcmHeader(pPayload, &format);
  CMediaType mt;
  HRESULT hr = BuildLpcmType(format, &mt);
  if (FAILED(hr)) return hr;
  return CreateStream(streamId, kPinNameLpcm, mt, KIND_LPCM, TRUE, TRUE, pPayload[0], kLpcmHeaderBytes);
}

HRESULT CMpegPsParser::CreateSubpictureStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload) {
  if (cbPayload < 1 || (pPayload[0] & 0xE0) != 0x20) return VFW_E_UNKNOWN_FILE_TYPE;
  CMediaType mt;
  HRESULT hr = BuildSubpictureType(&mt);
  if (FAILED(hr)) return hr;
  return CreateStream(streamId, kPinNameSubpicture, mt, KIND_SUBPICTURE, TRUE, TRUE, pPayload[0], 1);
}

void CMpegPsParser::AddPrivateStream(LONG kind, BYTE channels, BYTE rateKHz) {
  const DWORD rate = DWORD(rateKHz) * 1000;
  CMediaType mt;
  switch (kind) {
    case KIND_AC3:
      if (SUCCEEDED(BuildAc3Type(ForcedAc3Format(channels, rate), &mt))) {
        CreateStream(0xBD, kPinNameAc3, mt, KIND_AC3, FALSE, TRUE, 0x80, kAc3HeaderBytes);
      }
      break;
    case KIND_LPCM:
      if (SUCCEEDED(BuildLpcmType(ForcedLpcmFormat(channels, rate), &mt))) {
        CreateStream(0xBD, kPinNameLpcm, mt, KIND_LPCM, FALSE, TRUE, 0xA0, kLpcmHeaderBytes);
      }
      break;
    case KIND_SUBPICTURE:
      if (SUCCEEDED(BuildSubpictureType(&mt))) {
        CreateStream(0xBD, kPinNameSubpicture, mt, KIND_SUBPICTURE, FALSE, TRUE, 0x20, 1);
      }
      break;
    default:
      break;  // only private-stream kinds can be forced
  }
}
