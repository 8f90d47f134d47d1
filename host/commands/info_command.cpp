// info: what the module says about itself: its version information, read
// from the file, and what DllRegisterServer registers (the classes, and the
// filters with their names, merits, pins and the pins' media types). The
// registration is undone before the command ends.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/commands/commands.h"
#include "host/common/host_errors.h"
#include "host/common/install_paths.h"
#include "host/common/module_version.h"
#include "host/graph/filter_session.h"
#include "host/graph/host_graph.h"
#include "host/inspect/media_type_facts.h"
#include "platform/system/system_registry.h"
#include "setup_records.h"

namespace {

// A GUID written with braces and hyphens takes 38 characters and a terminator, which fits the 40
// here.
std::string Guid(const GUID& guid) {
  char text[40];
  return GuidToString(guid, text, sizeof(text));
}

std::string Version(DWORD ms, DWORD ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xFFFF);
}

// Only exact matches get a name; a merit between two named values yields an empty string and shows
// as its hexadecimal number alone. The leading space belongs to the result, so the caller's format
// puts none before it.
const char* MeritName(DWORD merit) {
  switch (merit) {
    case MERIT_PREFERRED: return " (MERIT_PREFERRED)";
    case MERIT_NORMAL: return " (MERIT_NORMAL)";
    case MERIT_UNLIKELY: return " (MERIT_UNLIKELY)";
    case MERIT_DO_NOT_USE: return " (MERIT_DO_NOT_USE)";
  }
  return "";
}

// Falls back to the path as given when it cannot be resolved, so callers always have something to
// print or compare.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

void PrintVersion(const std::string& path) {
  ModuleVersion version;
  std::string error;
  // A module without readable version information is no failure of the command: the reason is
  // printed and the registration is still listed after it.
  if (!ModuleVersion::Read(path, &version, &error)) {
    std::printf("version information: none (%s)\n", error.c_str());
    return;
  }
  const VERSION_FIXED_INFO& f = version.fixed;
  std::printf("file version %s, product version %s\n", Version(f.dwFileVersionMS, f.dwFileVersionLS).c_str(),
              Version(f.dwProductVersionMS, f.dwProductVersionLS).c_str());
  // The mask says which flag bits count, so the number printed holds only those: flags 0x23 under
  // a mask of 0x03 would print 0x03.
  std::printf("file flags 0x%02X%s, system 0x%08X, type %u%s, language 0x%04X, code page %u\n",
              f.dwFileFlags & f.dwFileFlagsMask, (f.dwFileFlags & kVersionFlagSpecialBuild) ? " (special build)" : "",
              f.dwFileOS, f.dwFileType, f.dwFileType == kVersionTypeDll ? " (DLL)" : "", version.wLanguage,
              version.wCodePage);
  for (const auto& entry : version.strings) std::printf("  %-17s %s\n", entry.first.c_str(), entry.second.c_str());
}

// Works in two passes, because the lists can hold entries of other modules. The first collects the
// class ids whose server path is this module's; the second prints just the filters whose class id
// is among them. It must run while the module is registered.
void PrintRegistration(const std::string& modulePath) {
  // The test below compares whole strings, so the path is resolved first: one that leads through a
  // symbolic link would otherwise differ from the registered real path.
  const std::string module = RealPath(modulePath);
  std::printf("registers:\n");
  std::vector<CLSID> classes;
  for (const QorInprocServer& server : QorListInprocServers()) {
    if (server.modulePath != module) continue;
    classes.push_back(server.clsid);
    std::printf("  class %s \"%s\", in-process server, threading model %s\n", Guid(server.clsid).c_str(),
                Narrow(server.name).c_str(), server.threadingModel.c_str());
  }
  for (const QorRegisteredFilter& filter : QorListRegisteredFilters(nullptr)) {
    if (std::find(classes.begin(), classes.end(), filter.clsid) == classes.end()) continue;
    std::printf("  filter \"%s\" %s, merit 0x%08X%s, category %s\n", Narrow(filter.name).c_str(),
                Guid(filter.clsid).c_str(), filter.merit, MeritName(filter.merit), Guid(filter.category).c_str());
    for (const QorRegisteredPin& pin : filter.pins) {
      // The three notes are independent and may be combined, as in "output, zero or more, many".
      std::printf("    pin \"%s\": %s%s%s%s\n", Narrow(pin.name).c_str(), pin.bOutput ? "output" : "input",
                  pin.bRendered ? ", rendered" : "", pin.bZero ? ", zero or more" : "", pin.bMany ? ", many" : "");
      for (const QorRegisteredPin::MediaType& type : pin.mediaTypes) {
        std::printf("      %s / %s\n", GuidName(type.majorType).c_str(), GuidName(type.subType).c_str());
      }
    }
  }
}

}  // namespace

// The version comes from the file and needs no registration, so it is printed first and still
// appears when RegisterServer fails. The listing has to stand between RegisterServer and
// UnregisterServer, since it reads what the first one put there.
int RunInfo(const HostOptions& options) {
  CFilterSession session;
  int status = session.Open(options);
  if (status != kExitOk) return status;
  const CTimeshiftModule& module = session.Module();
  std::printf("module %s\n", DisplayPath(RealPath(module.Path())).c_str());
  PrintVersion(module.Path());
  const HRESULT hr = module.RegisterServer();
  if (FAILED(hr)) return ReportFailure("DllRegisterServer failed: " + HresultWords(hr));
  PrintRegistration(module.Path());
  module.UnregisterServer();
  return kExitOk;
}
