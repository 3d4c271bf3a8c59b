// Libraries opened when first needed instead of linked. Every linked library is mapped and
// relocated at each start, which costs a one-picture run of the render tool more than its
// drawing; a library that only some runs need is opened by those runs.
//
// A library comes in three pieces, side by side where it is used:
//   #define POLARCURVE_CAIRO_FUNCTIONS(F, P) F(P, create) F(P, destroy) ...
//   POLARCURVE_LIBRARY_TABLE(TCairo, cairo_, POLARCURVE_CAIRO_FUNCTIONS);
//   POLARCURVE_DLOPEN_NOTE("cairo", "SVG and PDF copies", "recommended", "libcairo.so.2");
// and OpenedLibrary<TCairo>("libcairo.so.2") gives the table, opened on the first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A function to look up, and where its address goes.
struct TLibraryFunction {
    const char* Name;
    void** Address;
};

// Opens the library `soname` for the life of the process and sets every address; false, with
// the reason in `error`, when the library or one of the functions is missing. A failure
// closes the library again and leaves every address null, whichever function was missing.
bool OpenLibrary(const char* soname, const std::vector<TLibraryFunction>& functions,
                 std::string& error);

// The struct `Table` with a pointer for each function of `LIST`: LIST(F, P) calls F(P, name)
// for each name, and the pointer `name` takes the type and address of the library's function
// `prefix` `name` (the prefix may be empty). Entries() lists where each address goes.
#define POLARCURVE_LIBRARY_TABLE(Table, prefix, LIST)                                              \
    struct Table {                                                                                 \
        LIST(POLARCURVE_LIBRARY_POINTER_, prefix)                                                  \
        std::vector<TLibraryFunction> Entries() {                                                  \
            return {LIST(POLARCURVE_LIBRARY_ENTRY_, prefix)};                                      \
        }                                                                                          \
    }
#define POLARCURVE_LIBRARY_POINTER_(prefix, name) decltype(&::prefix##name) name = nullptr;
#define POLARCURVE_LIBRARY_ENTRY_(prefix, name) {#prefix #name, reinterpret_cast<void**>(&name)},

// The table of functions of `soname` (a POLARCURVE_LIBRARY_TABLE), opened on the first call.
// Throws std::runtime_error saying what is missing, and tries again on the next call.
template <class Table> const Table& OpenedLibrary(const char* soname) {
    static const Table table = [&] {
        Table opened;
        std::string error;
        if (!OpenLibrary(soname, opened.Entries(), error)) throw std::runtime_error(error);
        return opened;
    }();
    return table;
}

// Names a library the program opens with dlopen in an ELF note, since no DT_NEEDED entry
// does: the freedesktop.org convention of a ".note.dlopen" section holding notes of owner
// "FDO" and type 0x407c0c0a whose text is a JSON array of what is opened. Packaging tools
// read them from the built programs; the Debian package's hand-written dependencies
// (packaging/CMakeLists.txt) are checked against them.
// `priority` is "required", "recommended" or "suggested"; the texts are string literals and
// must need no JSON escapes. Used once a line, at namespace scope.
#define POLARCURVE_DLOPEN_NOTE(feature, description, priority, soname)                             \
    POLARCURVE_ELF_NOTE_(POLARCURVE_NOTE_NAME_(polarcurve_dlopen_note_, __LINE__),                 \
                         "[{\"feature\":\"" feature "\",\"description\":\"" description            \
                         "\",\"priority\":\"" priority "\",\"soname\":[\"" soname "\"]}]")
#define POLARCURVE_NOTE_NAME_(stem, line) POLARCURVE_NOTE_PASTE_(stem, line)
#define POLARCURVE_NOTE_PASTE_(stem, line) stem##line
// The note as the ELF format lays it out: the sizes of the owner's name and of the text, both
// with their terminating zero, the type, then the name and the text, each padded to 4 bytes
// (the name "FDO" fills its 4 exactly; the struct's alignment pads the text). Kept by the
// link although nothing refers to it; the assembler gives a ".note" section the note type.
// AddressSanitizer must not pad it with a red zone, which would break the chain of notes: GCC
// leaves variables in sections of their own alone, clang is told.
#if defined(__clang__)
#define POLARCURVE_NOTE_ATTRIBUTES_                                                                \
    gnu::used, gnu::section(".note.dlopen"), clang::no_sanitize("address")
#else
#define POLARCURVE_NOTE_ATTRIBUTES_ gnu::used, gnu::section(".note.dlopen")
#endif
#define POLARCURVE_ELF_NOTE_(variable, json)                                                       \
    namespace {                                                                                    \
    [[POLARCURVE_NOTE_ATTRIBUTES_]] alignas(4) const struct {                                      \
        uint32_t NameSize;                                                                         \
        uint32_t TextSize;                                                                         \
        uint32_t Type;                                                                             \
        char Name[4];                                                                              \
        char Text[sizeof(json)];                                                                   \
    } variable = {sizeof("FDO"), sizeof(json), 0x407c0c0a, "FDO", json};                           \
    static_assert(sizeof(variable) % 4 == 0 && offsetof(decltype(variable), Text) == 16);          \
    }
