// The names the parser gives its output pins, one per kind of stream.
// Several pins may share a name (two AC-3 streams are two "AC3" pins).
#pragma once

#include "platform.h"

constexpr wchar_t kPinNameVideo[] = L"Video";
constexpr wchar_t kPinNameAudio[] = L"Audio";
constexpr wchar_t kPinNameAc3[] = L"AC3";
constexpr wchar_t kPinNameDts[] = L"DTS";
constexpr wchar_t kPinNameLpcm[] = L"LPCM";
constexpr wchar_t kPinNameSubpicture[] = L"Subpicture";
