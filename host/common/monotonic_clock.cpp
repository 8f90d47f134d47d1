/*
 * Reads steady_clock, so only differences between two results mean anything.
 */
#include "host/common/monotonic_clock.h"

#include <chrono>

LONGLONG MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
