// StreamFacts: what the first header of an elementary stream says about it,
// as a user looks for it (ffprobe's terms): the codec, and for video the
// picture size, display aspect ratio, frame rate and bit rate, for audio
// the channels and their layout, the sample rate, bits per sample and bit
// rate. Read from the stream's own bytes, not from the media types the
// filter offers (which are fixed by design, e.g. six channels for any AC-3).
#pragma once

#include <cstdint>
#include <string>

struct StreamFacts {
  std::string codecName;          // "mpeg2video", "mpeg1video", "mp2", "ac3", "pcm_dvd", "dvd_subtitle"...; empty when unknown
  std::string codecLongName;      // e.g. "MPEG-2 video"
  std::string codecType;          // "video", "audio" or "subtitle"; empty when unknown
  bool hasHeader = false;         // the facts below were read from a header of the stream
  // Video.
  int width = 0;
  int height = 0;
  std::string displayAspectRatio;  // "4:3", "16:9"...; empty when not stated
  int frameRateNum = 0;            // frame rate as a fraction; 0/0 when unknown
  int frameRateDen = 0;
  std::string profile;             // MPEG-2 profile ("Main"); empty for none
  // Audio.
  int channels = 0;
  std::string channelLayout;       // "stereo", "5.1(side)"...
  int sampleRate = 0;              // samples per second
  int bitsPerSample = 0;           // LPCM only
  int layer = 0;                   // MPEG audio layer 1-3
  // Both.
  int64_t bitRate = 0;             // bits per second; 0 when not stated (variable or free format)
};
