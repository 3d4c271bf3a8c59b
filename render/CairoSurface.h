// What every file drawn with cairo shares: failures that name the library, a surface that
// writes into memory and is checked when finished, FreeType faces cairo draws from, and the
// fixed dates that make the same drawing give the same PDF bytes.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A library that fails names itself: a broken or foreign libcairo must not pass for ours.
[[noreturn]] void CairoFailed(const std::string& what);

// A status's text; a broken library may have none.
std::string StatusText(cairo_status_t status);

// cairo draws from a face of its own, opened on the file FontRaster reads: FontRaster's face
// keeps size objects that cairo's sizing would disturb.
struct CairoFace {
    FT_Face Face = nullptr;
    cairo_font_face_t* Cairo = nullptr;
};

// The face in the file at `path`, or null when it cannot be opened. Kept to the end of the
// process, like FontRaster's faces: cairo's font caches may hold a face past the surface that
// used it, and nothing may free the FreeType face under them.
const CairoFace* CairoFaceOf(const std::string& path, int index);

// A stream callback that appends to the std::vector<uint8_t> its closure points to.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length);

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
};
using SurfacePointer = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Takes a surface just made; throws, naming the library, for one that failed.
SurfacePointer MadeSurface(cairo_surface_t* surface);

// Finishes the surface, so that every byte has reached `bytes`, and checks that it all went
// and begins as a file of `format` begins.
void FinishSurface(cairo_surface_t* surface, const std::vector<uint8_t>& bytes,
                   std::string_view start, const char* format);

// A PDF keeps its dates; a fixed one makes the same figure give the same bytes. cairo (1.16, 1.18)
// writes a date given to it without the "D:" a PDF date begins with: the same date to the
// minute, with the prefix, takes exactly as many bytes, so it replaces cairo's without moving
// any offset the cross-reference table holds.
inline constexpr const char* FixedDate = "2000-01-01T00:00:00Z";
inline constexpr std::string_view FixedDateAsWritten = "(20000101000000Z)";
inline constexpr std::string_view FixedDateAsPdf = "(D:200001010000Z)";
static_assert(FixedDateAsWritten.size() == FixedDateAsPdf.size());

// Puts the prefix into the dates cairo wrote (see FixedDate).
void PrefixDates(std::vector<uint8_t>& bytes);

inline std::string_view ViewOf(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
