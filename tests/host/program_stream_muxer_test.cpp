// The program stream the host writes to standard output for several pins:
// packs whose SCR never runs ahead of the PTS they carry, a system header
// the filter's own parser accepts, PES packets with the samples' bytes and
// PTS (and DVD sub-stream headers in private stream 1), long samples split,
// streams numbered by kind; and a sample's time turned back into its PTS
// exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/formats/muxed_output.h"
#include "host/formats/program_stream_fields.h"
#include "host/formats/program_stream_muxer.h"
#include "parser/pes_header.h"
#include "parser/system_header.h"
#include "program_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One PES packet of the stream, as read back.
struct ReadPacket {
  int64_t scr = -1;          // the SCR of the pack before it
  uint8_t streamId = 0;
  uint8_t substreamId = 0;   // private stream 1: the first payload byte
  Bytes privateHeader;       // private stream 1: the bytes between that and the sample's
  bool hasPts = false;
  int64_t pts = 0;
  bool hasDts = false;       // PTS_DTS_flags '11'
  int64_t dts = 0;
  bool aligned = false;      // data_alignment_indicator
  Bytes payload;             // the sample's bytes
};

// Reads the muxer's output back: a pack header before every packet, a
// system header (checked by the filter's parser) in the first pack, the
// end code last.
struct ReadStream {
  std::vector<ReadPacket> packets;
  std::vector<uint8_t> systemIds;  // the system header's stream entries
  bool ended = false;              // the program end code came last
};

ReadStream ReadBack(const Bytes& b) {
  ReadStream s;
  size_t at = 0;
  int64_t scr = -1;
  while (at + 4 <= b.size()) {
    EXPECT_TRUE(b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1) << "no start code at " << at;
    const uint8_t code = b[at + 3];
    if (code == 0xB9) {
      s.ended = at + 4 == b.size();
      break;
    }
    if (code == 0xBA) {
      const uint8_t* p = &b[at + 4];
      EXPECT_EQ(p[0] & 0xC4, 0x44);
      EXPECT_TRUE((p[2] & 0x04) && (p[4] & 0x04) && (p[5] & 0x01) && (p[8] & 0x03) == 0x03);
      scr = (int64_t{p[0] & 0x38u} << 27) | (int64_t{p[0] & 0x03u} << 28) | (int64_t{p[1]} << 20) |
            (int64_t{p[2] & 0xF8u} << 12) | (int64_t{p[2] & 0x03u} << 13) | (int64_t{p[3]} << 5) | (p[4] >> 3);
      const uint32_t rate = (uint32_t{p[6]} << 14) | (uint32_t{p[7]} << 6) | (p[8] >> 2);
      EXPECT_EQ(rate, kDvdMuxRate);
      at += 14 + (p[9] & 7);
      continue;
    }
    if (code == 0xBB) {
      const DWORD n = ParseSystemHeader(&b[at], static_cast<LONG>(b.size() - at));
      EXPECT_GT(n, 4u) << "the filter's parser refuses the system header";
      if (n <= 4) break;
      for (DWORD i = 12; i + 3 <= n; i += 3) s.systemIds.push_back(b[at + i]);
      at += n;
      continue;
    }
    PesHeaderInfo info = {};
    const DWORD n = ParsePesHeader(&b[at], static_cast<LONG>(b.size() - at), &info);
    EXPECT_GT(n, 4u) << "the filter's parser refuses the packet at " << at;
    if (n <= 4) break;
    ReadPacket packet;
    packet.scr = scr;
    packet.streamId = code;
    packet.hasPts = info.bPtsPresent != FALSE;
    packet.pts = static_cast<int64_t>(info.pts);
    packet.aligned = (b[at + 6] & 0x04) != 0;
    if ((b[at + 7] & 0xC0) == 0xC0) {
      // '0001' DTS[32..30] '1' DTS[29..15] '1' DTS[14..0] '1', after the PTS.
      const uint8_t* d = &b[at + 14];
      EXPECT_EQ(d[0] & 0xF1, 0x11);
      packet.hasDts = true;
      packet.dts = (int64_t{d[0] & 0x0Eu} << 29) | (int64_t{d[1]} << 22) | (int64_t{d[2] & 0xFEu} << 14) |
                   (int64_t{d[3]} << 7) | (d[4] >> 1);
    }
    size_t payload = at + info.cbHeader;
    if (code == 0xBD) {
      packet.substreamId = b[payload];
      const size_t extra = packet.substreamId >= 0xA0 ? 6 : packet.substreamId >= 0x80 ? 3 : 0;
      packet.privateHeader.assign(b.begin() + static_cast<long>(payload) + 1,
                                  b.begin() + static_cast<long>(payload + 1 + extra));
      payload += 1 + extra;
    }
    packet.payload.assign(b.begin() + static_cast<long>(payload), b.begin() + static_cast<long>(at + n));
    s.packets.push_back(packet);
    scr = -1;  // one packet per pack
    at += n;
  }
  return s;
}

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

TEST(ProgramStreamMuxer, EveryKindInItsPlace) {
  CProgramStreamMuxer muxer;
  LpcmFormat lpcm;
  lpcm.channels = 6;
  lpcm.sampleRate = 96000;
  lpcm.bitsPerSample = 24;
  ASSERT_EQ(muxer.AddStream(MUX_VIDEO), 0);
  ASSERT_EQ(muxer.AddStream(MUX_AC3), 1);
  ASSERT_EQ(muxer.AddStream(MUX_MPEG_AUDIO), 2);
  ASSERT_EQ(muxer.AddStream(MUX_LPCM, lpcm), 3);
  ASSERT_EQ(muxer.AddStream(MUX_SUBPICTURE), 4);
  // An AC-3 sample holding the end of one frame and two frame starts.
  Bytes ac3 = Pattern(900, 3);
  ac3[100] = 0x0B, ac3[101] = 0x77, ac3[600] = 0x0B, ac3[601] = 0x77;
  const Bytes video = Pattern(2000, 1), mpa = Pattern(576, 5), pcm = Pattern(1000, 9), sub = Pattern(300, 11);
  Bytes out;
  muxer.AddSample(0, video.data(), video.size(), true, 90000, &out);
  muxer.AddSample(1, ac3.data(), ac3.size(), true, 89550, &out);
  muxer.AddSample(2, mpa.data(), mpa.size(), true, 89100, &out);
  muxer.AddSample(3, pcm.data(), pcm.size(), false, 0, &out);
  muxer.AddSample(4, sub.data(), sub.size(), true, 95000, &out);
  muxer.End(&out);

  const ReadStream s = ReadBack(out);
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.systemIds, (std::vector<uint8_t>{0xE0, 0xBD, 0xC0}));
  ASSERT_EQ(s.packets.size(), 5u);
  const uint8_t ids[5][2] = {{0xE0, 0}, {0xBD, 0x80}, {0xC0, 0}, {0xBD, 0xA0}, {0xBD, 0x20}};
  const Bytes* payloads[5] = {&video, &ac3, &mpa, &pcm, &sub};
  const int64_t pts[5] = {90000, 89550, 89100, -1, 95000};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.packets[i].streamId, ids[i][0]);
    EXPECT_EQ(s.packets[i].substreamId, ids[i][1]);
    EXPECT_EQ(s.packets[i].payload, *payloads[i]);
    EXPECT_EQ(s.packets[i].hasPts, pts[i] >= 0);
    if (pts[i] >= 0) {
      EXPECT_EQ(s.packets[i].pts, pts[i]);
    }
    EXPECT_TRUE(s.packets[i].aligned);
    EXPECT_GE(s.packets[i].scr, 0);
  }
  // AC-3: two frames start, the first 101 bytes after the header (1-based).
  EXPECT_EQ(s.packets[1].privateHeader, (Bytes{0x02, 0x00, 0x65}));
  // LPCM: one frame header, the first unit after the format bytes;
  // 24 bits (2), 96 kHz (1), 6 channels (5); no dynamic range control.
  EXPECT_EQ(s.packets[3].privateHeader, (Bytes{0x01, 0x00, 0x04, 0x00, 0x95, 0x80}));
}

// A private stream keeps the sub-stream id it asks for (the one its pin
// carries, so that a player's choice of track still finds it) when that id
// is its kind's and free; otherwise it takes the lowest free one.
TEST(ProgramStreamMuxer, AskedSubstreamIdsAreKept) {
  struct Add {
    MuxStreamKind kind;
    int asked;
    int id;  // sub-stream id given, -1 for no stream
  };
  const std::vector<Add> adds = {
      {MUX_AC3, 0x81, 0x81},        {MUX_AC3, -1, 0x80},          {MUX_AC3, 0x81, 0x82},
      {MUX_AC3, 0xA0, 0x83},        {MUX_DTS, 0x89, 0x89},        {MUX_DTS, 0x80, 0x88},
      {MUX_LPCM, 0xA3, 0xA3},       {MUX_SUBPICTURE, 0x21, 0x21}, {MUX_SUBPICTURE, 255, 0x20},
      {MUX_VIDEO, 0xE5, 0},         {MUX_MPEG_AUDIO, 0xC3, 0},
  };
  CProgramStreamMuxer muxer;
  for (size_t i = 0; i < adds.size(); ++i) {
    SCOPED_TRACE(i);
    const int stream = muxer.AddStream(adds[i].kind, LpcmFormat(), adds[i].asked);
    ASSERT_EQ(stream, int(i));
    EXPECT_EQ(muxer.SubstreamId(stream), adds[i].id);
  }
  // Streams outside private stream 1 are numbered by kind as before.
  EXPECT_EQ(muxer.StreamId(9), 0xE0);
  EXPECT_EQ(muxer.StreamId(10), 0xC0);
  // Eight DTS ids, two of them given out: six more, then none.
  for (int i = 0; i < 6; ++i) EXPECT_GE(muxer.AddStream(MUX_DTS), 0);
  EXPECT_EQ(muxer.AddStream(MUX_DTS), -1);
}

// DTS goes into private stream 1 with the header AC-3 has: the frames that
// start in the sample and where the first one does.
TEST(ProgramStreamMuxer, DtsCarriesItsFrameCount) {
  CProgramStreamMuxer muxer;
  ASSERT_EQ(muxer.AddStream(MUX_DTS), 0);
  Bytes dts = Pattern(3000, 13);
  for (size_t at : {size_t(40), size_t(2088)}) {
    dts[at] = 0x7F, dts[at + 1] = 0xFE, dts[at + 2] = 0x80, dts[at + 3] = 0x01;
  }
  Bytes out;
  muxer.AddSample(0, dts.data(), dts.size(), true, 9000, &out);
  muxer.End(&out);
  const ReadStream s = ReadBack(out);
  ASSERT_EQ(s.packets.size(), 1u);
  EXPECT_EQ(s.packets[0].streamId, 0xBD);
  EXPECT_EQ(s.packets[0].substreamId, 0x88);
  EXPECT_EQ(s.packets[0].privateHeader, (Bytes{0x02, 0x00, 0x29}));
  EXPECT_EQ(s.packets[0].payload, dts);
}

TEST(ProgramStreamMuxer, StreamsAreNumberedByKind) {
  CProgramStreamMuxer muxer;
  for (int i = 0; i < 8; ++i) ASSERT_EQ(muxer.AddStream(MUX_AC3), i);
  EXPECT_EQ(muxer.AddStream(MUX_AC3), -1);  // 0x80-0x87 only
  ASSERT_EQ(muxer.AddStream(MUX_VIDEO), 8);
  ASSERT_EQ(muxer.AddStream(MUX_VIDEO), 9);
  EXPECT_EQ(muxer.SubstreamId(7), 0x87);
  EXPECT_EQ(muxer.StreamId(9), 0xE1);
  const Bytes one = {1, 2, 3};
  Bytes out;
  muxer.AddSample(8, one.data(), one.size(), true, 0, &out);
  // The system header is out: no stream can join any more.
  EXPECT_EQ(muxer.AddStream(MUX_SUBPICTURE), -1);
  // Samples of no stream, and empty ones, add nothing.
  const size_t size = out.size();
  muxer.AddSample(10, one.data(), one.size(), true, 0, &out);
  muxer.AddSample(0, one.data(), 0, true, 0, &out);
  EXPECT_EQ(out.size(), size);
}

TEST(ProgramStreamMuxer, LongSamplesAreSplitWithThePtsOnTheFirstPart) {
  CProgramStreamMuxer muxer;
  muxer.AddStream(MUX_VIDEO);
  const size_t max = CProgramStreamMuxer::kMaxPayload;
  const Bytes big = Pattern(2 * max + 1000, 2);
  Bytes out;
  muxer.AddSample(0, big.data(), big.size(), true, 123456, &out);
  muxer.End(&out);
  const ReadStream s = ReadBack(out);
  ASSERT_EQ(s.packets.size(), 3u);
  Bytes joined;
  for (const ReadPacket& p : s.packets) joined.insert(joined.end(), p.payload.begin(), p.payload.end());
  EXPECT_EQ(joined, big);
  EXPECT_EQ(s.packets[0].payload.size(), max);
  EXPECT_TRUE(s.packets[0].hasPts && s.packets[0].aligned);
  EXPECT_EQ(s.packets[0].pts, 123456);
  EXPECT_FALSE(s.packets[1].hasPts || s.packets[1].aligned);
  EXPECT_FALSE(s.packets[2].hasPts);
}

// Video samples in coding order, as the pin delivers them: each starts
// pictures (I, P, B), carries the PTS of the first one or none. An I or P
// picture's packet carries a DTS: its PTS less the distance to the anchor
// before it, shared among anchors that came without a PTS; the first
// anchor's three frame periods. B pictures need none. A decoder then sees
// decoding times that rise and never pass their presentation.
TEST(ProgramStreamMuxer, VideoAnchorsCarryTheirDecodingTime) {
  const int64_t T = 3600;  // 25 fps, as the sequence header says
  struct VideoSample {
    std::vector<int> pictures;  // picture_coding_type of each picture starting in it: 1 I, 2 P, 3 B
    bool hasPts;
    int64_t pts;
    int64_t dts;  // expected; -1: none
  };
  struct DtsCase {
    const char* name;
    std::vector<VideoSample> samples;
  };
  const int64_t t0 = 90000;
  const DtsCase cases[] = {
      {"IBBP, a PTS on every picture",
       {{{1}, true, t0 + 2 * T, t0 - T},
        {{3}, true, t0, -1},
        {{3}, true, t0 + T, -1},
        {{2}, true, t0 + 5 * T, t0 + 2 * T},
        {{3}, true, t0 + 3 * T, -1},
        {{3}, true, t0 + 4 * T, -1},
        {{2}, true, t0 + 8 * T, t0 + 5 * T}}},
      {"IPPP, two small pictures in one sample",
       {{{1}, true, t0, t0 - 3 * T},
        {{2}, true, t0 + T, t0},
        {{2, 2}, true, t0 + 2 * T, t0 + T},
        {{2}, true, t0 + 4 * T, t0 + 3 * T},
        {{2}, true, t0 + 5 * T, t0 + 4 * T}}},
      {"IBBP, an anchor whose sample has no PTS",
       {{{1}, true, t0 + 2 * T, t0 - T},
        {{3}, true, t0, -1},
        {{3}, true, t0 + T, -1},
        {{2}, false, 0, -1},
        {{3}, true, t0 + 3 * T, -1},
        {{3}, true, t0 + 4 * T, -1},
        {{2}, true, t0 + 8 * T, t0 + 5 * T}}},
      {"a sample that starts no picture, and a B picture first",
       {{{1}, true, t0 + 2 * T, t0 - T},
        {{}, false, 0, -1},
        {{3, 2}, true, t0, -1},
        {{3}, true, t0 + T, -1},
        {{2}, true, t0 + 8 * T, t0 + 5 * T}}},
  };
  for (const DtsCase& c : cases) {
    SCOPED_TRACE(c.name);
    CProgramStreamMuxer muxer;
    muxer.AddStream(MUX_VIDEO);
    Bytes out;
    for (size_t i = 0; i < c.samples.size(); ++i) {
      Bytes payload;
      if (i == 0) {
        // Sequence header: 176x144, aspect 1, frame_rate_code 3 (25 fps).
        const uint8_t sequence[] = {0, 0, 1, 0xB3, 0x0B, 0x00, 0x90, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
        payload.insert(payload.end(), sequence, sequence + sizeof(sequence));
      }
      for (int type : c.samples[i].pictures) {
        // temporal_reference(10) picture_coding_type(3), then slice bytes.
        const uint8_t picture[] = {0, 0, 1, 0x00, 0x00, static_cast<uint8_t>(type << 3), 0xFF, 0xF8, 0x12, 0x34};
        payload.insert(payload.end(), picture, picture + sizeof(picture));
      }
      payload.insert(payload.end(), 40, 0x55);
      muxer.AddSample(0, payload.data(), payload.size(), c.samples[i].hasPts, c.samples[i].pts, &out);
    }
    muxer.End(&out);
    const ReadStream s = ReadBack(out);
    ASSERT_EQ(s.packets.size(), c.samples.size());
    int64_t lastDecode = -1;
    for (size_t i = 0; i < c.samples.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "sample " << i);
      const ReadPacket& p = s.packets[i];
      EXPECT_EQ(c.samples[i].dts >= 0, p.hasDts);
      if (p.hasDts) {
        EXPECT_EQ(c.samples[i].dts, p.dts);
        EXPECT_LT(p.dts, p.pts);
      }
      if (p.hasPts) {
        const int64_t decode = p.hasDts ? p.dts : p.pts;
        EXPECT_GT(decode, lastDecode);
        lastDecode = decode;
      }
    }
  }
}

// A recording's worth of samples as the pins deliver them: video with
// pictures out of order (B-frames), audio whose delivery lags by a third
// of a second, subtitles every ten seconds, and an audio stream that ends
// early. The SCR never passes a PTS, never goes back, and keeps up.
TEST(ProgramStreamMuxer, TheScrNeverRunsAheadOfThePts) {
  CProgramStreamMuxer muxer;
  const int video = muxer.AddStream(MUX_VIDEO);
  const int audio = muxer.AddStream(MUX_AC3);
  const int sub = muxer.AddStream(MUX_SUBPICTURE);
  const int ending = muxer.AddStream(MUX_MPEG_AUDIO);
  const Bytes data = Pattern(1500, 4);
  Bytes out;
  const int64_t frame = 3600;  // 25 fps
  const int kReorder[3] = {2, 0, 1};
  for (int i = 0; i < 30 * 25; ++i) {
    const int64_t base = 90000 + (i / 3) * 3 * frame;
    const int64_t videoPts = base + kReorder[i % 3] * frame;
    muxer.AddSample(video, data.data(), data.size(), true, videoPts, &out);
    muxer.AddSample(video, data.data(), data.size(), false, 0, &out);
    const int64_t audioPts = 90000 + i * frame - 30000;
    if (audioPts >= 0) muxer.AddSample(audio, data.data(), data.size(), true, audioPts, &out);
    if (i % 250 == 0) muxer.AddSample(sub, data.data(), 200, true, 90000 + i * frame + 9000, &out);
    if (i < 100) muxer.AddSample(ending, data.data(), 500, true, 90000 + i * frame, &out);
  }
  muxer.End(&out);
  const ReadStream s = ReadBack(out);
  ASSERT_FALSE(s.packets.empty());
  int64_t scr = 0, lastPts = 0;
  for (size_t i = 0; i < s.packets.size(); ++i) {
    const ReadPacket& p = s.packets[i];
    ASSERT_GE(p.scr, scr) << "packet " << i;
    scr = p.scr;
    if (p.hasPts) {
      ASSERT_LE(p.scr, p.pts) << "packet " << i;
      lastPts = std::max(lastPts, p.pts);
    }
  }
  // Trailing the slowest live stream by half a second, not stuck at a
  // stream that went quiet.
  EXPECT_GT(scr, lastPts - 90000);
}

// The pins' threads deliver at their own pace; the stream comes out in time
// order all the same: here the audio arrives 1.4 s late, the
// subtitles (nobody waits for them) out of step, and an audio stream stops
// half way without holding the rest back.
TEST(MuxedOutput, PutsThePinsInTimeOrder) {
  host_test::CTempDir dir;
  const std::string path = dir.File("out.mpg");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  CMuxedOutput out(fd);
  const int video = out.AddStream(MUX_VIDEO);
  const int audio = out.AddStream(MUX_AC3);
  const int stops = out.AddStream(MUX_MPEG_AUDIO);
  const int sub = out.AddStream(MUX_SUBPICTURE);
  const Bytes data = Pattern(1000, 6);
  const REFERENCE_TIME kFrame = 400000;  // 40 ms
  auto at = [&](int i) { return static_cast<REFERENCE_TIME>(i) * kFrame; };
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(out.Write(video, data.data(), data.size(), true, at(i)), 0);
    if (i >= 35) {
      ASSERT_EQ(out.Write(audio, data.data(), data.size(), true, at(i - 35)), 0);
    }
    if (i < 100) {
      ASSERT_EQ(out.Write(stops, data.data(), 500, true, at(i)), 0);
    }
    if (i % 100 == 50) {
      ASSERT_EQ(out.Write(sub, data.data(), 200, true, at(i - 40)), 0);
    }
  }
  // Waiting for the late audio; the stream that stopped holds nothing back.
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_GT(st.st_size, 0);
  for (int i = 365; i < 400; ++i) ASSERT_EQ(out.Write(audio, data.data(), data.size(), true, at(i)), 0);
  ASSERT_EQ(out.Finish(), 0);
  close(fd);

  const ReadStream s = ReadBack(host_test::ReadWholeFile(path));
  ASSERT_TRUE(s.ended);
  int64_t latest = -1;
  int counts[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < s.packets.size(); ++i) {
    const ReadPacket& p = s.packets[i];
    const int stream = p.streamId == 0xE0 ? 0 : p.streamId == 0xC0 ? 2 : p.substreamId == 0x80 ? 1 : 3;
    ++counts[stream];
    ASSERT_TRUE(p.hasPts);
    // Subtitles come when they come; everything else in time order.
    if (stream == 3) continue;
    EXPECT_GE(p.pts, latest) << "packet " << i;
    latest = std::max(latest, p.pts);
  }
  EXPECT_EQ(counts[0], 400);
  EXPECT_EQ(counts[1], 400);
  EXPECT_EQ(counts[2], 100);
  EXPECT_EQ(counts[3], 4);
}

// A sample's time came from a PTS difference d as d x 10^7 / 90000,
// truncated toward zero, minus the seek's target; adding the target back
// and the offset of 1 s gives d + 90000 ticks exactly.
TEST(MuxedOutput, TimesTurnBackIntoTheirPts) {
  const int64_t kTargets[] = {0, 5000000, 100000000};
  for (int64_t target : kTargets) {
    for (int64_t d = -90000; d <= 90000 * 3; d += 7) {
      const REFERENCE_TIME t = (d * 10000000) / 90000;  // truncates toward zero, as the filter does
      int64_t pts = -1;
      ASSERT_TRUE(CMuxedOutput::ToPts(t - target, target, &pts)) << d;
      ASSERT_EQ(pts, d + 90000) << "d " << d << " target " << target;
    }
  }
  int64_t pts = 0;
  // More than the offset before the start: no PTS.
  EXPECT_FALSE(CMuxedOutput::ToPts(-10000001, 0, &pts));
  EXPECT_TRUE(CMuxedOutput::ToPts(-10000000, 0, &pts));
  EXPECT_EQ(pts, 0);
  // Sums past 64 bits give no PTS rather than a wrapped one.
  EXPECT_FALSE(CMuxedOutput::ToPts(INT64_MAX - 5, 100, &pts));
}

}  // namespace
