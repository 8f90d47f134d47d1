// How the host ends: exit statuses, and the one line on the standard error
// stream that says why a command failed.
#pragma once

#include <string>

#include "hresult.h"

constexpr int kExitOk = 0;       // the command did what was asked
constexpr int kExitFailure = 1;  // it could not (a file, the module, the stream), or found nothing to play
constexpr int kExitUsage = 2;    // the command line is wrong
// A run that would have ended by itself was interrupted: 128 + the signal,
// as a shell reports a program that a signal ended (130 SIGINT, 143 SIGTERM).
constexpr int kExitSignalBase = 128;

// Writes "qor-timeshift: <message>" and returns kExitFailure.
int ReportFailure(const std::string& message);
// An HRESULT as 0x followed by eight hexadecimal digits.
std::string HresultText(HRESULT hr);
// An HRESULT in words where the host knows it, with its name and code:
// "unexpected call (E_UNEXPECTED 0x8000FFFF)"; else only the code.
std::string HresultWords(HRESULT hr);
