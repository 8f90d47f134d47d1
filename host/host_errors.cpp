/*
 * Lets a command report and return its failure in one statement, and prints HRESULTs at fixed
 * width.
 */
#include "host/host_errors.h"

#include <cstdio>

int ReportFailure(const std::string& message) {
  std::fprintf(stderr, "qor-timeshift: %s\n", message.c_str());
  return kExitFailure;
}

std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
  return text;
}
