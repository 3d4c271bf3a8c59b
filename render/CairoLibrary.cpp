#include "render/CairoLibrary.h"

#include "platform/core/SharedLibrary.h"

// The soname of the version the program is built against: its interface only grows.
const TCairo& Cairo() {
    return OpenedLibrary<TCairo>("libcairo.so.2", [](TCairo& cairo) {
#define POLARCURVE_CAIRO_ENTRY(name) {"cairo_" #name, reinterpret_cast<void**>(&cairo.name)},
        return std::vector<TLibraryFunction>{POLARCURVE_CAIRO_FUNCTIONS(POLARCURVE_CAIRO_ENTRY)};
#undef POLARCURVE_CAIRO_ENTRY
    });
}
