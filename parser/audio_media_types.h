// Media types of the MPEG audio, AC-3, LPCM and subpicture streams.
#pragma once

#include "parser/audio_headers.h"
#include "platform/base/media_type.h"

// Each fills *pmt (fixed-size samples of size 1, no temporal compression)
// and returns E_OUTOFMEMORY when the format block cannot be allocated.
HRESULT BuildMpegAudioType(const MPEG1WAVEFORMAT& format, CMediaType* pmt);
HRESULT BuildAc3Type(const Ac3WaveFormat& format, CMediaType* pmt);
// A DTS wave format (WAVE_FORMAT_DTS_DVD) as MEDIASUBTYPE_DTS.
HRESULT BuildDtsType(const WAVEFORMATEX& format, CMediaType* pmt);
HRESULT BuildLpcmType(const WAVEFORMATEX& format, CMediaType* pmt);
// The subpicture type has no format block.
HRESULT BuildSubpictureType(CMediaType* pmt);
