// Any text typed into an edit converts to a value or ends in one of the run time's faults.
#include "platform/core/RunTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)StoreDouble(EditTextToFloat(text));
        Extended strict = 0;
        if (TextToFloat(text, strict)) (void)StoreDouble(strict);
    } catch (const EMathError&) {
    }
    return 0;
}
