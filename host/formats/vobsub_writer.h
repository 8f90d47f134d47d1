// CVobSubWriter: writes one subpicture stream as VobSub, which players and
// ffmpeg open: NAME.sub, a program stream of 2048-byte packs that carry
// each subpicture unit in private-stream-1 packets of sub-stream 0x20 (the
// first with the unit's time stamp), and NAME.idx, the index: frame size,
// the 16-colour palette, the language, and one line per unit with its time
// and the offset of its first pack in the .sub.
//
// The subpicture pin delivers a unit in one or more samples, the first
// with a time; a unit is complete once it holds the size its first two
// bytes state. Samples before the first timed one (a seek landing inside a
// unit) and units cut short by the next one are left out, and counted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct VobSubSettings {
  int width = 720;                          // the video's frame size
  int height = 576;
  std::array<uint32_t, 16> paletteRgb{};    // 0xRRGGBB
  std::string language;                     // two-letter code; empty when not known
};

class CVobSubWriter {
 public:
  // Bytes of one .sub pack.
  static constexpr size_t kPackBytes = 2048;

  CVobSubWriter() = default;
  ~CVobSubWriter();
  CVobSubWriter(const CVobSubWriter&) = delete;
  CVobSubWriter& operator=(const CVobSubWriter&) = delete;

  // Creates basePath.sub and basePath.idx; false with a one-line reason.
  bool Open(const std::string& basePath, const VobSubSettings& settings, std::string* pError);
  // One sample of the subpicture pin: the unit's bytes without the
  // sub-stream byte; rt in 100-ns units. False once a write failed.
  bool Write(const uint8_t* p, size_t cb, bool bHasTime, int64_t rt);
  // Writes the index and closes both files; false with a reason.
  bool Close(std::string* pError);

  const std::string& SubPath() const { return m_subPath; }
  const std::string& IdxPath() const { return m_idxPath; }
  int64_t Units() const { return static_cast<int64_t>(m_entries.size()); }
  int64_t Dropped() const { return m_cDropped; }
  const std::string& Error() const { return m_error; }

  // The packs that carry one unit, its time stamp pts (90 kHz) on the
  // first: appended to *pOut, a whole number of kPackBytes.
  static void AppendUnitPacks(const uint8_t* p, size_t cb, uint64_t pts, std::vector<uint8_t>* pOut);
  // The index text for these units (time in 100-ns units, .sub offset).
  struct Entry {
    int64_t rt;
    uint64_t filepos;
  };
  static std::string IndexText(const VobSubSettings& settings, const std::vector<Entry>& entries);
  // A palette entry of the IFO (Y, Cr, Cb, studio range) as RGB.
  static uint32_t YCrCbToRgb(uint8_t y, uint8_t cr, uint8_t cb);
  // The palette used without an IFO.
  static std::array<uint32_t, 16> DefaultPalette();

 private:
  // Writes the unit gathered so far when it is complete.
  bool FinishUnit();
  bool WriteBytes(const std::vector<uint8_t>& bytes);

  VobSubSettings m_settings;       // what the index states
  std::string m_subPath;
  std::string m_idxPath;
  int m_fdSub = -1;                // owned
  uint64_t m_subBytes = 0;         // written to the .sub so far
  std::vector<uint8_t> m_unit;     // the unit being gathered
  bool m_bInUnit = false;          // a timed sample began m_unit
  int64_t m_rtUnit = 0;            // its time
  std::vector<Entry> m_entries;    // every unit written
  int64_t m_cDropped = 0;          // samples or units left out
  std::string m_error;             // the first failure
  bool m_bClosed = false;
};
