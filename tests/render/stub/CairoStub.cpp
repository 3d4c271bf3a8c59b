// A libcairo.so.2 that is broken, loaded in place of cairo through LD_LIBRARY_PATH, to show
// that the program says so instead of crashing or writing an empty file. POLARCURVE_STUB_KIND:
// 0 every function returns 0 or NULL; 1 it makes objects and says every call succeeded, but
// writes nothing; 2 it makes objects, but a drawing's status is an error that has no text.
// Only the names matter: the program finds the functions by name.
#ifndef POLARCURVE_STUB_KIND
#define POLARCURVE_STUB_KIND 0
#endif

namespace {
[[maybe_unused]] int Made;
}

#if POLARCURVE_STUB_KIND == 0
#define POLARCURVE_MADE nullptr
#else
#define POLARCURVE_MADE (&Made)
#endif

extern "C" {
void* cairo_create() {
    return POLARCURVE_MADE;
}
void* cairo_font_options_create() {
    return POLARCURVE_MADE;
}
void* cairo_ft_font_face_create_for_ft_face() {
    return POLARCURVE_MADE;
}
void* cairo_pdf_surface_create_for_stream() {
    return POLARCURVE_MADE;
}
void* cairo_svg_surface_create_for_stream() {
    return POLARCURVE_MADE;
}
void* cairo_image_surface_create() {
    return POLARCURVE_MADE;
}
void* cairo_image_surface_create_for_data() {
    return POLARCURVE_MADE;
}
int cairo_status() {
    return POLARCURVE_STUB_KIND == 2 ? 1 : 0;
}
int cairo_font_face_status() {
    return 0;
}
int cairo_surface_status() {
    return 0;
}
const char* cairo_status_to_string() {
    return nullptr;
}
void cairo_clip() {}
void cairo_destroy() {}
void cairo_fill() {}
void cairo_fill_preserve() {}
void cairo_font_face_destroy() {}
void cairo_font_options_destroy() {}
void cairo_font_options_set_hint_metrics() {}
void cairo_font_options_set_hint_style() {}
void cairo_line_to() {}
void cairo_move_to() {}
void cairo_paint() {}
void cairo_pdf_surface_restrict_to_version() {}
void cairo_pdf_surface_set_metadata() {}
void cairo_rectangle() {}
void cairo_restore() {}
void cairo_save() {}
void cairo_set_font_face() {}
void cairo_set_font_options() {}
void cairo_set_font_size() {}
void cairo_set_line_cap() {}
void cairo_set_line_join() {}
void cairo_set_line_width() {}
void cairo_set_source_rgb() {}
void cairo_show_glyphs() {}
void cairo_show_page() {}
void cairo_stroke() {}
void cairo_surface_destroy() {}
void cairo_surface_finish() {}
void cairo_svg_surface_set_document_unit() {}
void cairo_arc() {}
void cairo_new_path() {}
void cairo_scale() {}
void cairo_set_dash() {}
void cairo_set_source_rgba() {}
void cairo_show_text() {}
void cairo_surface_flush() {}
void cairo_text_extents() {}
void cairo_translate() {}
}
