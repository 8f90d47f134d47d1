// CProgramStreamMuxer: turns the samples of several pins back into one
// MPEG-2 program stream, as a player reading a pipe expects it: a pack
// header before every PES packet (with a system header in the first pack
// naming every stream), the samples' bytes in PES packets stamped with
// their PTS, and the program end code at the end. Pure: it only builds
// bytes, so the caller decides where they go and which thread asks.
//
// Streams are numbered by kind in the order they are added: video 0xE0,
// MPEG audio 0xC0, and in private stream 1 AC-3 0x80, DTS 0x88, LPCM 0xA0
// and subpictures 0x20, each counting up, unless a private stream asks for
// the sub-stream id it had. Private-stream packets carry the DVD
// sub-stream header (AC-3, DTS and LPCM: frame count and first access unit
// pointer; LPCM also its format byte) in front of the sample's bytes.
//
// Video: a sample's PTS belongs to the first picture that starts in it. An
// I or P picture is decoded before the B pictures shown ahead of it, so its
// packet also carries a DTS: its PTS less the distance between anchors (I
// and P pictures), its decoding following the display of the one before
// it. The distance is from the PTS of the last anchor that had one, shared
// among the anchors since (encoders leave some PTS out); for the first
// anchor of the stream, kFirstAnchorFrames frame periods (the IBBP of DVD
// encoders; the frame period from the sequence header). Without it a reader takes DTS = PTS and sees the B
// pictures that follow go back in decoding time.
//
// The SCR of a pack never runs ahead of the PTS it carries: it trails the
// stream that lags furthest behind by kScrLeadTicks and never goes back.
// Streams whose latest PTS lies more than kActiveSpanTicks behind the
// newest one (subtitles between two lines, a stream that ended) do not
// hold it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum MuxStreamKind {
  MUX_VIDEO = 0,        // MPEG-2 video
  MUX_MPEG_AUDIO = 1,   // MPEG-1/2 audio
  MUX_AC3 = 2,          // AC-3
  MUX_LPCM = 3,         // DVD LPCM
  MUX_SUBPICTURE = 4,   // DVD subpictures
  MUX_DTS = 5,          // DTS
};

// What an LPCM stream's format byte states.
struct LpcmFormat {
  unsigned channels = 2;         // 1 to 8
  unsigned sampleRate = 48000;   // 48000 or 96000
  unsigned bitsPerSample = 16;   // 16, 20 or 24
};

class CProgramStreamMuxer {
 public:
  // Adds a stream before the first sample; its index, or -1 when that kind
  // has no stream number left. A private stream takes `substreamId` when it
  // is one of its kind's and still free (a player's choice of track then
  // keeps its id), else the lowest free one.
  int AddStream(MuxStreamKind kind, const LpcmFormat& lpcm = LpcmFormat(), int substreamId = -1);
  int StreamCount() const { return static_cast<int>(m_streams.size()); }
  // The stream id and, for private stream 1, the sub-stream id (else 0).
  uint8_t StreamId(int stream) const { return m_streams[stream].streamId; }
  uint8_t SubstreamId(int stream) const { return m_streams[stream].substreamId; }

  // Appends the packs that carry one sample of `stream` to *pOut: one PES
  // packet, or several of at most kMaxPayload bytes for a long sample (the
  // PTS on the first). pts is in 90 kHz ticks, 0 to 2^33 - 1.
  void AddSample(int stream, const uint8_t* p, size_t cb, bool bHasPts, int64_t pts, std::vector<uint8_t>* pOut);
  // Appends the program end code.
  void End(std::vector<uint8_t>* pOut) const;

  // The SCR of the latest pack, 90 kHz ticks.
  int64_t Scr() const { return m_scr; }

  static constexpr size_t kMaxPayload = 16384;
  static constexpr int64_t kScrLeadTicks = 45000;       // 0.5 s
  static constexpr int64_t kActiveSpanTicks = 180000;   // 2 s
  static constexpr int64_t kFirstAnchorFrames = 3;

 private:
  struct Stream {
    MuxStreamKind kind;       // what it carries
    uint8_t streamId;         // PES stream id
    uint8_t substreamId;      // private stream 1: the first payload byte; else 0
    uint8_t lpcmFormat;       // LPCM: quantisation, rate and channels byte
    int64_t latestPts;        // the highest PTS written so far, -1 before one
    int64_t framePeriod;      // video: 90 kHz ticks per frame from the sequence header, 0 before one
    int64_t lastAnchorPts;    // video: the PTS of the latest I or P picture, -1 before one
    int64_t anchorsWithoutPts;  // video: I or P pictures without a PTS since lastAnchorPts
  };

  // The DTS of a video sample with this PTS, or -1 when it needs none (a B
  // picture, or no picture header found); bHasPts false notes a sample
  // without one and returns -1.
  int64_t VideoDts(Stream& s, const uint8_t* p, size_t cb, bool bHasPts, int64_t pts);

  // The SCR for a pack now, after a PTS of `stream` was seen.
  int64_t NextScr();
  void AppendSystemHeader(std::vector<uint8_t>* pOut) const;
  // The sub-stream header that precedes the payload in private stream 1.
  void AppendPrivateHeader(const Stream& s, const uint8_t* p, size_t cb, std::vector<uint8_t>* pOut) const;

  std::vector<Stream> m_streams;  // in the order added
  bool m_bStarted = false;        // the first pack (with the system header) is out
  int64_t m_scr = 0;              // the latest SCR
  std::vector<uint8_t> m_privateHeader;  // AddSample's scratch: one packet's sub-stream header
};
