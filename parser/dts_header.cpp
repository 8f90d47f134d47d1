/*
 * Turns a DTS core header into a wave format and locates such headers, with the mpeg helpers doing
 * the decoding.
 */
#include "parser/dts_header.h"

bool ParseDtsCoreHeader(const BYTE* s, WAVEFORMATEX* pFormat) {
  mpeg::DtsCoreHeader header;
  if (!mpeg::ReadDtsCoreHeader(s, mpeg::kDtsCoreHeaderBytes, &header)) return false;
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_DTS_DVD;
  f.nChannels = WORD(header.channels);
  f.nSamplesPerSec = DWORD(header.sampleRate);
  f.nAvgBytesPerSec = DWORD(header.bitRate) / 8;
  f.nBlockAlign = WORD(header.frameBytes);
  f.wBitsPerSample = 0;
  f.cbSize = 0;
  *pFormat = f;
  return true;
}

LONG FindDtsCoreHeader(const BYTE* p, LONG cb) {
  // A negative cb would turn into a huge size_t below.
  if (cb < 0) return -1;
  // A result equal to cb means no match.
  const size_t at = mpeg::FindDtsCoreSync(p, size_t(cb));
  return at == size_t(cb) ? -1 : LONG(at);
}
