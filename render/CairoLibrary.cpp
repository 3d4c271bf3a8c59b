/*
 * Hands out cairo's function table and declares the library's soname in a note.
 */
#include "render/CairoLibrary.h"

POLARCURVE_DLOPEN_NOTE("cairo", "SVG and PDF copies of the plane", "recommended",
                       POLARCURVE_CAIRO_SONAME)

const TCairo& Cairo() {
    return OpenedLibrary<TCairo>(CairoSoname);
}
