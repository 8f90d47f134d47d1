// A stand-in for libFuzzer's main: replays every file of the seed corpus
// folders given on the command line, then feeds mutations of them (and of
// random bytes) to the target until the time budget is spent. Deterministic
// for a given seed, so a failure can be replayed.
//
//   target [--seconds N] [--seed S] [--max-len L] [corpus-dir-or-file ...]
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void LoadFile(const std::string& path, std::vector<Bytes>* corpus) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  corpus->emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LoadPath(const std::string& path, std::vector<Bytes>* corpus) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    LoadFile(path, corpus);
    return;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    LoadPath(path + "/" + entry->d_name, corpus);
  }
  closedir(dir);
}

void Mutate(Bytes* data, std::mt19937_64& rng, size_t maxLen) {
  std::uniform_int_distribution<int> op(0, 6);
  int rounds = 1 + static_cast<int>(rng() % 8);
  for (int r = 0; r < rounds; ++r) {
    size_t n = data->size();
    switch (op(rng)) {
      case 0:  // flip a bit
        if (n) (*data)[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // set a byte to an interesting value
        if (n) {
          static const uint8_t kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xB3, 0xB5, 0xBA, 0xBB, 0xBD, 0xE0, 0xC0};
          (*data)[rng() % n] = kValues[rng() % sizeof(kValues)];
        }
        break;
      case 2:  // insert random bytes
        if (n < maxLen) {
          size_t at = n ? rng() % (n + 1) : 0;
          size_t count = 1 + rng() % 16;
          Bytes extra(count);
          for (auto& b : extra) b = static_cast<uint8_t>(rng());
          data->insert(data->begin() + static_cast<long>(at), extra.begin(), extra.end());
        }
        break;
      case 3:  // erase a range
        if (n) {
          size_t at = rng() % n;
          size_t count = 1 + rng() % std::min<size_t>(n - at, 64);
          data->erase(data->begin() + static_cast<long>(at), data->begin() + static_cast<long>(at + count));
        }
        break;
      case 4:  // truncate
        if (n) data->resize(rng() % n);
        break;
      case 5:  // insert a start code prefix
        if (n < maxLen) {
          size_t at = n ? rng() % (n + 1) : 0;
          const uint8_t prefix[] = {0x00, 0x00, 0x01, static_cast<uint8_t>(rng())};
          data->insert(data->begin() + static_cast<long>(at), prefix, prefix + 4);
        }
        break;
      case 6:  // overwrite a 16/32-bit field with an extreme value
        if (n >= 4) {
          size_t at = rng() % (n - 3);
          uint32_t v = (rng() & 1) ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
          std::memcpy(data->data() + at, &v, (rng() & 1) ? 2 : 4);
        }
        break;
    }
  }
  if (data->size() > maxLen) data->resize(maxLen);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  uint64_t seed = 12345;
  size_t maxLen = 1 << 20;
  std::vector<Bytes> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--max-len" && i + 1 < argc) {
      maxLen = std::strtoull(argv[++i], nullptr, 10);
    } else {
      LoadPath(arg, &corpus);
    }
  }

  for (const Bytes& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
  LLVMFuzzerTestOneInput(nullptr, 0);

  std::mt19937_64 rng(seed);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    Bytes input;
    if (!corpus.empty() && (rng() % 8) != 0) {
      input = corpus[rng() % corpus.size()];
    } else {
      input.resize(rng() % 4096);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    Mutate(&input, rng, maxLen);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::printf("fuzz: %llu runs, %zu seeds, seed %llu\n", static_cast<unsigned long long>(runs), corpus.size(),
              static_cast<unsigned long long>(seed));
  return 0;
}
