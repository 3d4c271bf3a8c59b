// The few Windows API pieces the plane calls: the device-context handle of a bitmap's canvas,
// SetDIBColorTable and the last-error state. Stands in for the
// Windows API headers and SysUtils' RaiseLastOSError; every other API is left out.
#pragma once

#include "platform/core/Graphics.h"

#include <cstdint>

using UINT = unsigned int;
using DWORD = uint32_t;

// The device context of a bitmap's canvas (TCanvas::Handle); nothing else makes one.
using HDC = TCanvas*;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

DWORD GetLastError();
void SetLastError(DWORD code);

// Loads `count` entries starting at `first` into the colour table of the 8-bit bitmap
// whose canvas `hdc` belongs to. Returns how many entries were set, or 0 on failure (no
// handle, a bitmap without a colour table, a first entry past the table), with the reason
// left in GetLastError.
UINT SetDIBColorTable(HDC hdc, UINT first, UINT count, const RGBQUAD* colors);

// Throws EOSError with the last error's code and text.
[[noreturn]] void RaiseLastOSError();
