#include "host/graph/filter_session.h"

#include "host/common/host_errors.h"
#include "host/common/install_paths.h"
#include "host/common/stderr_capture.h"
#include "host/graph/recording_file.h"

// The graph goes before the module it came from.
CFilterSession::~CFilterSession() { m_graph.reset(); }

int CFilterSession::Open(const HostOptions& options) {
  std::string path = options.modulePath;
  // A bare file name means the one here, not one on the loader's search path.
  if (!path.empty() && path.find('/') == std::string::npos) path = "./" + path;
  if (path.empty()) path = FindModule();
  if (path.empty()) {
    std::string where;
    for (const std::string& candidate : ModuleCandidates()) where += (where.empty() ? "" : ", ") + candidate;
    return ReportFailure(std::string("cannot find the module ") + kModuleFileName + " (looked for " + where +
                         "); name it with --module PATH");
  }
  std::string error;
  if (!m_module.Load(path, &error)) return ReportFailure(error);
  m_graph.reset(new CHostGraph(m_module));
  const HRESULT hr = m_graph->Create();
  if (FAILED(hr)) {
    return ReportFailure("cannot create the filter from " + path + ": " + HresultWords(hr));
  }
  return kExitOk;
}

int CFilterSession::LoadStreamInfo(const HostOptions& options) {
  return LoadStreamInfo(options.ifoPath, options.programChainGiven, options.programChain);
}

int CFilterSession::LoadStreamInfo(const std::string& ifoPath, bool bChainGiven, int programChain) {
  ITimeshiftControl* pControl = m_graph->Control();
  if (bChainGiven) pControl->SetProgramChain(programChain);
  if (ifoPath.empty()) return kExitOk;
  std::string error;
  if (!CheckRegularFile(ifoPath, &error)) return ReportFailure(error);
  // The filter answers S_OK whatever happens and says only on the error
  // stream that it could not parse the file.
  CStderrCapture capture;
  pControl->LoadStreamInfo(ifoPath.c_str());
  if (!capture.Finish().empty()) return kExitFailure;
  return CheckProgramChain(ifoPath);
}

int CFilterSession::CheckProgramChain(const std::string& ifoPath) {
  // The control interface describes the first chain for an index that names
  // none, and a chain it cannot read as one that lists nothing; the filter's
  // information interface tells which happened.
  ITimeshiftInfo* pInfo = m_graph->Info();
  TIMESHIFT_STREAM_INFO_STATUS status{};
  if (pInfo == nullptr || FAILED(pInfo->GetStreamInfoStatus(&status)) || status.hrLoad != S_OK) return kExitOk;
  const std::string chain = std::to_string(status.lRequested + 1);
  if (!status.bRequestedFound) {
    if (status.cChains <= 0) return ReportFailure(ifoPath + " has no program chain");
    return ReportFailure(ifoPath + " has " + std::to_string(status.cChains) + " program chain" +
                         (status.cChains == 1 ? "" : "s") + "; there is no chain " + chain);
  }
  if (status.lDescribedState == TIMESHIFT_CHAIN_POINTER_PAST_END) {
    return ReportFailure("program chain " + chain + " of " + ifoPath +
                         " points past the end of its program-chain table");
  }
  if (status.lDescribedState == TIMESHIFT_CHAIN_CUT_OFF) {
    return ReportFailure("program chain " + chain + " of " + ifoPath + " runs past the end of its program-chain table");
  }
  return kExitOk;
}

int CFilterSession::ConnectInput(const std::string& path) {
  std::string error;
  if (!CheckRegularFile(path, &error)) return ReportFailure(error);
  const HRESULT hr = m_graph->ConnectInput(path);
  if (hr == VFW_E_TYPE_NOT_ACCEPTED || hr == VFW_E_NO_ACCEPTABLE_TYPES) {
    return ReportFailure(path +
                         " is not an MPEG-2 program stream the filter takes: no time stamp, or no MPEG video or MPEG "
                         "audio stream, in its first 256 KiB (AC-3, LPCM and subpictures alone are not taken)");
  }
  if (FAILED(hr)) return ReportFailure("cannot connect " + path + " to the filter: " + HresultWords(hr));
  return kExitOk;
}
