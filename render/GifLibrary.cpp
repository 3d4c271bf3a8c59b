#include "render/GifLibrary.h"

// giflib 5's soname, whose interface this program is written for.
#define POLARCURVE_GIF_SONAME "libgif.so.7"
POLARCURVE_DLOPEN_NOTE("gif", "animated GIFs of the curve being traced, and reading them back",
                       "recommended", POLARCURVE_GIF_SONAME)

const TGif& Gif() {
    return OpenedLibrary<TGif>(POLARCURVE_GIF_SONAME);
}
