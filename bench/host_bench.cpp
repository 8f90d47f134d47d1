// The whole program against what users would run instead, on one DVD-style
// recording (MPEG-2 video at 7 Mb/s, AC-3 and MPEG audio; ffmpeg makes it
// when it is missing): the three streams to files against `ffmpeg -c copy`
// writing the same three files, nothing written (--discard) against
// `ffmpeg -f null`, and `cat` of the file to /dev/null, which is how fast
// the file can be read at all. The page cache is warmed first, the runs
// alternate, five rounds, and the medians are compared; each tool's peak
// resident memory too, and the program's on a recording a quarter the
// size (it must not grow with the file). Without ffmpeg it says so and
// measures nothing.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_recordings.h"
#include "bench/child_process.h"

namespace {

using qor_bench::CChildProcess;

constexpr int kRounds = 5;
constexpr int kLongSeconds = 600;   // about 573 MB
constexpr int kShortSeconds = 150;  // a quarter of it
// Goals, on a quiet machine.
constexpr double kFilesGoal = 1.5;     // x ffmpeg's speed, to files
constexpr double kNothingGoal = 5;     // x ffmpeg's speed, nothing written
constexpr double kCatGoal = 0.4;       // x cat's speed, nothing written
constexpr double kPeakGoalMiB = 16;
constexpr double kFlatMiB = 1;         // what "flat in the file's size" allows

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

const char* Met(bool b) { return b ? "met" : "NOT met"; }

// The recording, `seconds` long: a test picture and two tones, multiplexed
// as a DVD recorder does. Written beside its name and renamed when done.
bool MakeRecording(const std::string& path, int seconds) {
  const std::string part = path + ".part";
  std::printf("%s: making it with ffmpeg (%d s)\n", path.c_str(), seconds);
  std::fflush(stdout);
  std::string error;
  const CChildProcess::Usage made = qor_bench::RunMeasured(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi",
       "-i", "sine=frequency=440:sample_rate=48000", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000", "-t",
       std::to_string(seconds), "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg2video", "-b:v", "7M",
       "-maxrate", "8M", "-bufsize", "1835k", "-g", "12", "-ac", "2", "-c:a:0", "ac3", "-b:a:0", "448k", "-c:a:1", "mp2",
       "-b:a:1", "224k", "-f", "dvd", part},
      "/dev/null", &error);
  if (made.status != 0 || rename(part.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot make it: %s\n", path.c_str(), error.c_str());
    unlink(part.c_str());
    return false;
  }
  return true;
}

std::string RecordingPath(int seconds) {
  return qor_bench::DataDir() + "/dvd_7mbps_" + std::to_string(seconds) + "s.mpg";
}

// What ffmpeg says it is.
std::string FfmpegVersion() {
  CChildProcess child;
  if (!child.Start({"ffmpeg", "-version"}, "")) return "ffmpeg";
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(child.StdoutFd(), buffer, sizeof(buffer))) > 0;) text.append(buffer, size_t(n));
  child.Wait();
  const size_t version = text.find("version ");
  if (version == std::string::npos) return "ffmpeg";
  return "ffmpeg " + text.substr(version + 8, text.find(' ', version + 8) - version - 8);
}

// The file in `dir` whose name ends with `suffix`, or empty.
std::string FindBySuffix(const std::string& dir, const std::string& suffix) {
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        found = dir + "/" + name;
      }
    }
    closedir(d);
  }
  return found;
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb || FileSize(a) != FileSize(b)) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (fa && fb) {
    fa.read(ba.data(), std::streamsize(ba.size()));
    fb.read(bb.data(), std::streamsize(bb.size()));
    if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
  }
  return true;
}

// One command measured in every round.
struct Contender {
  const char* name;
  std::vector<std::string> argv;
  std::vector<double> seconds;  // per round
  double peakMiB = 0;           // the highest of the rounds
};

bool Measure(Contender* c) {
  std::string error;
  const CChildProcess::Usage usage = qor_bench::RunMeasured(c->argv, "/dev/null", &error);
  if (usage.status != 0) {
    std::fprintf(stderr, "%s: %s\n", c->name, error.c_str());
    return false;
  }
  c->seconds.push_back(usage.seconds);
  c->peakMiB = std::max(c->peakMiB, usage.peakMiB);
  return true;
}

}  // namespace

int main() {
  if (!qor_bench::OnPath("ffmpeg")) {
    std::printf("host_bench: ffmpeg is not installed (apt-get install ffmpeg): the comparison with ffmpeg and cat is skipped\n");
    return 0;
  }
  const std::string dir = qor_bench::DataDir();
  mkdir(dir.c_str(), 0755);
  const std::string longPath = RecordingPath(kLongSeconds), shortPath = RecordingPath(kShortSeconds);
  for (const auto& r : {std::make_pair(longPath, kLongSeconds), std::make_pair(shortPath, kShortSeconds)}) {
    if (FileSize(r.first) <= 0 && !MakeRecording(r.first, r.second)) return 1;
  }
  const std::string out = dir + "/host-bench-out";
  const std::string ours = out + "/qor-timeshift", theirs = out + "/ffmpeg";
  mkdir(out.c_str(), 0755);
  mkdir(theirs.c_str(), 0755);
  const std::string program = qor_bench::HostProgram();
  auto oursToFiles = [&](const std::string& input, const std::string& folder) {
    // Finished files: the run ends at the end of the data, with no grace
    // for a recording just made.
    return std::vector<std::string>{program, "demux", input, "-o", folder, "--pin", "Video", "--pin", "AC3",
                                    "--pin", "Audio", "--quiet", "--idle-exit", "0"};
  };
  auto oursToNothing = [&](const std::string& input) {
    return std::vector<std::string>{program, "demux", input, "--discard", "--quiet", "--idle-exit", "0"};
  };
  Contender files{"qor-timeshift to files", oursToFiles(longPath, ours), {}};
  Contender ffmpegFiles{"ffmpeg to files",
                        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", longPath, "-map", "0:v", "-c", "copy",
                         theirs + "/video.m2v", "-map", "0:a:0", "-c", "copy", theirs + "/audio.ac3", "-map", "0:a:1",
                         "-c", "copy", theirs + "/audio.mpa"},
                        {}};
  Contender nothing{"qor-timeshift --discard", oursToNothing(longPath), {}};
  Contender ffmpegNothing{
      "ffmpeg -f null",
      {"ffmpeg", "-nostdin", "-v", "error", "-i", longPath, "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "null", "-"},
      {}};
  Contender cat{"cat", {"cat", longPath}, {}};
  Contender* const all[] = {&files, &ffmpegFiles, &nothing, &ffmpegNothing, &cat};
  Contender shortFiles{"qor-timeshift to files, short", oursToFiles(shortPath, out + "/short"), {}};
  Contender shortNothing{"qor-timeshift --discard, short", oursToNothing(shortPath), {}};

  double load[3] = {0, 0, 0};
  const bool bLoad = getloadavg(load, 3) == 3;
  // The page cache holds both recordings before anything is measured.
  for (const std::string& path : {longPath, shortPath}) {
    Contender warm{"cat", {"cat", path}, {}};
    if (!Measure(&warm)) return 1;
  }
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < std::size(all); ++i) {
      if (!Measure(all[round % 2 ? std::size(all) - 1 - i : i])) return 1;
    }
    if (!Measure(round % 2 ? &shortNothing : &shortFiles) || !Measure(round % 2 ? &shortFiles : &shortNothing)) return 1;
  }
  const char* const kStreams[][2] = {{"-Video.m2v", "video.m2v"}, {"-AC3.ac3", "audio.ac3"}, {"-Audio.mpa", "audio.mpa"}};
  bool bSame = true;
  for (const auto& s : kStreams) bSame = bSame && SameBytes(FindBySuffix(ours, s[0]), theirs + "/" + s[1]);
  const std::string removeOutputs = "rm -rf '" + out + "'";
  if (std::system(removeOutputs.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", out.c_str());

  const double mb = double(FileSize(longPath)) / 1e6;
  std::printf("\nqor-timeshift against %s -c copy and cat, %.0f MB DVD-style recording (%d s: MPEG-2 video 7 Mb/s, "
              "AC-3, MPEG audio),\npage cache warm, medians of %d alternating runs, %u cores",
              FfmpegVersion().c_str(), mb, kLongSeconds, kRounds, std::thread::hardware_concurrency());
  if (bLoad) std::printf(", load average %.1f at the start", load[0]);
  std::printf(":\n");
  const double tFiles = Median(files.seconds), tFfmpegFiles = Median(ffmpegFiles.seconds);
  const double tNothing = Median(nothing.seconds), tFfmpegNothing = Median(ffmpegNothing.seconds);
  const double tCat = Median(cat.seconds);
  std::printf("  to files (video, AC-3, MPEG audio; ours with their .tsv): qor-timeshift %.3f s, ffmpeg %.3f s: "
              "%.2fx ffmpeg's speed (goal >= %.1fx: %s); same bytes as ffmpeg's: %s\n",
              tFiles, tFfmpegFiles, tFfmpegFiles / tFiles, kFilesGoal, Met(tFfmpegFiles / tFiles >= kFilesGoal),
              bSame ? "yes" : "NO");
  std::printf("  nothing written (--discard, -f null): qor-timeshift %.3f s, ffmpeg %.3f s: %.2fx ffmpeg's speed "
              "(goal >= %.0fx: %s)\n",
              tNothing, tFfmpegNothing, tFfmpegNothing / tNothing, kNothingGoal, Met(tFfmpegNothing / tNothing >= kNothingGoal));
  std::printf("  cat to /dev/null: %.3f s: qor-timeshift --discard is %.2fx its speed (goal >= %.1fx: %s)\n", tCat,
              tCat / tNothing, kCatGoal, Met(tCat / tNothing >= kCatGoal));
  const double peakLong = std::max(files.peakMiB, nothing.peakMiB);
  const double growth = std::max(files.peakMiB - shortFiles.peakMiB, nothing.peakMiB - shortNothing.peakMiB);
  std::printf("  peak memory: qor-timeshift %.1f MiB to files, %.1f MiB nothing written (%d s recording: %.1f, %.1f MiB; "
              "growth %+.1f MiB), ffmpeg %.1f MiB, %.1f MiB, cat %.1f MiB (goal <= %.0f MiB and flat: %s)\n",
              files.peakMiB, nothing.peakMiB, kShortSeconds, shortFiles.peakMiB, shortNothing.peakMiB, growth,
              ffmpegFiles.peakMiB, ffmpegNothing.peakMiB, cat.peakMiB, kPeakGoalMiB,
              Met(peakLong <= kPeakGoalMiB && growth <= kFlatMiB));
  return bSame ? 0 : 1;
}
