// Where the program finds what ships with it: the module and the bundled
// sample. It looks next to itself first (the build tree and a plain copy),
// then in the install layout relative to itself (PREFIX/bin/qor-timeshift
// with PREFIX/lib/qor-timeshift and PREFIX/share/qor-timeshift), then in the
// install location it was configured for, and for the sample lastly in the
// source tree it was built from.
#pragma once

#include <string>
#include <vector>

// The module's file name.
constexpr char kModuleFileName[] = "QorMpegTimeshift.ax";

// The folder of the running program; empty when the system cannot tell.
std::string ProgramDirectory();

// The places searched for the module, in order.
std::vector<std::string> ModuleCandidates();
// The first candidate that exists, or empty.
std::string FindModule();

// The folder holding sample.vob and sample.ifo, or empty.
std::string FindSampleDirectory();

// A path for messages: relative to the current folder when it lies inside
// it ("build/release/host/QorMpegTimeshift.ax"), else as given.
std::string DisplayPath(const std::string& path);
