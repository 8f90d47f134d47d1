// The data path as a whole: the system's file source reading a finished
// recording from the page cache -> CTimeshiftFilter -> one counting sink per
// output pin, in MiB/s of the file, next to plain 64 KiB read() calls over
// the same file in the same iteration; and the peak resident memory of the
// graph's run, each in a child process of its own so that nothing of an
// earlier run counts. The graph should reach 0.4 of the plain reads' speed
// and stay under 16 MiB resident whatever the file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "bench/bench_graph.h"
#include "bench/bench_recordings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReadSize = 65536;
// The graph's speed as a share of the plain reads' that it should reach.
constexpr double kGoalRatio = 0.4;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double MiB(double bytes) { return bytes / (1 << 20); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Seconds to read the whole file with plain 64 KiB read() calls; negative
// when it cannot be read.
double PlainRead(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  std::vector<char> buffer(kReadSize);
  const Clock::time_point start = Clock::now();
  uint64_t total = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += uint64_t(n);
  const double seconds = Seconds(Clock::now() - start);
  close(fd);
  benchmark::DoNotOptimize(total);
  return seconds;
}

// What a child reports of one graph run.
struct GraphRun {
  HRESULT hr = E_FAIL;        // of building and running the graph
  double seconds = 0;         // from Run to the last sample
  LONGLONG samples = 0;       // delivered to the sinks
  LONGLONG bytes = 0;         // their payload
  LONGLONG alignedReads = 0;  // SyncReadAligned calls of the source
  long startKiB = 0;          // resident before the graph was made
};

// Plays the file to its end. The filter never ends the stream on a file that
// stopped growing, it polls for more: the end is when the source has read
// every buffer and the sinks' counts have stopped moving.
GraphRun PlayOnce(const std::string& path, uint64_t cbFile) {
  GraphRun run;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  run.startKiB = usage.ru_maxrss;
  CBenchGraph graph;
  run.hr = graph.Build(std::wstring(path.begin(), path.end()), false);
  if (FAILED(run.hr)) return run;
  const LONGLONG cReads = LONGLONG(cbFile / kReadSize);
  const Clock::time_point start = Clock::now();
  run.hr = graph.Run();
  if (FAILED(run.hr)) return run;
  const Clock::time_point giveUp = start + std::chrono::minutes(2);
  while (graph.Counters().cAlignedReads < cReads && Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Settled: no new sample over 20 polls 2 ms apart. The time taken is up to
  // the last sample's arrival, so the wait adds nothing to it.
  for (int still = 0; still < 20 && Clock::now() < giveUp;) {
    const LONGLONG before = graph.Samples();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    still = graph.Samples() == before ? still + 1 : 0;
  }
  run.alignedReads = graph.Counters().cAlignedReads;
  if (run.alignedReads < cReads) run.hr = E_ABORT;
  run.seconds = Seconds(graph.LastReceive() - start);
  run.samples = graph.Samples();
  run.bytes = graph.Bytes();
  graph.Stop();
  return run;
}

// What the system measured of a child.
struct ChildUsage {
  long peakKiB = 0;       // peak resident memory
  double cpuSeconds = 0;  // user and system time of all its threads
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// PlayOnce in a child process.
GraphRun PlayInChild(const std::string& path, uint64_t cbFile, ChildUsage* pUsage) {
  GraphRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const GraphRun result = PlayOnce(path, cbFile);
    const bool sent = write(fds[1], &result, sizeof result) == ssize_t(sizeof result);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return run;
  }
  GraphRun received;
  const bool got = read(fds[0], &received, sizeof received) == ssize_t(sizeof received);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got) return run;
  pUsage->peakKiB = usage.ru_maxrss;
  pUsage->cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return received;
}

// Per file size, the figures for the summary.
struct Figures {
  double graphMiBps = 0;  // the graph's speed, median
  double plainMiBps = 0;  // plain reads' speed, median
  double ratio = 0;       // median of graph / plain per iteration
  double peakMiB = 0;     // largest peak resident memory of a graph run
};
std::map<int, Figures> g_figures;

void BM_DataPath(benchmark::State& state) {
  const int mib = int(state.range(0));
  const std::string problem = qor_bench::CheckRecording(mib);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const std::string path = qor_bench::RecordingPath(mib);
  const uint64_t cbFile = qor_bench::RecordingBytes(mib);
  PlainRead(path);  // into the page cache
  std::vector<double> graphRates, plainRates, ratios, cpuPerWall;
  long peakKiB = 0, startKiB = 0;
  GraphRun last;
  for (auto _ : state) {
    const double plain = PlainRead(path);
    ChildUsage usage;
    last = PlayInChild(path, cbFile, &usage);
    if (plain <= 0 || FAILED(last.hr) || last.seconds <= 0) {
      state.SkipWithError("the graph did not play the file to its end");
      break;
    }
    state.SetIterationTime(last.seconds);
    graphRates.push_back(MiB(double(cbFile)) / last.seconds);
    plainRates.push_back(MiB(double(cbFile)) / plain);
    ratios.push_back(plain / last.seconds);
    cpuPerWall.push_back(usage.cpuSeconds / last.seconds);
    peakKiB = std::max(peakKiB, usage.peakKiB);
    startKiB = std::max(startKiB, last.startKiB);
  }
  if (ratios.empty()) return;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cbFile));
  Figures& f = g_figures[mib];
  f = {Median(graphRates), Median(plainRates), Median(ratios), double(peakKiB) / 1024};
  state.counters["graph_MiB/s"] = f.graphMiBps;
  state.counters["read_MiB/s"] = f.plainMiBps;
  state.counters["graph/read"] = f.ratio;
  state.counters["peak_RSS_MiB"] = f.peakMiB;
  // Busy threads per wall-clock second of the run (the child's whole life).
  state.counters["graph_CPUs"] = Median(cpuPerWall);
  state.counters["start_RSS_MiB"] = double(startKiB) / 1024;
  state.counters["samples"] = double(last.samples);
  state.counters["payload_MiB"] = MiB(double(last.bytes));
}
BENCHMARK(BM_DataPath)
    ->Arg(qor_bench::kDataPathSmallMiB)
    ->Arg(qor_bench::kDataPathMiB)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintSummary() {
  const auto small = g_figures.find(qor_bench::kDataPathSmallMiB);
  const auto large = g_figures.find(qor_bench::kDataPathMiB);
  if (large == g_figures.end()) return;
  const Figures& f = large->second;
  std::printf("\ndata path, %d MiB file (medians of 5 side-by-side runs):\n", qor_bench::kDataPathMiB);
  std::printf("  graph %.0f MiB/s, plain 64 KiB reads %.0f MiB/s, graph/read %.3f (goal >= %.2f: %s)\n",
              f.graphMiBps, f.plainMiBps, f.ratio, kGoalRatio, f.ratio >= kGoalRatio ? "met" : "MISSED");
  if (small == g_figures.end()) return;
  const double growth = f.peakMiB - small->second.peakMiB;
  const bool under = f.peakMiB < 16 && small->second.peakMiB < 16;
  std::printf("  peak resident: %.1f MiB for %d MiB, %.1f MiB for %d MiB, growth %+.1f MiB "
              "(goal < 16 MiB and not growing: %s)\n",
              small->second.peakMiB, qor_bench::kDataPathSmallMiB, f.peakMiB, qor_bench::kDataPathMiB, growth,
              under && growth < 1.0 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
