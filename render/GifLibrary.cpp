#include "render/GifLibrary.h"

#include "platform/core/SharedLibrary.h"

// giflib 5's soname, whose interface this program is written for.
const TGif& Gif() {
    return OpenedLibrary<TGif>("libgif.so.7", [](TGif& gif) {
#define POLARCURVE_GIF_ENTRY(name) {#name, reinterpret_cast<void**>(&gif.name)},
        return std::vector<TLibraryFunction>{POLARCURVE_GIF_FUNCTIONS(POLARCURVE_GIF_ENTRY)};
#undef POLARCURVE_GIF_ENTRY
    });
}
