// MediaTypeFacts: what the host shows of one media type an output pin
// offers: the major type, subtype and format type by their SDK names, and
// the format block decoded (picture size, frame time, bit rate and aspect
// of video; channels, rate, byte rate, block align and layer of audio),
// every field read only where the block is long enough to hold it.
#pragma once

#include <string>

#include "am_media_type.h"
#include "host/common/json_writer.h"

struct MediaTypeFacts {
  std::string majorType;   // e.g. MEDIATYPE_Video, or the GUID in braces
  std::string subtype;     // e.g. MEDIASUBTYPE_MPEG2_VIDEO
  std::string formatType;  // e.g. FORMAT_MPEG2Video
  bool isVideo = false;    // the video fields below are valid
  bool isAudio = false;    // the audio fields below are valid
  long width = 0;          // video: picture width in pixels
  long height = 0;         // video: picture height in pixels
  long long frameTime = 0; // video: 100-ns units per frame
  unsigned long bitRate = 0;   // video: bits per second, 0 when not stated
  unsigned long aspectX = 0;   // video: picture aspect ratio fields of the format, 0 when not stated
  unsigned long aspectY = 0;
  long pelsPerMetreX = 0;      // video: the bitmap header's resolution, whose ratio is the pixel aspect
  long pelsPerMetreY = 0;
  std::string sequenceAspect;  // video: the display aspect the sequence header in the format names, e.g. 4:3
  unsigned formatTag = 0;      // audio: WAVEFORMATEX format tag
  unsigned channels = 0;       // audio
  unsigned long sampleRate = 0;      // audio: samples per second
  unsigned long avgBytesPerSec = 0;  // audio
  unsigned blockAlign = 0;           // audio
  unsigned bitsPerSample = 0;        // audio: as the format states it, 0 for compressed audio
  int layer = 0;                     // audio: MPEG layer 1-3, 0 when none
  std::string formatHex;             // the whole format block in hexadecimal
};

MediaTypeFacts DescribeMediaType(const AM_MEDIA_TYPE& mt);
// One line: "MAJOR / SUBTYPE / FORMAT: details".
std::string MediaTypeLine(const MediaTypeFacts& facts);
// The same as a JSON object.
void WriteMediaTypeJson(CJsonWriter& json, const MediaTypeFacts& facts);

// The SDK name of a media GUID the host knows, else the GUID in braces.
std::string GuidName(const GUID& guid);
// The stream file extension for a pin connected with this type: m2v, mpa,
// ac3, lpcm, sub, pes; "bin" for anything else.
std::string StreamFileExtension(const AM_MEDIA_TYPE& mt);
