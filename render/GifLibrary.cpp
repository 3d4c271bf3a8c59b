#include "render/GifLibrary.h"

#include "platform/core/SharedLibrary.h"

#include <stdexcept>

namespace {

TGif Open() {
    TGif gif;
    std::string error;
#define POLARCURVE_GIF_ENTRY(name) {#name, reinterpret_cast<void**>(&gif.name)},
    // giflib 5's soname, whose interface this program is written for.
    if (!OpenLibrary("libgif.so.7", {POLARCURVE_GIF_FUNCTIONS(POLARCURVE_GIF_ENTRY)}, error))
        throw std::runtime_error(error);
#undef POLARCURVE_GIF_ENTRY
    return gif;
}

} // namespace

const TGif& Gif() {
    static const TGif gif = Open();
    return gif;
}
