// cairo, opened when a vector copy is first asked for. Linking it would load it and the dozen
// libraries it needs (pixman, X11, xcb, ...) into every run, which costs a single picture
// more than its drawing does. Only cairo's declarations are used from its headers.
#pragma once

#include "platform/core/SharedLibrary.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

// Each entry hands F the prefix P and a name without it, so F(cairo_, arc) stands for cairo_arc. A
// cairo function can be called through Cairo() only once it is listed here. Every listed name must
// exist in the opened library: one it lacks makes Cairo() throw for every drawing, even one that
// never calls that function. The pdf_, svg_ and ft_ entries are declared in cairo-pdf.h,
// cairo-svg.h and cairo-ft.h, so a name from yet another cairo header needs its include above.
// Names stand in alphabetical order, which shows up duplicates; each line but the last must end in
// a backslash.
#define POLARCURVE_CAIRO_FUNCTIONS(F, P)                                                           \
    F(P, arc)                                                                                      \
    F(P, clip)                                                                                     \
    F(P, create)                                                                                   \
    F(P, destroy)                                                                                  \
    F(P, fill)                                                                                     \
    F(P, fill_preserve)                                                                            \
    F(P, font_face_destroy)                                                                        \
    F(P, font_face_status)                                                                         \
    F(P, font_options_create)                                                                      \
    F(P, font_options_destroy)                                                                     \
    F(P, font_options_set_hint_metrics)                                                            \
    F(P, font_options_set_hint_style)                                                              \
    F(P, ft_font_face_create_for_ft_face)                                                          \
    F(P, image_surface_create)                                                                     \
    F(P, image_surface_create_for_data)                                                            \
    F(P, line_to)                                                                                  \
    F(P, move_to)                                                                                  \
    F(P, new_path)                                                                                 \
    F(P, paint)                                                                                    \
    F(P, pdf_surface_create_for_stream)                                                            \
    F(P, pdf_surface_restrict_to_version)                                                          \
    F(P, pdf_surface_set_metadata)                                                                 \
    F(P, rectangle)                                                                                \
    F(P, restore)                                                                                  \
    F(P, save)                                                                                     \
    F(P, scale)                                                                                    \
    F(P, set_dash)                                                                                 \
    F(P, set_font_face)                                                                            \
    F(P, set_font_options)                                                                         \
    F(P, set_font_size)                                                                            \
    F(P, set_line_cap)                                                                             \
    F(P, set_line_join)                                                                            \
    F(P, set_line_width)                                                                           \
    F(P, set_source_rgb)                                                                           \
    F(P, set_source_rgba)                                                                          \
    F(P, show_glyphs)                                                                              \
    F(P, show_page)                                                                                \
    F(P, show_text)                                                                                \
    F(P, status)                                                                                   \
    F(P, status_to_string)                                                                         \
    F(P, stroke)                                                                                   \
    F(P, surface_destroy)                                                                          \
    F(P, surface_finish)                                                                           \
    F(P, surface_flush)                                                                            \
    F(P, surface_status)                                                                           \
    F(P, svg_surface_create_for_stream)                                                            \
    F(P, svg_surface_set_document_unit)                                                            \
    F(P, text_extents)                                                                             \
    F(P, translate)

// The functions this program calls, by their names without the cairo_ prefix.
POLARCURVE_LIBRARY_TABLE(TCairo, cairo_, POLARCURVE_CAIRO_FUNCTIONS);

// The soname of the version the program is built against: its interface only grows.
#define POLARCURVE_CAIRO_SONAME "libcairo.so.2"
// The same text as a typed constant: the macro gives the literal to POLARCURVE_DLOPEN_NOTE, while
// this one goes to OpenedLibrary and into the messages of CairoFailed. Both come from one
// definition, so the library noted, the library opened and the library blamed cannot drift apart
// when the soname changes. The 2 counts binary interfaces, not releases: cairo 1.16 and 1.18 both
// carry it, so either satisfies this name.
inline constexpr const char* CairoSoname = POLARCURVE_CAIRO_SONAME;

// Opens the library on the first call; throws std::runtime_error saying what is missing when
// it cannot be opened or lacks a function.
const TCairo& Cairo();
