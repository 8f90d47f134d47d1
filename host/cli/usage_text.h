// The texts of --help, of a usage error and of --version.
#pragma once

#include <string>

// The full help: synopsis, commands, options, what ends a run.
std::string HelpText();
// The synopsis alone, for a usage error.
std::string UsageText();
std::string VersionText();
