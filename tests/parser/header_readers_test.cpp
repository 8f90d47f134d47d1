// The readers of system headers and PES headers, and the time conversion.
#include <gtest/gtest.h>

#include "parser/pes_header.h"
#include "parser/pts.h"
#include "platform/base/mul_div.h"
#include "parser/system_header.h"
#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

// The difference is taken modulo 2^33, read as signed, and scaled from 90 kHz ticks to 100 ns
// units by 1000/9, truncating towards zero. In the wrapped case 0x100 minus 0x1FFFFFF00 leaves 512
// ticks, and 512 * 1000 / 9 gives 56888. The last case passes a stamp above 33 bits, so the inputs
// may not be assumed to be in range.
TEST(PtsConversion, SignedThirtyThreeBitDifference) {
  struct Case {
    uint64_t base;
    uint64_t pts;
    REFERENCE_TIME expected;
  } cases[] = {
      {0, 0, 0},
      {1000, 91000, 10000000},
      {0x1FFFFFF00, 0x100, 56888},         // wrapped past 2^33
      {1000, 999, -111},                   // one tick before the base
      {0, 9, 1000},
      {0, 1, 111},                         // truncated, not rounded
      {0, 0xFFFFFFFF, 477218588333},       // largest positive difference
      {0, 0x100000000, -477218588444},     // 2^32 reads as -2^32
      {0x100000000, 0, -477218588444},
      {5, 0x1FFFFFFFF + 5 + 1, 0},         // a whole period is no difference
  };
  for (const Case& c : cases) {
    // The function takes the stamp first and the base second, the reverse of the table's columns;
    // swapping them would still compile but flip the sign.
    EXPECT_EQ(c.expected, PtsDifferenceToReferenceTime(c.pts, c.base))
        << std::hex << c.base << " " << c.pts;
  }
}

// Distances from a recording's first stamp: modulo 2^33, read from one hour
// before it to 2^33 ticks less an hour after it, so a continuous recording
// longer than 2^32 ticks (13 h 15 min) keeps counting forward.
TEST(PtsConversion, OffsetFromFirstInItsWindow) {
  constexpr uint64_t kHour = 3600ULL * 90000;
  constexpr uint64_t kPeriod = 1ULL << 33;
  struct Case {
    uint64_t first;
    uint64_t pts;
    LONGLONG ticks;
  } cases[] = {
      {0, 0, 0},
      {1000, 999, -1},                                       // audio just before the video
      {1000, 1000 - 900, -900},                              // 10 ms before
      {kHour, 0, -LONGLONG(kHour)},                          // the earliest that stays before
      {kHour, kPeriod - 1, LONGLONG(kPeriod - 1 - kHour)},   // one more tick back counts forward
      {0, 0xFFFFFFFF, 0xFFFFFFFF},                           // 13 h 15 min 21 s
      {0, 0x100000000, 0x100000000},                         // past 2^32: still forward
      {0x1FFFFFF00, 0x100, 0x200},                           // across the 33-bit wrap
      {0x1F0000000, 0x1F0000000 + 14 * 3600 * 90000ULL - kPeriod, 14 * 3600 * 90000LL},  // 14 h, wrapped
      {5, 5 + kPeriod, 0},                                   // a whole period is no distance
      {0, kPeriod - kHour, -LONGLONG(kHour)},
      {0, kPeriod - kHour - 1, LONGLONG(kPeriod - kHour - 1)},  // about 25.5 h
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ticks, PtsOffsetFromFirst(c.pts & PTS_MASK, c.first)) << std::hex << c.first << " " << c.pts;
    EXPECT_EQ(llMulDiv(c.ticks, 10000000, 90000, 0), PtsOffsetToReferenceTime(c.pts & PTS_MASK, c.first));
  }
}

struct PesCase {
  const char* name;
  Bytes bytes;
  LONG available;  // -1: all
  // Either the whole packet's size, which must come back both as the return value and in cbPacket,
  // or one of the two failure codes.
  DWORD result;
  // Offset of the payload: 9 fixed bytes plus the header data length, or 6 where the stream id has
  // no optional header.
  DWORD header;
  BOOL ptsPresent;
  ULONGLONG pts;
};

TEST(ParsePesHeader, Table) {
  // The end code supplies the 4 bytes the parser wants to see behind a packet before it accepts
  // it, hence the size() - 4 in the expected results.
  const Bytes withPts = Concat({PesPacket(0xE0, Bytes(20, 0x90), uint64_t(0x1ABCDEF01)), ProgramEnd()});
  const Bytes noPts = Concat({PesPacket(0xC0, Bytes(20, 0x90)), ProgramEnd()});
  PesOptions stuffed;
  stuffed.pts = 77;
  // Three bytes behind the 5-byte stamp make the header 9 + 5 + 3 = 17 bytes long.
  stuffed.extraHeaderBytes = 3;
  const Bytes withStuffing = Concat({PesPacket(0xBD, Bytes(10, 0x90), stuffed), ProgramEnd()});
  PesOptions broken;
  broken.pts = 77;
  // A bad marker costs only the time stamp: the packet stays valid and its header still spans 14
  // bytes.
  broken.breakPtsMarker = true;
  const Bytes brokenPts = Concat({PesPacket(0xE0, Bytes(10, 0x90), broken), ProgramEnd()});
  const Bytes padding = Concat({PaddingPacket(30), ProgramEnd()});
  // Length 2 makes a packet of 8 bytes, less than the 9 of a fixed header. All 12 bytes needed are
  // there, so the answer has to be invalid and not a request for more.
  const Bytes tooShort = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0x81, 0x80, 0, 0, 0, 0};
  // A PTS flag on a 9-byte packet: the stamp's bytes lie behind the packet.
  const Bytes ptsOutside = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x03, 0x81, 0x80, 0x05,
                            0x21, 0x00, 0x01, 0x00, 0x01};
  // A header that claims more bytes than its packet has.
  const Bytes headerTooLong = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x04, 0x81, 0x00, 0x40, 0xAA,
                               0x00, 0x00, 0x01, 0xB9};
  // In the last two cases cbHeader exceeds cbPacket, 14 against 9 and 73 against 10. The parser
  // reports the header length as claimed, so a caller must compare the two before subtracting them
  // for a payload size. The case called "packet only" still has three of the four bytes behind the
  // packet, which is one too few.
  const PesCase cases[] = {
      {"pts", withPts, -1, DWORD(withPts.size() - 4), 14, TRUE, 0x1ABCDEF01},
      {"no pts", noPts, -1, DWORD(noPts.size() - 4), 9, FALSE, 0},
      {"stuffing", withStuffing, -1, DWORD(withStuffing.size() - 4), 17, TRUE, 77},
      {"broken marker", brokenPts, -1, DWORD(brokenPts.size() - 4), 14, FALSE, 0},
      {"padding", padding, -1, 30, 6, FALSE, 0},
      {"5 bytes", withPts, 5, PES_NEED_MORE, 0, FALSE, 0},
      {"packet only", withPts, LONG(withPts.size() - 1), PES_NEED_MORE, 0, FALSE, 0},
      {"length 2", tooShort, -1, PES_INVALID, 0, FALSE, 0},
      {"pts outside", ptsOutside, -1, 9, 14, FALSE, 0},
      {"header too long", headerTooLong, -1, 10, 9 + 0x40, FALSE, 0},
  };
  for (const PesCase& c : cases) {
    PesHeaderInfo info;
    LONG n = c.available < 0 ? LONG(c.bytes.size()) : c.available;
    EXPECT_EQ(c.result, ParsePesHeader(c.bytes.data(), n, &info)) << c.name;
    // After a failure code nothing in info is checked, so its contents must not be relied on then.
    if (c.result != PES_NEED_MORE && c.result != PES_INVALID) {
      EXPECT_EQ(c.header, info.cbHeader) << c.name;
      EXPECT_EQ(c.result, info.cbPacket) << c.name;
      EXPECT_EQ(c.ptsPresent, info.bPtsPresent) << c.name;
      EXPECT_EQ(c.pts, info.pts) << c.name;
    }
  }
}

// A packet the end of the input cuts (PES_CUT_AT_END): what there is of it
// is the packet, its header read as far as those bytes hold it.
TEST(ParsePesHeader, CutAtTheEnd) {
  const Bytes video = PesPacket(0xE0, Bytes(100, 0x90), uint64_t(900));  // header 14 bytes
  // An MPEG-1 packet header: '0010' PTS (0), then 100 payload bytes.
  const Bytes system = Concat({{0x00, 0x00, 0x01, 0xC0, 0x00, 105, 0x21, 0x00, 0x01, 0x00, 0x01}, Bytes(100, 0x90)});
  const Bytes padding = PaddingPacket(60);
  struct CutCase {
    const char* name;
    const Bytes& bytes;
    LONG available;
    DWORD result;  // the packet's length as read, or PES_NEED_MORE / PES_INVALID
    DWORD header;
    BOOL ptsPresent;
  };
  const CutCase cases[] = {
      {"whole", video, LONG(video.size()), DWORD(video.size()), 14, TRUE},
      {"payload cut", video, 50, 50, 14, TRUE},
      {"cut after the header", video, 14, 14, 14, TRUE},
      {"cut inside the stamp", video, 12, 12, 14, FALSE},
      {"cut before the header's flags", video, 7, PES_INVALID, 0, FALSE},
      {"only the start code", video, 5, PES_NEED_MORE, 0, FALSE},
      {"MPEG-1 payload cut", system, 40, 40, 11, TRUE},
      {"MPEG-1 cut inside the stamp", system, 9, PES_INVALID, 0, FALSE},
      {"padding cut", padding, 20, 20, 6, FALSE},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    PesHeaderInfo info;
    ASSERT_LE(size_t(c.available), c.bytes.size());
    EXPECT_EQ(c.result, ParsePesHeader(c.bytes.data(), c.available, &info, PES_CUT_AT_END));
    if (c.result != PES_NEED_MORE && c.result != PES_INVALID) {
      EXPECT_EQ(c.result, info.cbPacket);
      EXPECT_EQ(c.header, info.cbHeader);
      EXPECT_EQ(c.ptsPresent, info.bPtsPresent);
    }
    // Without the end, a cut packet is not there yet.
    if (size_t(c.available) < c.bytes.size()) {
      EXPECT_EQ(PES_NEED_MORE, ParsePesHeader(c.bytes.data(), c.available, &info, PES_PACKET_ONLY));
    }
  }
}

// An MPEG-1 system stream's packet headers: stuffing, the STD buffer field
// and the time-stamp forms, each field bounded by the packet.
TEST(ParsePesHeader, Mpeg1PacketHeaders) {
  auto packet = [](const Mpeg1PesOptions& o) {
    return Concat({Mpeg1PesPacket(0xE0, Bytes(20, 0x90), o), ProgramEnd()});
  };
  Mpeg1PesOptions ptsOnly;
  ptsOnly.pts = uint64_t(0x1ABCDEF01);
  Mpeg1PesOptions ptsDts;
  ptsDts.pts = 9000;
  ptsDts.dts = 5400;
  Mpeg1PesOptions everything = ptsDts;
  everything.stuffing = 3;
  everything.stdBuffer = true;
  Mpeg1PesOptions stdOnly;
  stdOnly.stdBuffer = true;
  Mpeg1PesOptions stuffedNoStamp;
  stuffedNoStamp.stuffing = 16;
  const Bytes a = packet(ptsOnly), b = packet(ptsDts), c = packet(everything), d = packet(Mpeg1PesOptions{}),
              e = packet(stdOnly), f = packet(stuffedNoStamp);
  // Stuffing to the packet's end: no header ends inside it.
  const Bytes allStuffing = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0xB9};
  // '0010' with only four of the PTS's five bytes inside the packet.
  const Bytes ptsCut = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x04, 0x21, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0xB9};
  // A byte that starts none of the fields.
  const Bytes foreign = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x04, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x01, 0xB9};
  // The DTS's marker broken: the PTS still counts, the DTS is not read.
  Bytes brokenDts = b;
  brokenDts[6 + 5 + 4] &= 0xFE;
  // The PTS's marker broken: no stamp, the header is still 10 bytes.
  Bytes brokenPts = b;
  brokenPts[6 + 2] &= 0xFE;
  const PesCase cases[] = {
      {"pts", a, -1, DWORD(a.size() - 4), 11, TRUE, 0x1ABCDEF01},
      {"pts and dts", b, -1, DWORD(b.size() - 4), 16, TRUE, 9000},
      {"stuffing, std, pts and dts", c, -1, DWORD(c.size() - 4), 21, TRUE, 9000},
      {"no stamp", d, -1, DWORD(d.size() - 4), 7, FALSE, 0},
      {"std, no stamp", e, -1, DWORD(e.size() - 4), 9, FALSE, 0},
      {"16 stuffing bytes, no stamp", f, -1, DWORD(f.size() - 4), 23, FALSE, 0},
      {"incomplete", c, LONG(c.size() - 5), PES_NEED_MORE, 0, FALSE, 0},
      {"all stuffing", allStuffing, -1, PES_INVALID, 0, FALSE, 0},
      {"pts cut by the packet's end", ptsCut, -1, PES_INVALID, 0, FALSE, 0},
      {"foreign byte", foreign, -1, PES_INVALID, 0, FALSE, 0},
      {"broken dts marker", brokenDts, -1, DWORD(b.size() - 4), 16, TRUE, 9000},
      {"broken pts marker", brokenPts, -1, DWORD(b.size() - 4), 16, FALSE, 0},
  };
  for (const PesCase& k : cases) {
    PesHeaderInfo info;
    LONG n = k.available < 0 ? LONG(k.bytes.size()) : k.available;
    EXPECT_EQ(k.result, ParsePesHeader(k.bytes.data(), n, &info)) << k.name;
    if (k.result != PES_NEED_MORE && k.result != PES_INVALID) {
      EXPECT_EQ(k.header, info.cbHeader) << k.name;
      EXPECT_EQ(k.ptsPresent, info.bPtsPresent) << k.name;
      EXPECT_EQ(k.pts, info.pts) << k.name;
    }
  }
}

TEST(ParsePesHeader, IdsWithoutOptionalHeader) {
  for (int id = 0xBC; id <= 0xFF; ++id) {
    // The length of 8 covers 3 flag bytes and a 5-byte stamp, 14 bytes in all. The same bytes are
    // a header for most ids and plain payload for the rest.
    Bytes packet = Concat({{0x00, 0x00, 0x01, uint8_t(id), 0x00, 0x08, 0x81, 0x80, 0x05},
                           PtsField(5), ProgramEnd()});
    PesHeaderInfo info;
    ASSERT_EQ(14u, ParsePesHeader(packet.data(), LONG(packet.size()), &info));
    // For these ids the payload starts right behind the length field. 0xBD is not among them,
    // although its neighbours 0xBC and 0xBE are.
    const bool plain = id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 ||
                       id == 0xF2 || id == 0xF8 || id == 0xFF;
    EXPECT_EQ(plain ? 6u : 14u, info.cbHeader) << std::hex << id;
    EXPECT_EQ(plain ? FALSE : TRUE, info.bPtsPresent) << std::hex << id;
  }
}

TEST(ParseSystemHeader, Table) {
  const Bytes good = SystemHeader({0xE0, 0xC0, 0xBD});
  Bytes badMarker6 = good;
  // Clears one marker bit, as do the next two cases, leaving length and entries valid so that only
  // the marker check can refuse the header.
  badMarker6[6] &= 0x7F;
  Bytes badMarker8 = good;
  badMarker8[8] &= 0xFE;
  Bytes badMarker10 = good;
  badMarker10[10] &= 0xDF;
  Bytes leftover = good;
  // The length field and the data grow together, so the header is complete and fails only because
  // one byte cannot form a 3-byte entry.
  leftover[5] += 1;  // one byte more than whole entries
  leftover.push_back(0xE0);
  Bytes badId = SystemHeader({0xE0, 0xBA});
  // 0xB8 and 0xB9 stand for all audio and all video streams, so they are allowed although they lie
  // below 0xBC.
  const Bytes wildcards = SystemHeader({0xB8, 0xB9});
  // 6 + 5 = 11 bytes, one short of the fixed part, with all three markers set so that the length
  // alone is at fault.
  const Bytes shortLength = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x05, 0x80, 0, 1, 0, 0x20};
  struct Case {
    const char* name;
    Bytes bytes;
    LONG available;
    DWORD result;
  } cases[] = {
      {"good", good, -1, 21},
      {"no entries", SystemHeader({}), -1, 12},
      {"wildcards", wildcards, -1, 18},
      {"5 bytes", good, 5, SYSTEM_HEADER_NEED_MORE},
      {"incomplete", good, 20, SYSTEM_HEADER_NEED_MORE},
      {"length below 12", shortLength, -1, SYSTEM_HEADER_INVALID},
      {"marker 6", badMarker6, -1, SYSTEM_HEADER_INVALID},
      {"marker 8", badMarker8, -1, SYSTEM_HEADER_INVALID},
      {"marker 10", badMarker10, -1, SYSTEM_HEADER_INVALID},
      {"leftover byte", leftover, -1, SYSTEM_HEADER_INVALID},
      {"stream id below 0xBC", badId, -1, SYSTEM_HEADER_INVALID},
  };
  // A valid header returns 12 bytes plus 3 for each entry, so three entries give 21. Unlike a PES
  // packet, it needs nothing behind it.
  for (const Case& c : cases) {
    LONG n = c.available < 0 ? LONG(c.bytes.size()) : c.available;
    EXPECT_EQ(c.result, ParseSystemHeader(c.bytes.data(), n)) << c.name;
  }
}

}  // namespace
}  // namespace qor_test
