// Lays out VTS IFO images for tests: a VTSI sector with chosen video, audio
// and subpicture attributes, and a VTS_PGCIT with program chains carrying
// chosen stream controls and palettes. Every header field can be forced to
// a wrong value to build malformed files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One program chain: its stream controls and palette as the file holds them.
struct IfoChainLayout {
  uint16_t audioControls[8] = {};        // PGC 0x0C + 2k
  uint32_t subpictureControls[32] = {};  // PGC 0x1C + 4k
  uint32_t palette[16] = {};             // PGC 0xA4 + 4c: 0, Y, Cr, Cb

  // Audio control k: available flag and stream number.
  IfoChainLayout& Audio(int k, bool available, int number);
  // Subpicture control k: available flag and the 4:3, wide, letterbox and
  // pan&scan numbers.
  IfoChainLayout& Subpicture(int k, bool available, int n43, int wide, int letterbox, int panScan);
  // Subpicture control k available with the same number for every display.
  IfoChainLayout& Subpicture(int k, int number) { return Subpicture(k, true, number, number, number, number); }
  IfoChainLayout& Colour(int c, uint8_t y, uint8_t cr, uint8_t cb);
};

class CIfoImageWriter {
 public:
  // Bytes of a chain's information as laid out by the writer (the fixed
  // part of a real chain, palette included).
  static constexpr uint32_t kChainSize = 0xEC;

  CIfoImageWriter& Identifier(const std::string& id);
  CIfoImageWriter& VideoAttributes(uint8_t first);
  // Adds the next audio attribute record: coding mode, channels (1-8),
  // frequency code, language code (two characters, may be "\0\0").
  CIfoImageWriter& AddAudio(int mode, int channels, int frequencyCode, const std::string& language);
  CIfoImageWriter& AddSubpicture(const std::string& language);
  // Overrides the stream counts written into the VTSI.
  CIfoImageWriter& AudioCount(uint16_t count);
  CIfoImageWriter& SubpictureCount(uint16_t count);

  // Adds a chain and returns a reference for filling it in.
  IfoChainLayout& AddChain();
  IfoChainLayout& Chain(int i) { return m_chains.at(static_cast<size_t>(i)); }

  // Lays the table out at `sector` (at least 1) and points the VTSI there.
  CIfoImageWriter& PgcitSector(uint32_t sector);
  // Writes `sector` into the VTSI but leaves the layout as it is.
  CIfoImageWriter& PgcitSectorField(uint32_t sector);
  // Forces the table's chain count, last-byte field or a chain's offset.
  CIfoImageWriter& ChainCountField(uint16_t count);
  CIfoImageWriter& LastByteField(uint32_t value);
  CIfoImageWriter& ChainOffsetField(int i, uint32_t offset);
  // Grows the table with zero bytes after the chains.
  CIfoImageWriter& TablePadding(uint32_t bytes);

  // The table's natural length: header, entries, chains and padding.
  uint32_t TableLength() const;
  // Byte offset of the table in the image.
  uint32_t TableOffset() const { return m_pgcitSector * 2048; }
  std::vector<uint8_t> Build() const;

 private:
  std::string m_identifier = "DVDVIDEO-VTS";
  uint8_t m_videoAttributes = 0;
  std::vector<std::vector<uint8_t>> m_audio;
  std::vector<std::vector<uint8_t>> m_subpictures;
  std::optional<uint16_t> m_audioCount;
  std::optional<uint16_t> m_subpictureCount;
  std::vector<IfoChainLayout> m_chains;
  uint32_t m_pgcitSector = 1;
  std::optional<uint32_t> m_pgcitSectorField;
  std::optional<uint16_t> m_chainCount;
  std::optional<uint32_t> m_lastByte;
  std::vector<std::optional<uint32_t>> m_chainOffsets;
  uint32_t m_padding = 0;
};
