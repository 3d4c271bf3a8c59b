/*
 * Records why a colour-table call failed in a per-thread code, which RaiseLastOSError later turns
 * into an exception.
 */
#include "platform/core/Windows.h"

#include "platform/core/RunTime.h"

#include <string>

static thread_local DWORD lastError = ERROR_SUCCESS;

DWORD GetLastError() {
    return lastError;
}
void SetLastError(DWORD code) {
    lastError = code;
}

// Nothing here resets the last error on success, so the code means something only straight after a
// failure.
UINT SetDIBColorTable(HDC hdc, UINT first, UINT count, const RGBQUAD* colors) {
    if (hdc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    TBitmap* bitmap = hdc->Bitmap();
    // This check does not see count, which goes to SetColorTable as given.
    if (!bitmap->TakesColorTable(first, colors)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return bitmap->SetColorTable(first, count, colors);
}

static std::string SystemErrorText(DWORD code) {
    switch (code) {
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect";
    default:
        return "Unknown error";
    }
}

void RaiseLastOSError() {
    DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) throw EOSError(0, "A call to an OS function failed");
    // Code 87 gives "System Error.  Code: 87." and, on the next line, "The parameter is
    // incorrect".
    throw EOSError(static_cast<int>(code),
                   "System Error.  Code: " + std::to_string(code) + ".\n" + SystemErrorText(code));
}
