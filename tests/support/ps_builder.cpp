/*
 * Assembles synthetic program streams from the inside out: elementary-stream headers and filler
 * become payloads, the packet builders wrap those with length fields, and DvdLikeStream strings
 * the packets into fixed-size packs. Headers with odd-width fields go through BitWriter, whose
 * field widths must add up to whole bytes because whatever follows is appended bytewise. Lengths
 * are computed from the bytes actually built, while codes inside an audio header that imply a
 * frame size are written as given and not checked against the size requested. Nothing is shared
 * between calls, so equal arguments give equal bytes.
 */
#include "tests/support/ps_builder.h"

#include <algorithm>
#include <stdexcept>

namespace qor_test {

namespace {

// Writes big-endian bit fields, as the stream syntax lays them out.
class BitWriter {
 public:
  // Emits the low `bits` bits of value, highest first; higher bits are dropped without an error.
  // On a fresh writer Put(5, 3) leaves the single byte 0xA0, and the next field continues at its
  // fourth bit.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      // m_bit is the number of bits used in the last byte, so 0 means that byte is full or none
      // exists yet. New bytes start as zero, hence only one bits need writing.
      if (m_bit == 0) m_bytes.push_back(0);
      if ((value >> i) & 1) m_bytes.back() |= uint8_t(0x80 >> m_bit);
      m_bit = (m_bit + 1) & 7;
    }
  }
  // Moves the bytes out but leaves m_bit alone, so a writer is good for one header and must not be
  // written to afterwards.
  Bytes Take() { return std::move(m_bytes); }

 private:
  Bytes m_bytes;
  int m_bit = 0;
};

void Put16(Bytes* out, size_t value) {
  // A larger value would lose its high bits and give a length field that disagrees with the
  // packet, so it throws instead. The system header's length passes through here too.
  if (value > 0xFFFF) throw std::length_error("PES packet too long");
  out->push_back(uint8_t(value >> 8));
  out->push_back(uint8_t(value));
}

}  // namespace

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) Append(&out, part);
  return out;
}

// part must not be *out itself, since vector::insert does not accept a range from the vector it is
// growing.
void Append(Bytes* out, const Bytes& part) { out->insert(out->end(), part.begin(), part.end()); }

Bytes PtsField(uint64_t pts, uint8_t prefix) {
  // The 33-bit stamp is split 3, 15 and 15 bits, each group closed by a marker bit of 1. With
  // prefix 2, 90000 (0x15F90) becomes 21 00 05 BF 21.
  return {uint8_t((prefix << 4) | (((pts >> 30) & 7) << 1) | 1), uint8_t(pts >> 22),
          uint8_t((((pts >> 15) & 0x7F) << 1) | 1), uint8_t(pts >> 7), uint8_t(((pts & 0x7F) << 1) | 1)};
}

Bytes PackHeader(uint64_t scr, uint8_t stuffing) {
  BitWriter w;
  w.Put(0x000001BA, 32);
  w.Put(1, 2);
  w.Put(uint32_t((scr >> 30) & 7), 3);
  w.Put(1, 1);
  w.Put(uint32_t((scr >> 15) & 0x7FFF), 15);
  w.Put(1, 1);
  w.Put(uint32_t(scr & 0x7FFF), 15);
  w.Put(1, 1);
  w.Put(0, 9);  // SCR extension
  w.Put(1, 1);
  w.Put(25200, 22);  // program_mux_rate: 10.08 Mbit/s
  w.Put(3, 2);
  w.Put(0x1F, 5);
  w.Put(stuffing & 7, 3);
  Bytes out = w.Take();
  // Masked exactly as in the 3-bit count above, so count and bytes agree: a stuffing of 9 writes 1
  // and adds one byte.
  out.insert(out.end(), stuffing & 7, 0xFF);
  return out;
}

Bytes Mpeg1PackHeader(uint64_t scr) {
  BitWriter w;
  w.Put(0x000001BA, 32);
  w.Put(2, 4);
  w.Put(uint32_t((scr >> 30) & 7), 3);
  w.Put(1, 1);
  w.Put(uint32_t((scr >> 15) & 0x7FFF), 15);
  w.Put(1, 1);
  w.Put(uint32_t(scr & 0x7FFF), 15);
  w.Put(1, 1);
  w.Put(1, 1);
  w.Put(3500, 22);
  w.Put(1, 1);
  return w.Take();
}

Bytes SystemHeader(const std::vector<uint8_t>& streamIds) {
  Bytes out = {0x00, 0x00, 0x01, 0xBB};
  // Counts what follows the length field: 6 fixed bytes plus 3 per stream. Two ids give 12, and 18
  // bytes for the whole header.
  Put16(&out, 6 + 3 * streamIds.size());
  // marker rate_bound[22] marker audio_bound[6] fixed CSPS
  // locks[2] marker video_bound[5] restriction reserved[7]
  Append(&out, {0x80, 0xC4, 0xE1, 0x04, 0xE1, 0x7F});
  for (uint8_t id : streamIds) Append(&out, {id, 0xE0, 0xE8});
  return out;
}

Bytes ProgramEnd() { return {0x00, 0x00, 0x01, 0xB9}; }

Bytes PesPacket(uint8_t streamId, const Bytes& payload, const PesOptions& options) {
  Bytes out = {0x00, 0x00, 0x01, streamId};
  // In MPEG-2 these stream ids have no flag bytes or optional header, so the options are ignored
  // for them.
  const bool plain = streamId == 0xBC || streamId == 0xBE || streamId == 0xBF || streamId == 0xF0 ||
                     streamId == 0xF1 || streamId == 0xF2 || streamId == 0xF8 || streamId == 0xFF;
  if (plain) {
    Put16(&out, payload.size());
    Append(&out, payload);
    return out;
  }
  Bytes header;
  if (options.pts) {
    header = PtsField(*options.pts);
    // Only possible with a PTS, as there is no marker to clear without one.
    if (options.breakPtsMarker) header[2] &= 0xFE;
  }
  // The stuffing goes behind the PTS and is counted in the header length, so a reader that honours
  // that length lands on the payload.
  header.insert(header.end(), options.extraHeaderBytes, 0xFF);
  // The 3 covers the two flag bytes and the header length byte. A 2020-byte payload with a PTS
  // gives 3 + 5 + 2020 = 2028.
  Put16(&out, 3 + header.size() + payload.size());
  out.push_back(0x81);  // '10' not scrambled, original
  out.push_back(options.pts ? 0x80 : 0x00);
  out.push_back(uint8_t(header.size()));
  Append(&out, header);
  Append(&out, payload);
  return out;
}

Bytes Mpeg1PesPacket(uint8_t streamId, const Bytes& payload, const Mpeg1PesOptions& options) {
  Bytes header(options.stuffing, 0xFF);
  if (options.stdBuffer) Append(&header, {0x60, 0xE6});  // '01' scale 1, size 230 (x 1024 bytes)
  if (options.pts && options.dts) {
    Append(&header, PtsField(*options.pts, 0x3));
    Append(&header, PtsField(*options.dts, 0x1));
  } else if (options.pts) {
    Append(&header, PtsField(*options.pts, 0x2));
  } else {
    // Without stamps this byte ends the header, so it is needed even when stuffing or the buffer
    // field came before it.
    header.push_back(0x0F);
  }
  Bytes out = {0x00, 0x00, 0x01, streamId};
  // Unlike the MPEG-2 packet there are no flag bytes to add: 2 stuffing bytes, the buffer field, a
  // PTS and 100 payload bytes give 2 + 2 + 5 + 100 = 109.
  Put16(&out, header.size() + payload.size());
  Append(&out, header);
  Append(&out, payload);
  return out;
}

Bytes PaddingPacket(size_t totalBytes) {
  // The start code and length field take 6 bytes; a smaller total would wrap the unsigned
  // subtraction below.
  if (totalBytes < 6) throw std::length_error("padding packet below 6 bytes");
  return PesPacket(0xBE, Bytes(totalBytes - 6, 0xFF));
}

Bytes SequenceHeader(const SequenceFields& f) {
  BitWriter w;
  w.Put(0x000001B3, 32);
  // Only the low 12 bits of each size fit here. A width of 5000 is written as 904 and needs
  // hSizeExt = 1 in the extension to supply the missing 4096.
  w.Put(f.width, 12);
  w.Put(f.height, 12);
  w.Put(f.aspect, 4);
  w.Put(f.frameRate, 4);
  w.Put(f.bitRateValue, 18);
  w.Put(f.marker ? 1 : 0, 1);
  w.Put(112, 10);  // vbv_buffer_size_value
  w.Put(0, 1);     // constrained_parameters_flag
  w.Put(f.intraMatrix ? 1 : 0, 1);
  // The matrix starts one bit before a byte boundary, and the flag after it restores alignment, so
  // the header is 12, 76 or 140 bytes. No entry is zero.
  for (int i = 0; f.intraMatrix && i < 64; ++i) w.Put(8 + i, 8);
  w.Put(f.nonIntraMatrix ? 1 : 0, 1);
  for (int i = 0; f.nonIntraMatrix && i < 64; ++i) w.Put(16 + i, 8);
  return w.Take();
}

Bytes SequenceExtension(const ExtensionFields& f) {
  BitWriter w;
  w.Put(0x000001B5, 32);
  w.Put(f.identifier, 4);
  w.Put(0, 1);  // escape
  w.Put(f.profile, 3);
  w.Put(f.level, 4);
  w.Put(0, 1);  // progressive_sequence
  w.Put(1, 2);  // chroma 4:2:0
  w.Put(f.hSizeExt, 2);
  w.Put(f.vSizeExt, 2);
  w.Put(f.bitRateExt, 12);
  w.Put(1, 1);  // marker
  w.Put(0, 8);  // vbv_buffer_size_extension
  w.Put(0, 1);  // low_delay
  w.Put(0, 2);
  w.Put(0, 5);
  return w.Take();
}

Bytes GopHeader() { return {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40}; }

Bytes PictureHeader() { return {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8}; }

Bytes VideoPayload(size_t size, const SequenceFields& seq, const ExtensionFields& ext) {
  // With no matrices these headers take 12 + 10 + 8 + 8 = 38 bytes. They are kept whole even when
  // size is smaller.
  Bytes out = Concat({SequenceHeader(seq), SequenceExtension(ext), GopHeader(), PictureHeader()});
  if (out.size() < size) Append(&out, Filler(size - out.size(), 0x23));
  return out;
}

Bytes VideoPictureData(size_t size) {
  Bytes out = PictureHeader();
  if (out.size() < size) Append(&out, Filler(size - out.size(), 0x35));
  // Cuts the picture header itself when size is below its 8 bytes, so the result has exactly the
  // requested size.
  out.resize(size);
  return out;
}

Bytes MpegAudioFrame(uint8_t h0, uint8_t h1, uint8_t h2, uint8_t h3, size_t size) {
  Bytes out = {h0, h1, h2, h3};
  if (size > 4) Append(&out, Filler(size - 4, 0x47));
  return out;
}

Bytes Ac3Frame(uint8_t fscod, uint8_t frmsizecod, bool swapped, size_t size) {
  size = std::max<size_t>(size, 8);
  // Swapping works on byte pairs, so an odd size would leave the last byte in place; 65 becomes
  // 66.
  size += size & 1;
  Bytes out = {0x0B, 0x77, 0x12, 0x34, uint8_t((fscod << 6) | (frmsizecod & 0x3F)), 0x40};
  Append(&out, Filler(size - out.size(), 0x59));
  if (swapped) {
    // Swaps the whole frame, sync word included, so it begins 77 0B 34 12.
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  }
  return out;
}

Bytes DtsFrame(const DtsFields& f) {
  BitWriter w;
  w.Put(0x7FFE8001, 32);
  w.Put(1, 1);     // FTYPE: normal frame
  w.Put(31, 5);    // SHORT
  w.Put(0, 1);     // CPF
  w.Put(15, 7);    // NBLKS: 16 blocks of 32 samples
  // The field holds the size minus one: 1024 is stored as 1023.
  w.Put(uint32_t(f.frameBytes - 1), 14);
  w.Put(f.amode, 6);
  w.Put(f.sfreq, 4);
  w.Put(f.rate, 5);
  w.Put(0, 5);     // MIX DYNF TIMEF AUXF HDCD
  w.Put(0, 3);     // EXT_AUDIO_ID
  w.Put(0, 1);     // EXT_AUDIO
  w.Put(0, 1);     // ASPF
  w.Put(f.lff, 2);
  w.Put(1, 1);     // HFLAG
  Bytes out = w.Take();
  // The fields above fill 11 bytes, so filler starts on a byte boundary; a smaller frameBytes
  // still gives all 11.
  if (f.frameBytes > out.size()) Append(&out, Filler(f.frameBytes - out.size(), 0x43));
  return out;
}

Bytes DvdAc3Header(uint8_t substream, uint8_t frames, uint16_t firstAccessUnit) {
  return {substream, frames, uint8_t(firstAccessUnit >> 8), uint8_t(firstAccessUnit)};
}

Bytes LpcmPayload(uint8_t substream, uint8_t q5, size_t sampleBytes) {
  Bytes out = {substream, 0x01, 0x00, 0x04, 0x00, q5, 0x80};
  Append(&out, Filler(sampleBytes, 0x6B));
  return out;
}

Bytes SubpicturePayload(uint8_t substream, size_t dataBytes) {
  Bytes out = {substream};
  Append(&out, Filler(dataBytes, 0x7D));
  return out;
}

Bytes Filler(size_t size, uint8_t seed) {
  // Bytes 0x80-0xFF: never 00 00 01, never 0B 77 or 77 0B.
  Bytes out(size);
  // 37 is odd, so the values run through all 128 possibilities before repeating. Seed 0x11 starts
  // 91 B6.
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(0x80 | ((seed + i * 37) & 0x7F));
  return out;
}

Bytes DvdLikeStream(size_t bytes) {
  constexpr size_t kPack = 2048;
  constexpr size_t kPackHeader = 14;
  // The last 14 is 6 bytes of start code and length, 3 of flags and header length, and 5 of PTS.
  // Without a PTS 9 remain.
  constexpr size_t kPesWithPts = kPack - kPackHeader - 14;    // payload bytes
  constexpr size_t kPesWithoutPts = kPack - kPackHeader - 9;  // payload bytes
  Bytes out;
  out.reserve(bytes + kPack);
  uint64_t pts = 90000;
  const Bytes videoWithHeader = VideoPayload(kPesWithPts);
  const Bytes videoData = VideoPictureData(kPesWithoutPts);
  // The frame size is even, so Ac3Frame does not round it up and the pack keeps its length.
  const Bytes ac3 = Concat({DvdAc3Header(0x80), Ac3Frame(0, 30, false, kPesWithPts - 4)});
  const Bytes lpcm = LpcmPayload(0xA0, 0x01, kPesWithPts - 7);
  const Bytes subpicture = SubpicturePayload(0x20, kPesWithPts - 1);
  // Whole packs only, and at least one even for 0 bytes. Asking for 5000 gives two packs and the
  // end code, 4100 bytes.
  for (size_t pack = 0; out.size() + kPack <= bytes || pack == 0; ++pack) {
    Append(&out, PackHeader(pack * 1200));
    switch (pack % 16) {
      case 0:
        if (pack == 0) {
          // DVD recorders put a system header in the first pack; here it
          // replaces some video bytes so the pack stays 2048 bytes long.
          const Bytes sys = SystemHeader({0xE0, 0xBD});
          Append(&out, sys);
          // The system header's 18 bytes come off the end, which is filler, so the video headers
          // at the front survive.
          Bytes first(videoWithHeader.begin(), videoWithHeader.end() - long(sys.size()));
          Append(&out, PesPacket(0xE0, first, pts));
        } else {
          Append(&out, PesPacket(0xE0, videoWithHeader, pts));
        }
        break;
      case 12: Append(&out, PesPacket(0xBD, ac3, pts)); break;
      case 13: Append(&out, PesPacket(0xBD, lpcm, pts)); break;
      case 14: Append(&out, PesPacket(0xBD, subpicture, pts)); break;
      default: Append(&out, PesPacket(0xE0, videoData)); break;
    }
    // The stamped packets of one 16-pack round share a PTS; the next round's is 4800 higher.
    if (pack % 16 == 15) pts += 3600 * 16 / 12;
  }
  Append(&out, ProgramEnd());
  return out;
}

}  // namespace qor_test
