/*
 * Builds ordered lists of candidate paths, starting from the running program's own folder, and
 * returns the first that exists. When that folder is unknown, only the configured locations are
 * tried; when nothing matches, the finders return an empty string.
 */
#include "host/common/install_paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// stat follows symbolic links, so a link to a regular file counts and a folder does not.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path without "..", for messages.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

}  // namespace

std::string ProgramDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  std::string dir(path);
  const size_t slash = dir.rfind('/');
  // "/usr/bin/x" gives "/usr/bin"; for "/x" the slash itself is kept, giving "/" and not an empty
  // string.
  return slash == std::string::npos ? "" : dir.substr(0, slash == 0 ? 1 : slash);
}

std::vector<std::string> ModuleCandidates() {
  std::vector<std::string> candidates;
  const std::string here = ProgramDirectory();
  if (!here.empty()) {
    candidates.push_back(here + "/" + kModuleFileName);
    candidates.push_back(here + "/../lib/qor-timeshift/" + kModuleFileName);
  }
  candidates.push_back(std::string(QOR_INSTALL_MODULE_DIR) + "/" + kModuleFileName);
  return candidates;
}

std::string FindModule() {
  for (const std::string& candidate : ModuleCandidates()) {
    if (IsFile(candidate)) return Resolved(candidate);
  }
  return "";
}

std::string FindSampleDirectory() {
  std::vector<std::string> candidates;
  const std::string here = ProgramDirectory();
  if (!here.empty()) {
    candidates.push_back(here + "/sample");
    candidates.push_back(here + "/../share/qor-timeshift/sample");
  }
  candidates.push_back(QOR_INSTALL_SAMPLE_DIR);
  candidates.push_back(QOR_SOURCE_SAMPLE_DIR);
  for (const std::string& dir : candidates) {
    if (IsFile(dir + "/sample.vob")) return Resolved(dir);
  }
  return "";
}

std::string DisplayPath(const std::string& path) {
  char cwd[PATH_MAX];
  if (path.empty() || path[0] != '/' || getcwd(cwd, sizeof(cwd)) == nullptr) return path;
  std::string here(cwd);
  // The closing slash makes the prefix end at a folder name: from /work, "/work/a" becomes "a" but
  // "/workshop/a" stays whole.
  if (here != "/") here += "/";
  return path.compare(0, here.size(), here) == 0 && path.size() > here.size() ? path.substr(here.size()) : path;
}
