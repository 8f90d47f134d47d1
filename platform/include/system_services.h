// Run-time services of the operating system: sleeping, ticks, MulDiv, the
// display's resolution. Implemented by the platform's system library.
#pragma once

#include "wintypes.h"

extern "C" {

void Sleep(DWORD dwMilliseconds);
DWORD GetTickCount();

// (a * b) / c with a 64-bit product, rounded to the nearest integer
// (halves away from zero); -1 when c is 0 or the result does not fit.
INT MulDiv(INT nNumber, INT nNumerator, INT nDenominator);

// Display resolution, as a window system reports it.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
HWND GetDesktopWindow();
HDC GetDC(HWND hWnd);
INT ReleaseDC(HWND hWnd, HDC hDC);
INT GetDeviceCaps(HDC hdc, INT index);

// There is no display here: the resolution is 96 dots per inch unless a host
// or a test sets another one. 0 restores the default.
void QorSetDisplayDpi(INT dpi);
}

// Thread priorities; threads of this platform all run at the normal one.
#define THREAD_PRIORITY_NORMAL 0
