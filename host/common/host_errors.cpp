/*
 * Turns failures into text and an exit status. HresultWords looks a code up in a fixed table and
 * falls back on HresultText for the bare number; ReportFailure prints a finished message and
 * returns the failure status, so a command can report and return in one statement.
 */
#include "host/common/host_errors.h"

#include <cstdio>

int ReportFailure(const std::string& message) {
  std::fprintf(stderr, "qor-timeshift: %s\n", message.c_str());
  return kExitFailure;
}

std::string HresultText(HRESULT hr) {
  char text[16];
  // The cast prints the bit pattern of a signed code, so E_FAIL comes out as 0x80004005. That is
  // ten characters and a terminator, within the 16.
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
  return text;
}

namespace {

struct HresultEntry {
  HRESULT hr;         // the code
  const char* name;   // its SDK name
  const char* words;  // what it means to a user
};

const HresultEntry kHresults[] = {
    {E_UNEXPECTED, "E_UNEXPECTED", "the filter was in no state for this"},
    {E_NOTIMPL, "E_NOTIMPL", "not supported by the filter"},
    {E_NOINTERFACE, "E_NOINTERFACE", "the object does not offer that interface"},
    {E_POINTER, "E_POINTER", "a pointer was missing"},
    {E_ABORT, "E_ABORT", "aborted"},
    {E_FAIL, "E_FAIL", "it failed"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "access denied"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "an argument was out of range"},
    {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED", "the pin is not connected"},
    {VFW_E_ALREADY_CONNECTED, "VFW_E_ALREADY_CONNECTED", "the pin is already connected"},
    {VFW_E_NO_ACCEPTABLE_TYPES, "VFW_E_NO_ACCEPTABLE_TYPES", "the pins agree on no media type"},
    {VFW_E_TYPE_NOT_ACCEPTED, "VFW_E_TYPE_NOT_ACCEPTED", "the media type was refused"},
    {VFW_E_NOT_COMMITTED, "VFW_E_NOT_COMMITTED", "the allocator is not committed"},
    {VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE", "the graph was in the wrong state"},
    {VFW_E_NOT_STOPPED, "VFW_E_NOT_STOPPED", "the graph is not stopped"},
    {VFW_E_TIMEOUT, "VFW_E_TIMEOUT", "it timed out"},
};

}  // namespace

std::string HresultWords(HRESULT hr) {
  // E_ABORT gives "aborted (E_ABORT 0x80004004)", while a code that is not in the table, say
  // 0x80001234, gives "error 0x80001234".
  for (const HresultEntry& entry : kHresults) {
    if (entry.hr == hr) return std::string(entry.words) + " (" + entry.name + " " + HresultText(hr) + ")";
  }
  return "error " + HresultText(hr);
}
