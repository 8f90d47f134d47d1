#include "host/formats/vobsub_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/common/fd_write.h"
#include "host/formats/program_stream_fields.h"

namespace {

constexpr uint8_t kSubstream = 0x20;  // the one stream of the .sub, index 0
constexpr size_t kPackHeader = 14;

}  // namespace

void CVobSubWriter::AppendUnitPacks(const uint8_t* p, size_t cb, uint64_t pts, std::vector<uint8_t>* pOut) {
  size_t at = 0;
  bool bFirst = true;
  do {
    AppendPackHeader(static_cast<int64_t>(pts), kDvdMuxRate, pOut);
    // start code and length (6), flags (3), the PTS (5) on the first, the
    // sub-stream byte (1); what the pack has room for after that.
    const size_t cbHeaderData = bFirst ? 5 : 0;
    const size_t room = kPackBytes - kPackHeader - 6 - 3 - cbHeaderData - 1;
    const size_t n = std::min(room, cb - at);
    size_t left = room - n;
    // A pack's last bytes: a padding packet where six or more remain,
    // else stuffing bytes in the PES header.
    const size_t stuffing = left < 6 ? left : 0;
    if (stuffing != 0) left = 0;
    pOut->insert(pOut->end(), {0x00, 0x00, 0x01, 0xBD});
    AppendBigEndian16(3 + cbHeaderData + stuffing + 1 + n, pOut);
    // '10' scrambling(00) priority(0) data_alignment(1) copyright original | PTS_DTS '10' ...
    pOut->push_back(bFirst ? 0x85 : 0x81);
    pOut->push_back(bFirst ? 0x80 : 0x00);
    pOut->push_back(static_cast<uint8_t>(cbHeaderData + stuffing));
    if (bFirst) AppendPts(static_cast<int64_t>(pts), pOut);
    pOut->insert(pOut->end(), stuffing, 0xFF);
    pOut->push_back(kSubstream);
    pOut->insert(pOut->end(), p + at, p + at + n);
    if (left != 0) {
      pOut->insert(pOut->end(), {0x00, 0x00, 0x01, 0xBE});
      AppendBigEndian16(left - 6, pOut);
      pOut->insert(pOut->end(), left - 6, 0xFF);
    }
    at += n;
    bFirst = false;
  } while (at < cb);
}

uint32_t CVobSubWriter::YCrCbToRgb(uint8_t y, uint8_t cr, uint8_t cb) {
  // A DVD's palette is studio-range BT.601 (Y 16-235, Cr and Cb 16-240
  // around 128), as authoring tools write it: the 8-bit integer form of the
  // BT.601 matrix, so that the codes of pure red, white and black come back
  // as ff0000, ffffff and 000000.
  const int c = int(y) - 16;
  const int d = int(cb) - 128;
  const int e = int(cr) - 128;
  auto clamp = [](int v) { return static_cast<uint32_t>(std::min(255, std::max(0, v >> 8))); };
  const int r = 298 * c + 409 * e + 128;
  const int g = 298 * c - 100 * d - 208 * e + 128;
  const int b = 298 * c + 516 * d + 128;
  return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

std::array<uint32_t, 16> CVobSubWriter::DefaultPalette() {
  // Background black, text white, outlines greys, then colours a DVD's
  // menus commonly use.
  return {0x000000, 0xffffff, 0x808080, 0x404040, 0xc0c0c0, 0xff0000, 0x00ff00, 0x0000ff,
          0xffff00, 0xff00ff, 0x00ffff, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080};
}

std::string CVobSubWriter::IndexText(const VobSubSettings& s, const std::vector<Entry>& entries) {
  char line[160];
  std::string text = "# VobSub index file, v7 (do not modify this line!)\n#\n# Written by qor-timeshift\n\n";
  std::snprintf(line, sizeof(line), "size: %dx%d\n", s.width, s.height);
  text += line;
  text += "org: 0, 0\nscale: 100%, 100%\nalpha: 100%\nsmooth: OFF\nfadein/out: 50, 50\nalign: OFF at LEFT TOP\n"
          "time offset: 0\nforced subs: OFF\n";
  text += "palette: ";
  for (size_t i = 0; i < s.paletteRgb.size(); ++i) {
    std::snprintf(line, sizeof(line), "%s%06x", i == 0 ? "" : ", ", s.paletteRgb[i] & 0xFFFFFF);
    text += line;
  }
  text += "\ncustom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000\n\n";
  text += "# Language index in use\nlangidx: 0\n\n";
  text += "id: " + (s.language.size() == 2 ? s.language : std::string("--")) + ", index: 0\n";
  for (const Entry& e : entries) {
    const int64_t ms = e.rt / 10000;
    std::snprintf(line, sizeof(line), "timestamp: %02" PRId64 ":%02" PRId64 ":%02" PRId64 ":%03" PRId64
                  ", filepos: %09" PRIx64 "\n",
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, e.filepos);
    text += line;
  }
  return text;
}

CVobSubWriter::~CVobSubWriter() {
  std::string ignored;
  Close(&ignored);
}

bool CVobSubWriter::Open(const std::string& basePath, const VobSubSettings& settings, std::string* pError) {
  m_settings = settings;
  m_subPath = basePath + ".sub";
  m_idxPath = basePath + ".idx";
  m_fdSub = open(m_subPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m_fdSub < 0) {
    *pError = "cannot create " + m_subPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool CVobSubWriter::WriteBytes(const std::vector<uint8_t>& bytes) {
  const int err = WriteAllToFd(m_fdSub, bytes.data(), bytes.size());
  if (err != 0) {
    if (m_error.empty()) m_error = "cannot write " + m_subPath + ": " + std::strerror(err);
    return false;
  }
  m_subBytes += bytes.size();
  return true;
}

bool CVobSubWriter::FinishUnit() {
  // SPDSZ, the unit's size, leads it; its control sequences follow the data.
  if (m_unit.size() < 4) return true;
  const size_t size = (size_t(m_unit[0]) << 8) | m_unit[1];
  if (size < 4 || m_unit.size() < size) return true;
  const int64_t rt = std::max<int64_t>(0, m_rtUnit);
  std::vector<uint8_t> packs;
  AppendUnitPacks(m_unit.data(), size, static_cast<uint64_t>(rt * 9 / 1000), &packs);
  m_entries.push_back(Entry{rt, m_subBytes});
  m_unit.clear();
  m_bInUnit = false;
  return WriteBytes(packs);
}

bool CVobSubWriter::Write(const uint8_t* p, size_t cb, bool bHasTime, int64_t rt) {
  if (!m_error.empty() || m_fdSub < 0) return false;
  if (bHasTime) {
    // A unit still short of its size is cut: the next one has begun.
    if (m_bInUnit) ++m_cDropped;
    m_unit.clear();
    m_bInUnit = true;
    m_rtUnit = rt;
  } else if (!m_bInUnit) {
    ++m_cDropped;  // the rest of a unit whose start was not read
    return true;
  }
  m_unit.insert(m_unit.end(), p, p + cb);
  return FinishUnit();
}

bool CVobSubWriter::Close(std::string* pError) {
  if (m_bClosed || m_fdSub < 0) return m_error.empty();
  m_bClosed = true;
  if (m_bInUnit) ++m_cDropped;
  if (close(m_fdSub) != 0 && m_error.empty()) m_error = "cannot write " + m_subPath + ": " + std::strerror(errno);
  m_fdSub = -1;
  const std::string text = IndexText(m_settings, m_entries);
  FILE* idx = std::fopen(m_idxPath.c_str(), "we");
  if (idx == nullptr) {
    if (m_error.empty()) m_error = "cannot create " + m_idxPath + ": " + std::strerror(errno);
  } else {
    const bool bWritten = std::fwrite(text.data(), 1, text.size(), idx) == text.size();
    if ((std::fclose(idx) != 0 || !bWritten) && m_error.empty()) {
      m_error = "cannot write " + m_idxPath + ": " + std::strerror(errno);
    }
  }
  *pError = m_error;
  return m_error.empty();
}
