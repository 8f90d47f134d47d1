/*
 * Turns an AM_MEDIA_TYPE into plain facts, then prints those facts as one line of text or as JSON.
 * DescribeMediaType names the three GUIDs, picks a decoder by format type and keeps the raw block
 * as hex. The decoders read the block only through ReadAt, which refuses fields that lie outside
 * it. isVideo and isAudio are set only after a decoder has read its whole base structure, and both
 * writers use them to decide which details to show.
 */
#include "host/inspect/media_type_facts.h"

#include <cstdio>
#include <cstring>

#include "format_blocks.h"
#include "media_guids.h"

namespace {

struct NamedGuid {
  const GUID* guid;  // the value
  const char* name;  // its SDK name
};

// The name is the identifier's own spelling, so text and value cannot drift apart when an entry is
// added.
#define QOR_NAMED(g) {&g, #g}
const NamedGuid kNames[] = {
    QOR_NAMED(MEDIATYPE_Stream),          QOR_NAMED(MEDIATYPE_Video),
    QOR_NAMED(MEDIATYPE_Audio),           QOR_NAMED(MEDIATYPE_Text),
    QOR_NAMED(MEDIATYPE_MPEG2_PES),       QOR_NAMED(MEDIASUBTYPE_MPEG2_PROGRAM),
    QOR_NAMED(MEDIASUBTYPE_MPEG2_TRANSPORT), QOR_NAMED(MEDIASUBTYPE_MPEG2_VIDEO),
    QOR_NAMED(MEDIASUBTYPE_DOLBY_AC3),    QOR_NAMED(MEDIASUBTYPE_DTS),
    QOR_NAMED(MEDIASUBTYPE_DVD_SUBPICTURE),
    QOR_NAMED(MEDIASUBTYPE_DVD_LPCM_AUDIO), QOR_NAMED(MEDIASUBTYPE_MPEG1AudioPayload),
    QOR_NAMED(MEDIASUBTYPE_MPEG1System),  QOR_NAMED(MEDIASUBTYPE_PCM),
    QOR_NAMED(FORMAT_None),               QOR_NAMED(FORMAT_VideoInfo),
    QOR_NAMED(FORMAT_VideoInfo2),         QOR_NAMED(FORMAT_WaveFormatEx),
    QOR_NAMED(FORMAT_MPEG2Video),         QOR_NAMED(GUID_NULL),
};
#undef QOR_NAMED

// Copies a field out of the format block when the block holds it.
template <class T>
bool ReadAt(const AM_MEDIA_TYPE& mt, size_t offset, T* value) {
  // The offset is compared first so that the unsigned subtraction cannot wrap. With cbFormat 20,
  // offset 18 and a 4-byte T, 4 > 2 refuses the read.
  if (mt.pbFormat == nullptr || offset > mt.cbFormat || sizeof(T) > mt.cbFormat - offset) return false;
  // Copied rather than cast because the block is raw bytes and a field may be unaligned for T.
  std::memcpy(value, mt.pbFormat + offset, sizeof(T));
  return true;
}

// MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so one read at offset 0 serves both format types.
void DecodeVideo(const AM_MEDIA_TYPE& mt, MediaTypeFacts* f) {
  VIDEOINFOHEADER2 vih;
  // A block too short for the header leaves isVideo false, so no half-filled picture facts are
  // shown.
  if (!ReadAt(mt, 0, &vih)) return;
  f->isVideo = true;
  f->width = vih.bmiHeader.biWidth;
  f->height = vih.bmiHeader.biHeight;
  f->frameTime = vih.AvgTimePerFrame;
  f->bitRate = vih.dwBitRate;
  f->aspectX = vih.dwPictAspectRatioX;
  f->aspectY = vih.dwPictAspectRatioY;
  f->pelsPerMetreX = vih.bmiHeader.biXPelsPerMeter;
  f->pelsPerMetreY = vih.bmiHeader.biYPelsPerMeter;
  // MPEG2VIDEOINFO carries the sequence header: 00 00 01 B3, 12 bits of
  // width, 12 of height, then aspect_ratio_information in 4 bits.
  DWORD cbSequenceHeader = 0;
  BYTE header[8];
  // The stated length and the real block must both hold 8 bytes, because the aspect code is the
  // top half of byte 7: four start code bytes, then three bytes for the two 12-bit sizes.
  if (mt.formattype == FORMAT_MPEG2Video && ReadAt(mt, offsetof(MPEG2VIDEOINFO, cbSequenceHeader), &cbSequenceHeader) &&
      cbSequenceHeader >= sizeof(header) && ReadAt(mt, offsetof(MPEG2VIDEOINFO, dwSequenceHeader), &header) &&
      header[0] == 0 && header[1] == 0 && header[2] == 1 && header[3] == 0xB3) {
    static const char* const kAspects[16] = {"", "1:1", "4:3", "16:9", "2.21:1"};
    f->sequenceAspect = kAspects[header[7] >> 4];
  }
}

void DecodeAudio(const AM_MEDIA_TYPE& mt, MediaTypeFacts* f) {
  WAVEFORMATEX wfx;
  if (!ReadAt(mt, 0, &wfx)) return;
  f->isAudio = true;
  f->formatTag = wfx.wFormatTag;
  f->channels = wfx.nChannels;
  f->sampleRate = wfx.nSamplesPerSec;
  f->avgBytesPerSec = wfx.nAvgBytesPerSec;
  f->blockAlign = wfx.nBlockAlign;
  f->bitsPerSample = wfx.wBitsPerSample;
  WORD layer = 0;
  // fwHeadLayer lies behind the WAVEFORMATEX part, so it needs its own bounds check. It holds
  // flags, not a number: the layer 3 flag is 4. A combination of flags matches none of the cases
  // and gives 0.
  if (wfx.wFormatTag == WAVE_FORMAT_MPEG && ReadAt(mt, offsetof(MPEG1WAVEFORMAT, fwHeadLayer), &layer)) {
    f->layer = layer == ACM_MPEG_LAYER1 ? 1 : layer == ACM_MPEG_LAYER2 ? 2 : layer == ACM_MPEG_LAYER3 ? 3 : 0;
  }
}

std::string Hex(const BYTE* p, ULONG cb) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * cb);
  // A null block gives an empty string whatever its stated length. Each byte gives its high digit
  // first: 0x1F becomes "1f".
  for (ULONG i = 0; p != nullptr && i < cb; ++i) {
    hex.push_back(kDigits[p[i] >> 4]);
    hex.push_back(kDigits[p[i] & 0xF]);
  }
  return hex;
}

}  // namespace

std::string GuidName(const GUID& guid) {
  for (const NamedGuid& named : kNames) {
    if (*named.guid == guid) return named.name;
  }
  // A GUID in braces takes 38 characters plus the terminator, which fits in 40.
  char text[40];
  return GuidToString(guid, text, sizeof(text));
}

MediaTypeFacts DescribeMediaType(const AM_MEDIA_TYPE& mt) {
  MediaTypeFacts f;
  f.majorType = GuidName(mt.majortype);
  f.subtype = GuidName(mt.subtype);
  f.formatType = GuidName(mt.formattype);
  // FORMAT_VideoInfo is named but not decoded: its VIDEOINFOHEADER has no aspect fields, so its
  // bitmap header sits at a different offset.
  if (mt.formattype == FORMAT_MPEG2Video || mt.formattype == FORMAT_VideoInfo2) DecodeVideo(mt, &f);
  if (mt.formattype == FORMAT_WaveFormatEx) DecodeAudio(mt, &f);
  f.formatHex = Hex(mt.pbFormat, mt.cbFormat);
  return f;
}

std::string MediaTypeLine(const MediaTypeFacts& f) {
  std::string line = f.majorType + " / " + f.subtype + " / " + f.formatType;
  char details[256];
  if (f.isVideo) {
    // Frame time counts 100 ns units, so 400000 gives 1e7 / 400000 = 25 fps. Zero or a negative
    // time prints as 0 fps instead of dividing.
    const double fps = f.frameTime > 0 ? 1e7 / static_cast<double>(f.frameTime) : 0;
    std::snprintf(details, sizeof(details), ": %ldx%ld, frame time %lld (%.3f fps), %lu bit/s", f.width, f.height,
                  f.frameTime, fps, f.bitRate);
    line += details;
    // The format's own aspect wins; the sequence header's is used only when either of those two
    // fields is 0.
    if (f.aspectX != 0 && f.aspectY != 0) {
      line += ", aspect " + std::to_string(f.aspectX) + ":" + std::to_string(f.aspectY);
    } else if (!f.sequenceAspect.empty()) {
      line += ", aspect " + f.sequenceAspect;
    }
    std::snprintf(details, sizeof(details), ", %ldx%ld pels/m", f.pelsPerMetreX, f.pelsPerMetreY);
    line += details;
  } else if (f.isAudio) {
    std::snprintf(details, sizeof(details), ": %u channel%s, %lu Hz, %lu bytes/s, block align %u", f.channels,
                  f.channels == 1 ? "" : "s", f.sampleRate, f.avgBytesPerSec, f.blockAlign);
    line += details;
    if (f.layer > 0) line += ", layer " + std::to_string(f.layer);
  }
  return line;
}

// Unlike the text line, this writes both aspect sources side by side and leaves the choice to the
// reader. The video, audio and layer keys are absent when they do not apply, while the hex format
// is always written.
void WriteMediaTypeJson(CJsonWriter& json, const MediaTypeFacts& f) {
  json.BeginObject();
  json.Key("major_type").String(f.majorType);
  json.Key("subtype").String(f.subtype);
  json.Key("format_type").String(f.formatType);
  if (f.isVideo) {
    json.Key("video").BeginObject();
    json.Key("width").Int(f.width);
    json.Key("height").Int(f.height);
    json.Key("frame_time").Int(f.frameTime);
    json.Key("bit_rate").Int(static_cast<int64_t>(f.bitRate));
    json.Key("aspect_x").Int(static_cast<int64_t>(f.aspectX));
    json.Key("aspect_y").Int(static_cast<int64_t>(f.aspectY));
    json.Key("sequence_aspect").String(f.sequenceAspect);
    json.Key("pels_per_metre_x").Int(f.pelsPerMetreX);
    json.Key("pels_per_metre_y").Int(f.pelsPerMetreY);
    json.EndObject();
  }
  if (f.isAudio) {
    json.Key("audio").BeginObject();
    json.Key("format_tag").Int(f.formatTag);
    json.Key("channels").Int(f.channels);
    json.Key("sample_rate").Int(static_cast<int64_t>(f.sampleRate));
    json.Key("avg_bytes_per_sec").Int(static_cast<int64_t>(f.avgBytesPerSec));
    json.Key("block_align").Int(f.blockAlign);
    if (f.layer > 0) json.Key("layer").Int(f.layer);
    json.EndObject();
  }
  json.Key("format").String(f.formatHex);
  json.EndObject();
}

std::string StreamFileExtension(const AM_MEDIA_TYPE& mt) {
  // The major type is tested first: a PES pin gets "pes" even when its subtype names the codec
  // inside.
  if (mt.majortype == MEDIATYPE_MPEG2_PES) return "pes";
  if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO) return "m2v";
  if (mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload) return "mpa";
  if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3) return "ac3";
  if (mt.subtype == MEDIASUBTYPE_DTS) return "dts";
  if (mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO) return "lpcm";
  if (mt.subtype == MEDIASUBTYPE_DVD_SUBPICTURE) return "sub";
  return "bin";
}
