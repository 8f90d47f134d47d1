// Sleep, ticks, MulDiv and the display resolution.
#include "system_services.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr INT kDefaultDpi = 96;
std::atomic<INT> g_displayDpi{kDefaultDpi};

// A display context is only a token here: the resolution is process-wide.
HWND__* const kDesktopWindow = reinterpret_cast<HWND__*>(0x1);
HDC__* const kDesktopDc = reinterpret_cast<HDC__*>(0x2);

}  // namespace

extern "C" {

void Sleep(DWORD dwMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// Counts from the steady clock, so clock adjustments don't affect it. The cast keeps the low 32
// bits, which wrap after about 49.7 days; compare ticks by unsigned subtraction.
DWORD GetTickCount() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Multiplies in 64 bits, where two 32-bit factors can't overflow. Moving the sign to the product
// lets half the divisor be added away from zero: 5*1/2 gives (5+1)/2 = 3, and -5*1/2 gives -3. A
// zero divisor and an oversized result both return -1, which can also be a genuine result.
INT MulDiv(INT nNumber, INT nNumerator, INT nDenominator) {
  if (nDenominator == 0) return -1;
  int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
  int64_t divisor = nDenominator;
  if (divisor < 0) {
    divisor = -divisor;
    product = -product;
  }
  // Round half away from zero.
  int64_t half = divisor / 2;
  int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<INT>(result);
}

HWND GetDesktopWindow() { return kDesktopWindow; }

HDC GetDC(HWND) { return kDesktopDc; }

INT ReleaseDC(HWND, HDC hDC) { return hDC == kDesktopDc ? 1 : 0; }

INT GetDeviceCaps(HDC hdc, INT index) {
  if (hdc != kDesktopDc) return 0;
  if (index == LOGPIXELSX || index == LOGPIXELSY) return g_displayDpi.load();
  return 0;
}

// Zero or a negative value restores the default of 96.
void QorSetDisplayDpi(INT dpi) { g_displayDpi.store(dpi > 0 ? dpi : kDefaultDpi); }
}
