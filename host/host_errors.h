// How the host ends: exit statuses, and the one line on the standard error
// stream that says why a command failed.
#pragma once

#include <string>

#include "hresult.h"

constexpr int kExitOk = 0;       // the command did what was asked
constexpr int kExitFailure = 1;  // it could not (a file, the module, the stream)
constexpr int kExitUsage = 2;    // the command line is wrong

// Writes "qor-timeshift: <message>" and returns kExitFailure.
int ReportFailure(const std::string& message);
// An HRESULT as 0x followed by eight hexadecimal digits.
std::string HresultText(HRESULT hr);
