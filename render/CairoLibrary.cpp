#include "render/CairoLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace {

// The soname of the version the program is built against: its interface only grows.
constexpr const char* LibraryName = "libcairo.so.2";

TCairo Open() {
    void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        throw std::runtime_error(std::string("cannot load ") + LibraryName + ": " +
                                 (reason ? reason : "unknown reason"));
    }
    TCairo cairo;
    // A function missing from the library found is a library too old for this program.
#define POLARCURVE_CAIRO_LOOKUP(name)                                                              \
    cairo.name = reinterpret_cast<decltype(cairo.name)>(dlsym(library, "cairo_" #name));           \
    if (!cairo.name) throw std::runtime_error(std::string(LibraryName) + " has no cairo_" #name);
    POLARCURVE_CAIRO_FUNCTIONS(POLARCURVE_CAIRO_LOOKUP)
#undef POLARCURVE_CAIRO_LOOKUP
    return cairo; // the library stays open for the life of the process
}

} // namespace

const TCairo& Cairo() {
    static const TCairo cairo = Open();
    return cairo;
}
