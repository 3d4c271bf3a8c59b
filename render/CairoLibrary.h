// cairo, opened when a vector copy is first asked for. Linking it would load it and the dozen
// libraries it needs (pixman, X11, xcb, ...) into every run, which costs a single picture
// more than its drawing does. Only cairo's declarations are used from its headers.
#pragma once

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#define POLARCURVE_CAIRO_FUNCTIONS(F)                                                              \
    F(arc)                                                                                         \
    F(clip)                                                                                        \
    F(create)                                                                                      \
    F(destroy)                                                                                     \
    F(fill)                                                                                        \
    F(fill_preserve)                                                                               \
    F(font_face_destroy)                                                                           \
    F(font_face_status)                                                                            \
    F(font_options_create)                                                                         \
    F(font_options_destroy)                                                                        \
    F(font_options_set_hint_metrics)                                                               \
    F(font_options_set_hint_style)                                                                 \
    F(ft_font_face_create_for_ft_face)                                                             \
    F(image_surface_create)                                                                        \
    F(image_surface_get_data)                                                                      \
    F(image_surface_get_stride)                                                                    \
    F(line_to)                                                                                     \
    F(move_to)                                                                                     \
    F(new_path)                                                                                    \
    F(paint)                                                                                       \
    F(pdf_surface_create_for_stream)                                                               \
    F(pdf_surface_restrict_to_version)                                                             \
    F(pdf_surface_set_metadata)                                                                    \
    F(rectangle)                                                                                   \
    F(restore)                                                                                     \
    F(save)                                                                                        \
    F(scale)                                                                                       \
    F(set_dash)                                                                                    \
    F(set_font_face)                                                                               \
    F(set_font_options)                                                                            \
    F(set_font_size)                                                                               \
    F(set_line_cap)                                                                                \
    F(set_line_join)                                                                               \
    F(set_line_width)                                                                              \
    F(set_source_rgb)                                                                              \
    F(set_source_rgba)                                                                             \
    F(show_glyphs)                                                                                 \
    F(show_page)                                                                                   \
    F(show_text)                                                                                   \
    F(status)                                                                                      \
    F(status_to_string)                                                                            \
    F(stroke)                                                                                      \
    F(surface_destroy)                                                                             \
    F(surface_finish)                                                                              \
    F(surface_flush)                                                                               \
    F(surface_status)                                                                              \
    F(svg_surface_create_for_stream)                                                               \
    F(svg_surface_set_document_unit)                                                               \
    F(text_extents)

// The functions this program calls, by their names without the cairo_ prefix.
struct TCairo {
#define POLARCURVE_CAIRO_POINTER(name) decltype(&::cairo_##name) name = nullptr;
    POLARCURVE_CAIRO_FUNCTIONS(POLARCURVE_CAIRO_POINTER)
#undef POLARCURVE_CAIRO_POINTER
};

// The soname of the version the program is built against: its interface only grows.
inline constexpr const char* CairoSoname = "libcairo.so.2";

// Opens the library on the first call; throws std::runtime_error saying what is missing when
// it cannot be opened or lacks a function.
const TCairo& Cairo();
