/*
 * Runs a shell command through popen and collects its standard output; a failed popen yields an
 * empty string.
 */
#include "tool_support.h"

#include <cstdio>

namespace host_test {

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
