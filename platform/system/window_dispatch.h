// Message delivery inside the window model.
#pragma once

#include "window_ui.h"

// Sends a message to a window: a dialog's procedure first, then the
// window class's own handling. `ansi` says whether text in wParam/lParam is
// 8-bit (the A functions) or wide. 0 for a window that does not exist.
LRESULT DeliverMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool ansi);
