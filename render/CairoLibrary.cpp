#include "render/CairoLibrary.h"

#include "platform/core/SharedLibrary.h"

#include <stdexcept>

namespace {

TCairo Open() {
    TCairo cairo;
    std::string error;
#define POLARCURVE_CAIRO_ENTRY(name) {"cairo_" #name, reinterpret_cast<void**>(&cairo.name)},
    // The soname of the version the program is built against: its interface only grows.
    if (!OpenLibrary("libcairo.so.2", {POLARCURVE_CAIRO_FUNCTIONS(POLARCURVE_CAIRO_ENTRY)}, error))
        throw std::runtime_error(error);
#undef POLARCURVE_CAIRO_ENTRY
    return cairo;
}

} // namespace

const TCairo& Cairo() {
    static const TCairo cairo = Open();
    return cairo;
}
