#include "render/CairoLibrary.h"

#include "platform/core/SharedLibrary.h"

const TCairo& Cairo() {
    return OpenedLibrary<TCairo>(CairoSoname, [](TCairo& cairo) {
#define POLARCURVE_CAIRO_ENTRY(name) {"cairo_" #name, reinterpret_cast<void**>(&cairo.name)},
        return std::vector<TLibraryFunction>{POLARCURVE_CAIRO_FUNCTIONS(POLARCURVE_CAIRO_ENTRY)};
#undef POLARCURVE_CAIRO_ENTRY
    });
}
