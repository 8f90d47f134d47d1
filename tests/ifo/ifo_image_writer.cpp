/*
 * Collects the settings of a test IFO and turns them into bytes in one step. The setters only
 * store values; Build sizes the image, fills the VTSI in the first sector, then writes the table
 * with its search entries and chains. A forced field replaces only the number written, while the
 * layout keeps following the real sector, chains and padding. That gap is how a file comes to
 * contradict itself.
 */
#include "ifo_image_writer.h"

#include <cstring>

namespace {

// Writes the low 16 bits, high byte first. The buffer must already reach past at + 1, as indexing
// does not grow it.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v >> 16);
  Put16(out, at + 2, v & 0xFFFF);
}

// A language shorter than two characters is filled up with zero bytes.
uint8_t Char(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

}  // namespace

// Availability is the top bit and the number the low three bits of the high byte: number 1,
// available, gives 0x8100. k must be 0 to 7.
IfoChainLayout& IfoChainLayout::Audio(int k, bool available, int number) {
  audioControls[k] = static_cast<uint16_t>(((available ? 0x80 : 0) | (number & 0x07)) << 8);
  return *this;
}

// Packs one byte per display mode, 4:3 on top with the available bit. Number 1 for every mode
// gives 0x81010101.
IfoChainLayout& IfoChainLayout::Subpicture(int k, bool available, int n43, int wide, int letterbox, int panScan) {
  subpictureControls[k] = (static_cast<uint32_t>((available ? 0x80 : 0) | (n43 & 0x1F)) << 24) |
                          (static_cast<uint32_t>(wide & 0x1F) << 16) |
                          (static_cast<uint32_t>(letterbox & 0x1F) << 8) | static_cast<uint32_t>(panScan & 0x1F);
  return *this;
}

IfoChainLayout& IfoChainLayout::Colour(int c, uint8_t y, uint8_t cr, uint8_t cb) {
  palette[c] = (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(cr) << 8) | cb;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::Identifier(const std::string& id) {
  m_identifier = id;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::VideoAttributes(uint8_t first) {
  m_videoAttributes = first;
  return *this;
}

// Mode 4, 2 channels, frequency code 1 and "de" give 80 11 64 65 in hex, then four zeros.
CIfoImageWriter& CIfoImageWriter::AddAudio(int mode, int channels, int frequencyCode, const std::string& language) {
  // Byte 0: coding mode in bits 7-5; byte 1: frequency bits 5-4, channels-1
  // bits 2-0; bytes 2-3: language.
  m_audio.push_back({static_cast<uint8_t>(mode << 5),
                     static_cast<uint8_t>(((frequencyCode & 3) << 4) | ((channels - 1) & 7)), Char(language, 0),
                     Char(language, 1), 0, 0, 0, 0});
  return *this;
}

CIfoImageWriter& CIfoImageWriter::AddSubpicture(const std::string& language) {
  // Byte 0: coding mode 0 with a language type of 1; bytes 2-3: language.
  m_subpictures.push_back({0x01, 0, Char(language, 0), Char(language, 1), 0, 0});
  return *this;
}

CIfoImageWriter& CIfoImageWriter::AudioCount(uint16_t count) {
  m_audioCount = count;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::SubpictureCount(uint16_t count) {
  m_subpictureCount = count;
  return *this;
}

// Both vectors grow together so that Build can index them alike. The returned reference is good
// only until the next AddChain, which may move the chains.
IfoChainLayout& CIfoImageWriter::AddChain() {
  m_chains.emplace_back();
  m_chainOffsets.emplace_back();
  return m_chains.back();
}

CIfoImageWriter& CIfoImageWriter::PgcitSector(uint32_t sector) {
  // Sector 0 holds the VTSI, so the table cannot be laid out there.
  m_pgcitSector = sector < 1 ? 1 : sector;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::PgcitSectorField(uint32_t sector) {
  m_pgcitSectorField = sector;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::ChainCountField(uint16_t count) {
  m_chainCount = count;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::LastByteField(uint32_t value) {
  m_lastByte = value;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::ChainOffsetField(int i, uint32_t offset) {
  // at() throws for a chain not yet added, so AddChain comes first.
  m_chainOffsets.at(static_cast<size_t>(i)) = offset;
  return *this;
}

CIfoImageWriter& CIfoImageWriter::TablePadding(uint32_t bytes) {
  m_padding = bytes;
  return *this;
}

uint32_t CIfoImageWriter::TableLength() const {
  const uint32_t chains = static_cast<uint32_t>(m_chains.size());
  // One chain without padding takes 8 + 8 + 236 = 252 bytes, two take 496.
  return 8 + 8 * chains + kChainSize * chains + m_padding;
}

std::vector<uint8_t> CIfoImageWriter::Build() const {
  const size_t tableAt = TableOffset();
  const uint32_t length = TableLength();
  // Starts zeroed, so padding and fields not written below read as 0.
  std::vector<uint8_t> out(tableAt + length, 0);

  // VTSI.
  std::memcpy(out.data(), m_identifier.data(), m_identifier.size() < 2048 ? m_identifier.size() : 2048);
  Put32(out, 0xCC, m_pgcitSectorField.value_or(m_pgcitSector));
  out[0x200] = m_videoAttributes;
  Put16(out, 0x202, m_audioCount.value_or(static_cast<uint16_t>(m_audio.size())));
  // At most eight records are copied, ending at 0x244, even if the count above says more.
  for (size_t k = 0; k < m_audio.size() && k < 8; ++k) std::memcpy(&out[0x204 + 8 * k], m_audio[k].data(), 8);
  Put16(out, 0x254, m_subpictureCount.value_or(static_cast<uint16_t>(m_subpictures.size())));
  for (size_t k = 0; k < m_subpictures.size() && k < 32; ++k) {
    std::memcpy(&out[0x256 + 6 * k], m_subpictures[k].data(), 6);
  }

  // VTS_PGCIT: header, search entries, chains.
  const uint32_t chains = static_cast<uint32_t>(m_chains.size());
  Put16(out, tableAt, m_chainCount.value_or(static_cast<uint16_t>(chains)));
  // The field holds the last byte's offset, not the length: 251 for a table of 252 bytes.
  Put32(out, tableAt + 4, m_lastByte.value_or(length - 1));
  for (uint32_t i = 0; i < chains; ++i) {
    // Relative to the table, not the image: with two chains, 24 and 260.
    const uint32_t chainAt = 8 + 8 * chains + kChainSize * i;
    Put32(out, tableAt + 8 + 8 * i, i == 0 ? 0x81000000u : 0);  // category: first is the entry chain
    Put32(out, tableAt + 12 + 8 * i, m_chainOffsets[i].value_or(chainAt));
    const IfoChainLayout& chain = m_chains[i];
    const size_t at = tableAt + chainAt;
    for (int k = 0; k < 8; ++k) Put16(out, at + 0x0C + 2 * k, chain.audioControls[k]);
    for (int k = 0; k < 32; ++k) Put32(out, at + 0x1C + 4 * k, chain.subpictureControls[k]);
    for (int c = 0; c < 16; ++c) Put32(out, at + 0xA4 + 4 * c, chain.palette[c]);
  }
  return out;
}
