#include "tool_support.h"

#include <cstdio>
#include <cstdlib>

namespace host_test {

bool ToolInstalled(const std::string& name) { return std::system((name + " -version >/dev/null 2>&1").c_str()) == 0; }

std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1024];
    while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

}  // namespace host_test
