/*
 * Provides a compressed audio stream and a hand-filled media type that describes it, so a test can
 * feed a decoder without a splitter. The numbers in ToneType must stay in step with the file and
 * with the constants in the header.
 */
#include "tests/windows/tone_fixture.h"

#include "format_blocks.h"
#include "media_guids.h"
#include "tests/support/temp_file.h"
#include "tests/windows/test_environment.h"

std::vector<BYTE> ToneBytes() { return qor_test::ReadWholeFile(SourceFileHere("tests/data/mpeg_audio/tone.mp2")); }

CMediaType ToneType() {
  MPEG1WAVEFORMAT format{};
  format.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  format.wfx.nChannels = 2;
  format.wfx.nSamplesPerSec = 48000;
  // 24000 bytes per second; over a frame's 24 ms that is 576 bytes, which agrees with nBlockAlign.
  format.wfx.nAvgBytesPerSec = 192000 / 8;
  format.wfx.nBlockAlign = WORD(kToneFrameBytes);
  // cbSize counts only the bytes that follow the WAVEFORMATEX part.
  format.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  format.fwHeadLayer = ACM_MPEG_LAYER2;
  format.dwHeadBitrate = 192000;
  format.fwHeadMode = ACM_MPEG_STEREO;
  format.fwHeadModeExt = 1;
  format.wHeadEmphasis = 1;
  format.fwHeadFlags = ACM_MPEG_ID_MPEG1 | ACM_MPEG_ORIGINALHOME | ACM_MPEG_PROTECTIONBIT;
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
  return mt;
}
