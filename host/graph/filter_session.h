// CFilterSession: the steps every command that works on a filter begins
// with: load the module, build the graph, give the filter its program chain
// and IFO file, and connect a recording to it. Each step that fails reports
// its one line and gives the exit status.
#pragma once

#include <memory>
#include <string>

#include "host/graph/host_graph.h"
#include "host/graph/timeshift_module.h"
#include "host/options/host_options.h"

class CFilterSession {
 public:
  CFilterSession() = default;
  ~CFilterSession();
  CFilterSession(const CFilterSession&) = delete;
  CFilterSession& operator=(const CFilterSession&) = delete;

  // Loads the module (--module, else the one shipped with the program) and
  // builds the graph with the filter. kExitOk or the status to exit with.
  int Open(const HostOptions& options);
  // --pgc, then --ifo if given (before the input connects, so that the
  // table forces its pins). An IFO file the filter cannot parse fails, and
  // so does a program chain the file does not have or cannot give.
  int LoadStreamInfo(const HostOptions& options);
  int LoadStreamInfo(const std::string& ifoPath, bool bChainGiven, int programChain);
  // Checks the file is a regular file that can be read and connects it to
  // the filter.
  int ConnectInput(const std::string& path);

  CHostGraph& Graph() { return *m_graph; }
  const CTimeshiftModule& Module() const { return m_module; }

 private:
  // After a load: kExitOk, or the failure for a chain that is not there.
  int CheckProgramChain(const std::string& ifoPath);

  CTimeshiftModule m_module;              // loaded first, unloaded last
  std::unique_ptr<CHostGraph> m_graph;    // made from the module
};
