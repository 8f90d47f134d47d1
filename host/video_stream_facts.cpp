#include "host/video_stream_facts.h"

#include <numeric>

namespace {

// frame_rate_code 1-8 as fractions.
struct Rate {
  int num;
  int den;
};
constexpr Rate kFrameRates[9] = {{0, 0}, {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                 {30, 1}, {50, 1},      {60000, 1001}, {60, 1}};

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

// The next 00 00 01 xx at or after i, or cb.
size_t FindStartCode(const uint8_t* p, size_t cb, size_t i) {
  for (; i + 4 <= cb; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
  }
  return cb;
}

}  // namespace

bool ReadVideoFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  size_t at = FindStartCode(p, cb, 0);
  while (at < cb && p[at + 3] != 0xB3) at = FindStartCode(p, cb, at + 1);
  // 00 00 01 B3, size(24), aspect(4) rate(4), bit_rate(18) marker(1)
  // vbv(10) constrained(1) load_intra(1)...
  if (at + 12 > cb) return false;
  const uint8_t* s = p + at;
  if ((s[10] & 0x20) == 0) return false;  // marker bit
  int width = (s[4] << 4) | (s[5] >> 4);
  int height = ((s[5] & 0x0F) << 8) | s[6];
  const int aspect = s[7] >> 4;
  const int rateCode = s[7] & 0x0F;
  int64_t bitRateValue = (int64_t{s[8]} << 10) | (s[9] << 2) | (s[10] >> 6);
  if (width == 0 || height == 0 || aspect == 0 || aspect == 15 || rateCode == 0 || rateCode > 8) return false;
  Rate rate = kFrameRates[rateCode];

  // The sequence extension, when one follows the header (and its matrices).
  size_t headerEnd = at + 12;
  if (s[11] & 0x02) headerEnd += 64;                                      // intra matrix
  if (headerEnd <= cb && (p[headerEnd - 1] & 0x01)) headerEnd += 64;      // non-intra matrix
  // What follows the header tells MPEG-2 (its sequence extension) from
  // MPEG-1 (any other start code); until it is there, nothing is known.
  if (headerEnd > cb) return false;
  const size_t ext = FindStartCode(p, cb, headerEnd);
  if (ext >= cb || (p[ext + 3] == 0xB5 && ext + 10 > cb)) return false;
  const bool bMpeg2 = p[ext + 3] == 0xB5 && (p[ext + 4] >> 4) == 1;
  pFacts->codecType = "video";
  pFacts->hasHeader = true;
  if (bMpeg2) {
    // '0001' escape(1) profile(3) level(4) progressive(1) chroma(2) h_ext(2) v_ext(2)
    // bit_rate_ext(12) marker vbv_ext(8) low_delay rate_n(2) rate_d(5)
    const uint8_t* e = p + ext + 4;
    const int profile = e[0] & 0x07;
    width |= (((e[1] & 0x01) << 1) | (e[2] >> 7)) << 12;
    height |= ((e[2] >> 5) & 0x03) << 12;
    bitRateValue |= int64_t(((e[2] & 0x1F) << 7) | (e[3] >> 1)) << 18;
    const int n = (e[5] >> 5) & 0x03;
    const int d = e[5] & 0x1F;
    rate.num *= n + 1;
    rate.den *= d + 1;
    pFacts->codecName = "mpeg2video";
    pFacts->codecLongName = "MPEG-2 video";
    pFacts->profile = (e[0] & 0x08) == 0 ? kProfiles[profile] : "";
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
