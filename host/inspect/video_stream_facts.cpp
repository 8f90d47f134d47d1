#include "host/inspect/video_stream_facts.h"

#include <numeric>

#include "mpeg/sequence_header.h"
#include "mpeg/start_code_scan.h"

namespace {

// A frame rate as a fraction.
struct Rate {
  int num;
  int den;
};

// MPEG-1 pel aspect ratios (height of a pel over its width) x 10000, by
// aspect_ratio_information.
constexpr int kMpeg1PelAspect[15] = {0,     10000, 6735,  7031,  7615,  8055,  8437, 8935,
                                     9375,  9815,  10255, 10695, 11250, 11575, 12015};

const char* const kProfiles[8] = {"", "High", "Spatially Scalable", "SNR Scalable", "Main", "Simple", "", ""};

std::string Ratio(int64_t x, int64_t y) {
  if (x <= 0 || y <= 0) return "";
  const int64_t g = std::gcd(x, y);
  return std::to_string(x / g) + ":" + std::to_string(y / g);
}

}  // namespace

bool ReadVideoFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  size_t at = mpeg::FindStartCodePrefix(p, cb);
  while (at < cb && p[at + 3] != 0xB3) at = mpeg::FindStartCodePrefix(p, cb, at + 1);
  if (at >= cb) return false;
  mpeg::SequenceHeader header;
  if (!mpeg::ReadSequenceHeader(p + at, cb - at, &header) || !header.bMarker) return false;
  int width = header.width;
  int height = header.height;
  const int aspect = header.aspectRatioCode;
  const int rateCode = header.frameRateCode;
  int64_t bitRateValue = header.bitRateValue;
  Rate rate{0, 0};
  if (width == 0 || height == 0 || aspect == 0 || aspect == 15 || !mpeg::FrameRateOf(rateCode, &rate.num, &rate.den)) {
    return false;
  }

  // What follows the header (and its matrices) tells MPEG-2 (its sequence
  // extension) from MPEG-1 (any other start code); until it is there,
  // nothing is known.
  const size_t ext = mpeg::FindStartCodePrefix(p, cb, at + header.cbHeader);
  if (ext >= cb || (p[ext + 3] == 0xB5 && ext + 4 + mpeg::kSequenceExtensionBytes > cb)) return false;
  mpeg::SequenceExtension sequenceExtension;
  const bool bMpeg2 = p[ext + 3] == 0xB5 && mpeg::ReadSequenceExtension(p + ext + 4, cb - ext - 4, &sequenceExtension) &&
                      sequenceExtension.extensionId == 1;
  pFacts->codecType = "video";
  pFacts->hasHeader = true;
  if (bMpeg2) {
    const int profile = sequenceExtension.profile;
    width |= sequenceExtension.horizontalSizeExtension << 12;
    height |= sequenceExtension.verticalSizeExtension << 12;
    bitRateValue |= int64_t(sequenceExtension.bitRateExtension) << 18;
    rate.num *= sequenceExtension.frameRateExtensionN + 1;
    rate.den *= sequenceExtension.frameRateExtensionD + 1;
    pFacts->codecName = "mpeg2video";
    pFacts->codecLongName = "MPEG-2 video";
    pFacts->profile = !sequenceExtension.bEscape ? kProfiles[profile] : "";
    // aspect_ratio_information names the display aspect, 1 square samples.
    switch (aspect) {
      case 1: pFacts->displayAspectRatio = Ratio(width, height); break;
      case 2: pFacts->displayAspectRatio = "4:3"; break;
      case 3: pFacts->displayAspectRatio = "16:9"; break;
      case 4: pFacts->displayAspectRatio = "221:100"; break;
      default: break;
    }
  } else {
    pFacts->codecName = "mpeg1video";
    pFacts->codecLongName = "MPEG-1 video";
    // MPEG-1 names the shape of a pel: display = width x pel width : height x pel height.
    pFacts->displayAspectRatio = Ratio(int64_t(width) * 10000, int64_t(height) * kMpeg1PelAspect[aspect]);
  }
  const int g = std::gcd(rate.num, rate.den);
  pFacts->frameRateNum = rate.num / g;
  pFacts->frameRateDen = rate.den / g;
  pFacts->width = width;
  pFacts->height = height;
  // All ones in the header's 18 bits: variable bit rate, not stated (an
  // MPEG-2 extension then adds nothing or all ones too).
  const int64_t base = bitRateValue & 0x3FFFF;
  const int64_t extension = bitRateValue >> 18;
  const bool bVariable = base == 0x3FFFF && (extension == 0 || extension == 0xFFF);
  pFacts->bitRate = bVariable ? 0 : bitRateValue * 400;
  return true;
}
