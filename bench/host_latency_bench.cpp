// Time-shift latency through the whole program, buffers and all: a writer
// appends a recording at a steady bitrate while qor-timeshift plays it, and
// for every packet, the time from its last byte being written to its
// payload being in the program's output: on standard output (one pin's
// bare stream into a pipe this benchmark reads) and in the stream file
// (-o DIR; its size looked at every millisecond). The recordings are
// latency_bench's video at 2 and 8 Mb/s in 16 KiB pieces (its MPEG audio
// alone would first keep the program waiting 16 s for the probe's 256 KiB).
// The goal is latency_bench's: p95 at most 250 ms, and every packet out
// once the writer stops.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/live_recording.h"

namespace {

using qor_bench::LiveClock;
using qor_bench::LiveRecording;

constexpr double kSeconds = 8;
constexpr double kGoalP95Ms = 250;

struct Result {
  std::vector<double> latenciesMs;  // one per packet the writer's pieces wrote
  size_t cMissing = 0;              // of those, never out
  bool bRan = false;                // the program ran to its end with status 0
};

// Marks the packets whose payloads the first `total` output bytes hold.
class CArrivals {
 public:
  explicit CArrivals(const LiveRecording* pRecording)
      : m_pRecording(pRecording), m_arrived(pRecording->payloadEnds.size()) {}
  void Note(uint64_t total, LiveClock::time_point at) {
    std::lock_guard<std::mutex> hold(m_lock);
    while (m_cDone < m_arrived.size() && m_pRecording->payloadEnds[m_cDone] <= total) m_arrived[m_cDone++] = at;
  }
  // Packet k's arrival, false before it.
  bool Arrived(size_t k, LiveClock::time_point* pAt) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (k >= m_cDone) return false;
    *pAt = m_arrived[k];
    return true;
  }

 private:
  const LiveRecording* const m_pRecording;       // borrowed
  std::mutex m_lock;                             // guards the two below
  std::vector<LiveClock::time_point> m_arrived;  // per packet, the first m_cDone of them
  size_t m_cDone = 0;                            // packets out so far
};

// A run's recording and output folder, gone with the object on every way
// out of a run.
class CRunFiles {
 public:
  CRunFiles() {
    // Close-on-exec: the program must not inherit the writer's descriptor,
    // or it would never see the recording finished.
    m_fd = mkostemp(m_path, O_CLOEXEC);
    m_bDir = mkdtemp(m_outDir) != nullptr;
  }
  ~CRunFiles() {
    CloseRecording();
    if (m_fd != kNeverMade) unlink(m_path);
    if (!m_bDir) return;
    for (const char* name : {"/00-Video.m2v", "/00-Video.tsv"}) unlink((std::string(m_outDir) + name).c_str());
    rmdir(m_outDir);
  }
  CRunFiles(const CRunFiles&) = delete;
  CRunFiles& operator=(const CRunFiles&) = delete;

  bool Made() const { return m_fd >= 0 && m_bDir; }
  int RecordingFd() const { return m_fd; }
  const char* RecordingPath() const { return m_path; }
  const char* OutDir() const { return m_outDir; }
  // The writer is done: the program sees the recording finished.
  void CloseRecording() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = kClosed;
  }

 private:
  static constexpr int kNeverMade = -1;
  static constexpr int kClosed = -2;
  char m_path[40] = "/tmp/qor-host-latency-XXXXXX";
  char m_outDir[40] = "/tmp/qor-host-latency-out-XXXXXX";
  int m_fd = kNeverMade;  // the recording's, open while it is written
  bool m_bDir = false;    // m_outDir was made
};

Result Run(const qor_bench::LiveScenario& s, bool bStdout) {
  Result result;
  CRunFiles files;
  if (!files.Made()) return result;
  const int fd = files.RecordingFd();
  const char* path = files.RecordingPath();
  const char* outDir = files.OutDir();
  const std::string stream = std::string(outDir) + "/00-Video.m2v";
  const LiveRecording& rec = s.recording;
  // A second of the recording, and the probe's window, are there before the
  // program starts; the rest follows at the pace.
  const size_t cbInitial = std::min(rec.bytes.size(), std::max(size_t(s.bytesPerSecond), size_t(300000)));
  if (write(fd, rec.bytes.data(), cbInitial) != ssize_t(cbInitial)) return result;

  qor_bench::CChildProcess program;
  // A grace of a second once the writer is done: what is measured comes before.
  std::vector<std::string> argv = {qor_bench::HostProgram(), "demux", path, "--quiet", "--idle-exit", "1", "-o"};
  if (bStdout) {
    argv.insert(argv.end(), {"-", "--pin", "Video"});
  } else {
    argv.push_back(outDir);
  }
  if (!program.Start(argv, bStdout ? "" : "/dev/null")) return result;
  CArrivals arrivals(&rec);
  std::atomic<bool> bEnded{false};
  std::thread watcher([&] {
    if (bStdout) {
      uint64_t total = 0;
      char buffer[1 << 16];
      for (ssize_t n; (n = read(program.StdoutFd(), buffer, sizeof(buffer))) > 0;) {
        total += uint64_t(n);
        arrivals.Note(total, LiveClock::now());
      }
      return;
    }
    for (bool bLast = false; !bLast;) {
      bLast = bEnded.load();
      struct stat st;
      if (stat(stream.c_str(), &st) == 0) arrivals.Note(uint64_t(st.st_size), LiveClock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const qor_bench::WrittenPieces pieces = qor_bench::WriteAtPace(
      [fd](const uint8_t* p, size_t cb) { return write(fd, p, cb) == ssize_t(cb); }, rec.bytes, cbInitial,
      s.bytesPerSecond, s.cbPiece);
  // The writer is done: the run ends by itself once everything is out.
  files.CloseRecording();
  const qor_bench::CChildProcess::Usage usage = program.Wait();
  bEnded.store(true);
  watcher.join();
  result.bRan = usage.status == 0;
  if (!result.bRan) std::fprintf(stderr, "%s: %s\n", s.name, program.ErrorText().c_str());

  for (size_t k = 0; k < rec.packetEnds.size(); ++k) {
    if (rec.packetEnds[k] <= cbInitial) continue;
    LiveClock::time_point written, arrived;
    if (!qor_bench::WrittenAt(pieces, rec.packetEnds[k], &written)) continue;
    if (!arrivals.Arrived(k, &arrived)) {
      ++result.cMissing;
      continue;
    }
    result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(arrived - written).count());
  }
  return result;
}

}  // namespace

int main() {
  const qor_bench::LiveScenario scenarios[] = {
      qor_bench::VideoScenario(kSeconds, 5), qor_bench::VideoScenario(kSeconds, 20)
  };
  std::printf("time-shift latency through qor-timeshift: from a packet's last byte written to its payload in the output\n");
  std::printf("%-30s %-28s %8s %8s %8s %8s %8s\n", "recording, writer", "output", "packets", "p50 ms", "p95 ms", "max ms",
              "missing");
  bool bMet = true;
  for (const qor_bench::LiveScenario& s : scenarios) {
    for (bool bStdout : {true, false}) {
      const Result r = Run(s, bStdout);
      const double p95 = qor_bench::Percentile(r.latenciesMs, 0.95);
      std::printf("%-30s %-28s %8zu %8.1f %8.1f %8.1f %8zu\n", s.name,
                  bStdout ? "-o - --pin Video (a pipe)" : "-o DIR (the stream file)", r.latenciesMs.size(),
                  qor_bench::Percentile(r.latenciesMs, 0.5), p95,
                  r.latenciesMs.empty() ? 0.0 : *std::max_element(r.latenciesMs.begin(), r.latenciesMs.end()),
                  r.cMissing);
      bMet = bMet && r.bRan && !r.latenciesMs.empty() && p95 <= kGoalP95Ms && r.cMissing == 0;
    }
  }
  std::printf("goal (p95 <= %.0f ms everywhere, nothing missing): %s\n", kGoalP95Ms, bMet ? "met" : "NOT met");
  return 0;
}
