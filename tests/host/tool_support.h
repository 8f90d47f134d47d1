// The outside tools some host tests compare with (ffprobe, ffmpeg): run a
// command line and read what it printed. Tests that need a tool skip with
// a message when HaveTool (program_support.h) does not find it.
#pragma once

#include <string>

namespace host_test {

// Runs a command line through the shell; its standard output.
std::string ShellOutput(const std::string& command);

}  // namespace host_test
