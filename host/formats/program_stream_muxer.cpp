#include "host/formats/program_stream_muxer.h"

#include <algorithm>

#include "host/formats/program_stream_fields.h"
#include "mpeg/dts_header.h"
#include "mpeg/picture_header.h"
#include "mpeg/sequence_header.h"
#include "mpeg/start_code_scan.h"

namespace {

// Per kind: the first stream id (or sub-stream id) and how many there are.
struct KindNumbers {
  uint8_t first;
  int count;
};
KindNumbers NumbersOf(MuxStreamKind kind) {
  switch (kind) {
    case MUX_VIDEO: return {0xE0, 16};
    case MUX_MPEG_AUDIO: return {0xC0, 32};
    case MUX_AC3: return {0x80, 8};
    case MUX_LPCM: return {0xA0, 8};
    case MUX_SUBPICTURE: return {0x20, 32};
    case MUX_DTS: return {0x88, 8};
  }
  return {0, 0};
}

bool IsPrivate(MuxStreamKind kind) {
  return kind == MUX_AC3 || kind == MUX_DTS || kind == MUX_LPCM || kind == MUX_SUBPICTURE;
}

// Frames that start in an AC-3 payload (sync 0B 77) or a DTS one (core sync
// 7F FE 80 01), and the 1-based offset of the first one counted from the
// byte after the sub-stream header.
void CountFrames(MuxStreamKind kind, const uint8_t* p, size_t cb, unsigned* pFrames, size_t* pFirst) {
  *pFrames = 0;
  *pFirst = 0;
  const bool bDts = kind == MUX_DTS;
  const size_t cbSync = bDts ? 4 : 2;
  for (size_t i = 0; i + cbSync <= cb; ++i) {
    const bool bSync = bDts ? mpeg::IsDtsSync(p + i) : p[i] == 0x0B && p[i + 1] == 0x77;
    if (bSync) {
      if (*pFrames == 0) *pFirst = i + 1;
      ++*pFrames;
    }
  }
}

// The frame period in 90 kHz ticks that a sequence header in the payload
// states, or 0. Rates of 1001 divisors are rounded down: a DTS needs only to
// come before.
int64_t FramePeriodIn(const uint8_t* p, size_t cb) {
  const size_t at = mpeg::FindStartCodeOf(0xB3, p, cb);
  mpeg::SequenceHeader header;
  int num = 0, den = 0;
  if (at >= cb || !mpeg::ReadSequenceHeader(p + at, cb - at, &header) ||
      !mpeg::FrameRateOf(header.frameRateCode, &num, &den)) {
    return 0;
  }
  return int64_t{90000} * den / num;
}

bool IsAnchor(int type) { return type == mpeg::kPictureI || type == mpeg::kPictureP; }

// The pictures whose headers start in a payload: the picture_coding_type of
// the first (0 for none), and how many I or P pictures follow it.
struct PicturesIn {
  int first = 0;
  int64_t anchorsAfterFirst = 0;
};
PicturesIn FindPictures(const uint8_t* p, size_t cb) {
  PicturesIn pictures;
  bool bFirst = true;
  for (size_t at = mpeg::FindStartCodeOf(0x00, p, cb); at < cb; at = mpeg::FindStartCodeOf(0x00, p, cb, at + 4)) {
    const int type = mpeg::ReadPictureCodingType(p + at, cb - at);
    if (type == 0) break;  // a header the payload cuts
    if (bFirst) {
      pictures.first = type;
      bFirst = false;
    } else if (IsAnchor(type)) {
      ++pictures.anchorsAfterFirst;
    }
  }
  return pictures;
}

}  // namespace

int CProgramStreamMuxer::AddStream(MuxStreamKind kind, const LpcmFormat& lpcm, int substreamId) {
  const KindNumbers numbers = NumbersOf(kind);
  if (m_bStarted) return -1;
  auto taken = [this, kind](int number) {
    for (const Stream& s : m_streams) {
      if (s.kind == kind && (IsPrivate(kind) ? s.substreamId : s.streamId) == number) return true;
    }
    return false;
  };
  int number = -1;
  if (IsPrivate(kind) && substreamId >= numbers.first && substreamId < numbers.first + numbers.count &&
      !taken(substreamId)) {
    number = substreamId;
  }
  for (int n = numbers.first; number < 0 && n < numbers.first + numbers.count; ++n) {
    if (!taken(n)) number = n;
  }
  if (number < 0) return -1;
  Stream s;
  s.kind = kind;
  s.streamId = IsPrivate(kind) ? 0xBD : static_cast<uint8_t>(number);
  s.substreamId = IsPrivate(kind) ? static_cast<uint8_t>(number) : 0;
  // quantization_word_length(2) '0' sampling_frequency(1)... as DVD LPCM
  // states it: bits 7-6 16/20/24 bits, bits 5-4 48/96 kHz, bits 2-0 channels - 1.
  const unsigned quant = lpcm.bitsPerSample >= 24 ? 2 : lpcm.bitsPerSample >= 20 ? 1 : 0;
  const unsigned rate = lpcm.sampleRate >= 96000 ? 1 : 0;
  const unsigned channels = std::min(std::max(lpcm.channels, 1u), 8u) - 1;
  s.lpcmFormat = static_cast<uint8_t>((quant << 6) | (rate << 4) | channels);
  s.latestPts = -1;
  s.framePeriod = 0;
  s.lastAnchorPts = -1;
  s.anchorsWithoutPts = 0;
  m_streams.push_back(s);
  return static_cast<int>(m_streams.size()) - 1;
}

int64_t CProgramStreamMuxer::NextScr() {
  int64_t newest = -1;
  for (const Stream& s : m_streams) newest = std::max(newest, s.latestPts);
  if (newest < 0) return m_scr;
  int64_t slowest = newest;
  for (const Stream& s : m_streams) {
    if (s.latestPts >= 0 && s.latestPts >= newest - kActiveSpanTicks) slowest = std::min(slowest, s.latestPts);
  }
  return std::max(m_scr, slowest - kScrLeadTicks);
}

void CProgramStreamMuxer::AppendSystemHeader(std::vector<uint8_t>* pOut) const {
  // One entry per stream id (private stream 1 once, for all its sub-streams).
  std::vector<uint8_t> ids;
  int audio = 0, video = 0;
  for (const Stream& s : m_streams) {
    if (std::find(ids.begin(), ids.end(), s.streamId) == ids.end()) ids.push_back(s.streamId);
    if (s.kind == MUX_VIDEO) {
      ++video;
    } else if (s.kind != MUX_SUBPICTURE) {
      ++audio;
    }
  }
  const uint8_t start[4] = {0x00, 0x00, 0x01, 0xBB};
  pOut->insert(pOut->end(), start, start + 4);
  AppendBigEndian16(6 + 3 * ids.size(), pOut);
  // '1' rate_bound(22) '1'
  pOut->push_back(static_cast<uint8_t>(0x80 | (kDvdMuxRate >> 15)));
  pOut->push_back(static_cast<uint8_t>(kDvdMuxRate >> 7));
  pOut->push_back(static_cast<uint8_t>(0x01 | ((kDvdMuxRate << 1) & 0xFE)));
  // audio_bound(6) fixed_flag CSPS_flag | audio_lock video_lock '1' video_bound(5)
  pOut->push_back(static_cast<uint8_t>(std::min(audio, 32) << 2));
  pOut->push_back(static_cast<uint8_t>(0xE0 | std::min(video, 16)));
  // packet_rate_restriction_flag '0', reserved '1111111'
  pOut->push_back(0x7F);
  for (uint8_t id : ids) {
    // stream_id | '11' P-STD_buffer_bound_scale P-STD_buffer_size_bound(13):
    // video 232 x 1024 bytes, private stream 1 58 x 1024, audio 32 x 128.
    const bool bAudio = (id & 0xE0) == 0xC0;
    const unsigned size = id >= 0xE0 ? 232 : id == 0xBD ? 58 : 32;
    pOut->push_back(id);
    pOut->push_back(static_cast<uint8_t>(0xC0 | (bAudio ? 0 : 0x20) | (size >> 8)));
    pOut->push_back(static_cast<uint8_t>(size));
  }
}

void CProgramStreamMuxer::AppendPrivateHeader(const Stream& s, const uint8_t* p, size_t cb,
                                              std::vector<uint8_t>* pOut) const {
  pOut->push_back(s.substreamId);
  if (s.kind == MUX_AC3 || s.kind == MUX_DTS) {
    unsigned frames = 0;
    size_t first = 0;
    CountFrames(s.kind, p, cb, &frames, &first);
    pOut->push_back(static_cast<uint8_t>(std::min(frames, 255u)));
    AppendBigEndian16(first, pOut);
  } else if (s.kind == MUX_LPCM) {
    // One frame header, the first access unit right after the three
    // format bytes; frame number 0, no emphasis or mute; no dynamic range
    // control (0x80).
    pOut->push_back(0x01);
    AppendBigEndian16(4, pOut);
    pOut->push_back(0x00);
    pOut->push_back(s.lpcmFormat);
    pOut->push_back(0x80);
  }
}

int64_t CProgramStreamMuxer::VideoDts(Stream& s, const uint8_t* p, size_t cb, bool bHasPts, int64_t pts) {
  // The PTS belongs to the first picture that starts in the sample; the
  // anchors after it, and those of a sample without a PTS, have none.
  const PicturesIn pictures = FindPictures(p, cb);
  if (!bHasPts || !IsAnchor(pictures.first)) {
    s.anchorsWithoutPts += pictures.anchorsAfterFirst + (!bHasPts && IsAnchor(pictures.first) ? 1 : 0);
    return -1;
  }
  const int64_t period = FramePeriodIn(p, cb);
  if (period > 0) s.framePeriod = period;
  int64_t dts = -1;
  if (s.lastAnchorPts >= 0 && s.lastAnchorPts < pts) {
    dts = pts - (pts - s.lastAnchorPts) / (s.anchorsWithoutPts + 1);
  } else if (s.framePeriod > 0 && pts >= kFirstAnchorFrames * s.framePeriod) {
    dts = pts - kFirstAnchorFrames * s.framePeriod;
  }
  s.lastAnchorPts = pts;
  s.anchorsWithoutPts = pictures.anchorsAfterFirst;
  return dts;
}

void CProgramStreamMuxer::AddSample(int stream, const uint8_t* p, size_t cb, bool bHasPts, int64_t pts,
                                    std::vector<uint8_t>* pOut) {
  if (stream < 0 || stream >= StreamCount() || cb == 0) return;
  Stream& s = m_streams[stream];
  if (bHasPts) s.latestPts = std::max(s.latestPts, pts);
  const int64_t dts = s.kind == MUX_VIDEO ? VideoDts(s, p, cb, bHasPts, pts) : -1;
  size_t at = 0;
  do {
    const size_t n = std::min(cb - at, kMaxPayload);
    const bool bPts = bHasPts && at == 0;
    const bool bDts = bPts && dts >= 0;
    m_scr = NextScr();
    AppendPackHeader(m_scr, kDvdMuxRate, pOut);
    if (!m_bStarted) {
      AppendSystemHeader(pOut);
      m_bStarted = true;
    }
    // Kept between packets: its few bytes cost no allocation per packet.
    m_privateHeader.clear();
    if (IsPrivate(s.kind)) AppendPrivateHeader(s, p + at, n, &m_privateHeader);
    const uint8_t start[4] = {0x00, 0x00, 0x01, s.streamId};
    pOut->insert(pOut->end(), start, start + 4);
    const size_t headerData = bDts ? 10 : bPts ? 5 : 0;
    AppendBigEndian16(3 + headerData + m_privateHeader.size() + n, pOut);
    // '10' scrambling(00) priority(0) data_alignment copyright(0) original(0):
    // aligned where a sample starts; PTS_DTS_flags '10' when a PTS follows,
    // '11' when a DTS follows it.
    pOut->push_back(at == 0 ? 0x84 : 0x80);
    pOut->push_back(bDts ? 0xC0 : bPts ? 0x80 : 0x00);
    pOut->push_back(static_cast<uint8_t>(headerData));
    if (bDts) {
      AppendPtsAndDts(pts, dts, pOut);
    } else if (bPts) {
      AppendPts(pts, pOut);
    }
    pOut->insert(pOut->end(), m_privateHeader.begin(), m_privateHeader.end());
    pOut->insert(pOut->end(), p + at, p + at + n);
    at += n;
  } while (at < cb);
}

void CProgramStreamMuxer::End(std::vector<uint8_t>* pOut) const {
  const uint8_t end[4] = {0x00, 0x00, 0x01, 0xB9};
  pOut->insert(pOut->end(), end, end + 4);
}
