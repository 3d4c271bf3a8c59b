/*
 * Guards the steps around a cairo drawing that is written into memory. A new surface goes through
 * MadeSurface, which checks it and takes ownership; AppendBytes collects what cairo streams out;
 * FinishSurface ends the stream and checks the result, and only then are the bytes complete enough
 * for PrefixDates to patch. Fonts come from a cache that lasts as long as the process. Failures of
 * a surface are thrown through CairoFailed, while a font that cannot be opened is just a null
 * pointer.
 */
#include "render/CairoSurface.h"

#include "render/CairoLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

[[noreturn]] void CairoFailed(const std::string& what) {
    // For example "cairo failed: no surface (libcairo.so.2)".
    throw std::runtime_error(std::string("cairo failed: ") + what + " (" + CairoSoname + ")");
}

std::string StatusText(cairo_status_t status) {
    const char* text = Cairo().status_to_string(status);
    return text ? text : "status " + std::to_string(static_cast<int>(status));
}

const CairoFace* CairoFaceOf(const std::string& path, int index) {
    // Never deleted, so no destructor frees the faces at exit. A map's nodes stay put when others
    // are added, so pointers already returned remain valid.
    static auto* faces = new std::map<std::pair<std::string, int>, CairoFace>;
    auto key = std::make_pair(path, index);
    auto found = faces->find(key);
    // An entry with a null Cairo is a remembered failure.
    if (found != faces->end()) return found->second.Cairo ? &found->second : nullptr;
    // Tried once: if FreeType cannot start, every face asked for fails and is remembered as
    // failed.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    CairoFace face;
    if (library && FT_New_Face(library, path.c_str(), index, &face.Face) == 0) {
        // A font without a Unicode character map counts as one that cannot be opened.
        if (FT_Select_Charmap(face.Face, FT_ENCODING_UNICODE) == 0) {
            face.Cairo = Cairo().ft_font_face_create_for_ft_face(face.Face, FT_LOAD_NO_HINTING);
            // cairo reports failure through an error object rather than a null pointer, so the
            // status has to be asked for.
            if (Cairo().font_face_status(face.Cairo) != CAIRO_STATUS_SUCCESS) {
                Cairo().font_face_destroy(face.Cairo);
                face.Cairo = nullptr;
            }
        }
        // Reached both without a Unicode map and after cairo's refusal; nothing else would close
        // the FreeType face.
        if (!face.Cairo) {
            FT_Done_Face(face.Face);
            face.Face = nullptr;
        }
    }
    // A face that fails is remembered too, so that it is not opened again at every label.
    found = faces->emplace(key, face).first;
    return found->second.Cairo ? &found->second : nullptr;
}

// cairo may call this many times for one file, so the vector must outlive the surface's last
// write.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto& bytes = *static_cast<std::vector<uint8_t>*>(closure);
    bytes.insert(bytes.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

SurfacePointer MadeSurface(cairo_surface_t* surface) {
    if (!surface) CairoFailed("no surface");
    cairo_status_t status = Cairo().surface_status(surface);
    // No SurfacePointer owns the surface yet, so it is destroyed here before the throw; its status
    // was read while it still existed.
    if (status != CAIRO_STATUS_SUCCESS) {
        Cairo().surface_destroy(surface);
        CairoFailed(StatusText(status));
    }
    return SurfacePointer(surface);
}

void FinishSurface(cairo_surface_t* surface, const std::vector<uint8_t>& bytes,
                   std::string_view start, const char* format) {
    // Finishing writes out what cairo still holds, such as a PDF's cross-reference table, and
    // returns nothing itself: a failed write shows only in the status read afterwards.
    Cairo().surface_finish(surface);
    cairo_status_t status = Cairo().surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) CairoFailed(StatusText(status));
    if (bytes.empty()) CairoFailed(std::string("it wrote no ") + format + " at all");
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Looked for anywhere in the first 1024 bytes, not just at the first, since an XML declaration
    // may come before an SVG's root element.
    if (text.substr(0, 1024).find(start) == text.npos)
        CairoFailed(std::string("what it wrote is not an ") + format);
}

void PrefixDates(std::vector<uint8_t>& bytes) {
    for (std::string_view key : {"/CreationDate ", "/ModDate "}) {
        std::string written = std::string(key) + std::string(FixedDateAsWritten);
        // Searches from the end, so the last match is the one patched if the same text occurs
        // earlier.
        size_t at = ViewOf(bytes).rfind(written);
        // A date that is absent or written in another form is left as it is.
        if (at == std::string_view::npos) continue;
        // Overwrites only the value after the key: "(20000101000000Z)" becomes
        // "(D:200001010000Z)", 17 bytes either way.
        std::copy(FixedDateAsPdf.begin(), FixedDateAsPdf.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + key.size()));
    }
}

// Destroying the last reference also finishes an unfinished surface, which can still call the
// stream callback: the byte vector must outlive the SurfacePointer, on the way out of an exception
// too.
void SurfaceDeleter::operator()(cairo_surface_t* surface) const {
    Cairo().surface_destroy(surface);
}
