/*
 * Wraps a stream's format as a DirectShow media type: the four audio builders differ only in
 * subtype and structure size and share one helper, while subpictures are typed as video.
 */
#include "parser/audio_media_types.h"

namespace {

// cbFormat must span the whole structure, so that bytes behind the WAVEFORMATEX are included: 23
// for AC-3, 18 for DTS and LPCM.
HRESULT BuildWaveType(const GUID& subtype, const void* pFormat, ULONG cbFormat, CMediaType* pmt) {
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&subtype);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  if (!pmt->SetFormat(static_cast<const BYTE*>(pFormat), cbFormat)) return E_OUTOFMEMORY;
  return S_OK;
}

}  // namespace

HRESULT BuildMpegAudioType(const MPEG1WAVEFORMAT& format, CMediaType* pmt) {
  return BuildWaveType(MEDIASUBTYPE_MPEG1AudioPayload, &format, sizeof(format), pmt);
}

HRESULT BuildAc3Type(const Ac3WaveFormat& format, CMediaType* pmt) {
  return BuildWaveType(MEDIASUBTYPE_DOLBY_AC3, &format, sizeof(format), pmt);
}

HRESULT BuildDtsType(const WAVEFORMATEX& format, CMediaType* pmt) {
  return BuildWaveType(MEDIASUBTYPE_DTS, &format, sizeof(format), pmt);
}

HRESULT BuildLpcmType(const WAVEFORMATEX& format, CMediaType* pmt) {
  return BuildWaveType(MEDIASUBTYPE_DVD_LPCM_AUDIO, &format, sizeof(format), pmt);
}

HRESULT BuildSubpictureType(CMediaType* pmt) {
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
  pmt->SetFormatType(&GUID_NULL);
  return S_OK;
}
