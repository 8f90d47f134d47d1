/*
 * Copies a source recording into a target file on a background thread, releasing bytes as the
 * packs' clock values fall due. Load reads the whole source into memory and finds its packs;
 * Start, which needs a successful Load, creates the target and launches Write. That thread reads
 * the source and pack list without a lock, so neither may change while it runs. Progress, the
 * finish flag and the stop request pass between threads as atomics.
 */
#include "host/commands/demo_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "mpeg/pack_header.h"

namespace {

// A recorder writes what arrives in small steps.
constexpr int kStepMilliseconds = 20;
constexpr double kScrPerSecond = 90000.0;

}  // namespace

// Destroying a std::thread that is still joinable terminates the process, so the thread is joined
// first.
CDemoRecorder::~CDemoRecorder() { Stop(); }

std::vector<CDemoRecorder::Pack> CDemoRecorder::FindPacks(const std::vector<BYTE>& data) {
  std::vector<Pack> packs;
  // MPEG-2 pack header: 00 00 01 BA, then '01' SCR[32..30] '1' SCR[29..15]
  // '1' SCR[14..0] '1' over six bytes. A start-code look-alike inside a
  // payload rarely carries the markers and an SCR that fits.
  for (size_t i = 0; i + 10 <= data.size(); ++i) {
    uint64_t clock = 0;
    if (!mpeg::ReadPackClock(&data[i], data.size() - i, &clock)) continue;
    const LONGLONG scr = LONGLONG(clock);
    // The comparison is with the last accepted pack: equal clocks pass, while a step back or a
    // jump of over ten seconds is rejected. The bytes of a rejected header simply go out with the
    // pack before it.
    if (!packs.empty() && (scr < packs.back().scr || scr - packs.back().scr > 10 * 90000)) continue;
    packs.push_back({i, scr});
  }
  return packs;
}

bool CDemoRecorder::Load(const std::string& sourcePath, std::string* pError) {
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) {
    *pError = "cannot open " + sourcePath + ": " + std::strerror(errno);
    return false;
  }
  m_source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  m_packs = FindPacks(m_source);
  if (m_packs.empty()) {
    *pError = sourcePath + " has no MPEG-2 pack headers to pace the recording by";
    return false;
  }
  return true;
}

double CDemoRecorder::SourceSeconds() const {
  return m_packs.empty() ? 0 : static_cast<double>(m_packs.back().scr - m_packs.front().scr) / kScrPerSecond;
}

double CDemoRecorder::SecondsWritten() const {
  return m_packs.empty() ? 0 : static_cast<double>(m_scrWritten.load() - m_packs.front().scr) / kScrPerSecond;
}

bool CDemoRecorder::Start(const std::string& targetPath, double speed, std::string* pError) {
  m_targetPath = targetPath;
  m_speed = speed;
  // Creating the file here reports a failure to the caller and lets a reader open the path once
  // Start returns true.
  const int fd = open(targetPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *pError = "cannot create " + targetPath + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  m_scrWritten.store(m_packs.front().scr);
  m_thread = std::thread(&CDemoRecorder::Write, this);
  return true;
}

void CDemoRecorder::Stop() {
  // The flag is never cleared, so a Start after Stop would copy nothing.
  m_bStop.store(true);
  if (m_thread.joinable()) m_thread.join();
}

void CDemoRecorder::Write() {
  const int fd = open(m_targetPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    m_error = "cannot write " + m_targetPath + ": " + std::strerror(errno);
    m_bFinished.store(true);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const LONGLONG firstScr = m_packs.front().scr;
  size_t nextPack = 0;  // the first pack not yet written
  size_t written = 0;   // bytes of the source written
  while (!m_bStop.load() && written < m_source.size()) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // At speed 4, 0.02 s after the start makes 0.02 * 4 * 90000 = 7200 more clock units due.
    const LONGLONG dueScr = firstScr + static_cast<LONGLONG>(elapsed * m_speed * kScrPerSecond);
    // Every pack whose SCR is due goes out whole: up to the first pack that is not.
    while (nextPack < m_packs.size() && m_packs[nextPack].scr <= dueScr) ++nextPack;
    // Once the last pack is due, the end is the source's size, so trailing bytes are written too.
    const size_t end = nextPack < m_packs.size() ? m_packs[nextPack].offset : m_source.size();
    while (written < end) {
      // A write may take only part of the range; the loop continues from there.
      const ssize_t n = write(fd, m_source.data() + written, end - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_error = "cannot write " + m_targetPath + ": " + std::strerror(errno);
        close(fd);
        m_bFinished.store(true);
        return;
      }
      written += static_cast<size_t>(n);
    }
    m_cbWritten.store(static_cast<LONGLONG>(written));
    if (nextPack > 0) m_scrWritten.store(m_packs[nextPack - 1].scr);
    if (written < m_source.size()) std::this_thread::sleep_for(std::chrono::milliseconds(kStepMilliseconds));
  }
  close(fd);
  // Also set after an early stop, so it does not prove a complete copy.
  m_bFinished.store(true);
}
