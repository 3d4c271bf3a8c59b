#include "platform/core/FontRaster.h"

#include "platform/core/SharedLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

// --- Fontconfig -------------------------------------------------------------------------
//
// Opened only when the plane's face is not where its package puts it (see CandidatesFor):
// linked, it and the XML parser under it would be loaded by every run of the render tool.

#define POLARCURVE_FONTCONFIG_FUNCTIONS(F, P)                                                      \
    F(P, CharSetHasChar)                                                                           \
    F(P, ConfigSubstitute)                                                                         \
    F(P, DefaultSubstitute)                                                                        \
    F(P, FontMatch)                                                                                \
    F(P, FontRenderPrepare)                                                                        \
    F(P, FontSetDestroy)                                                                           \
    F(P, FontSort)                                                                                 \
    F(P, Init)                                                                                     \
    F(P, PatternAddInteger)                                                                        \
    F(P, PatternAddString)                                                                         \
    F(P, PatternCreate)                                                                            \
    F(P, PatternDestroy)                                                                           \
    F(P, PatternGetBool)                                                                           \
    F(P, PatternGetCharSet)                                                                        \
    F(P, PatternGetInteger)                                                                        \
    F(P, PatternGetString)                                                                         \
    F(P, StrCmpIgnoreCase)

POLARCURVE_LIBRARY_TABLE(TFontconfig, Fc, POLARCURVE_FONTCONFIG_FUNCTIONS);

#define POLARCURVE_FONTCONFIG_SONAME "libfontconfig.so.1"
POLARCURVE_DLOPEN_NOTE("fontconfig", "another face for the labels when the packaged one is missing",
                       "recommended", POLARCURVE_FONTCONFIG_SONAME)

// The library, or null when it cannot be opened: then no face but the packaged one is found.
const TFontconfig* LoadedFontconfig() {
    try {
        return &OpenedLibrary<TFontconfig>(POLARCURVE_FONTCONFIG_SONAME);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// Only after LoadedFontconfig has given the library.
const TFontconfig& Fc() {
    return *LoadedFontconfig();
}

// The characters axis labels are made of: a face that lacks one of them, or draws one without
// ink at the size asked, cannot stand in for the plane's face.
constexpr char32_t LabelCharacters[] = U"0123456789-+*.e";

// Sizes beyond this are clamped: no label needs them, and the glyphs' memory grows with the
// square of the size.
constexpr int LargestEmSize = 1000;

// The package that installs the plane's face, named when it is missing.
constexpr const char* StandInPackage = "fonts-dejavu-core";

// --- Qt's arithmetic --------------------------------------------------------------------
//
// Qt measures in 26.6 fixed point. Its division rounds the magnitude to nearest, its
// rounding to an integer takes halves upwards: both matter at the sizes where a metric ends
// in exactly half a pixel.

int64_t FixedDivide(int64_t numerator, int64_t denominator) {
    bool negative = (numerator < 0) != (denominator < 0);
    int64_t a = numerator < 0 ? -numerator : numerator;
    int64_t b = denominator < 0 ? -denominator : denominator;
    int64_t result = ((a << 6) + (b >> 1)) / b;
    return negative ? -result : result;
}

int RoundFixed(int64_t value) {
    int64_t sum = value + 32;
    return static_cast<int>(sum >= 0 ? sum / 64 : -((-sum + 63) / 64));
}

// Font units at `pixels` em pixels over `unitsPerEm`, as QFixed::fromReal(units * pixels)
// / QFixed(unitsPerEm) computes them.
int64_t ScaledUnits(int units, int pixels, int unitsPerEm) {
    return FixedDivide(int64_t{units} * pixels * 64, int64_t{unitsPerEm} * 64);
}

int BigEndian16(const std::vector<uint8_t>& table, size_t offset) {
    return (table[offset] << 8) | table[offset + 1];
}

int SignedBigEndian16(const std::vector<uint8_t>& table, size_t offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(BigEndian16(table, offset)));
}

// --- Faces ------------------------------------------------------------------------------

// Kept to the end of the process: the sizes in the caches are let go at exit, in an order no
// static destructor could make safe for a library freed before them.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePointer = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

struct SizeDeleter {
    void operator()(FT_Size size) const { FT_Done_Size(size); }
};
using SizePointer = std::unique_ptr<std::remove_pointer_t<FT_Size>, SizeDeleter>;

std::vector<uint8_t> SfntTable(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return {};
    std::vector<uint8_t> table(length);
    if (length == 0 || FT_Load_Sfnt_Table(face, tag, 0, table.data(), &length) != 0) return {};
    return table;
}

// A face file as fontconfig describes it.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
    bool autohint = false;
};

// One glyph as the monochrome rasteriser leaves it, its origin on the baseline.
struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> ink;
};

// A face at one size, with the glyphs drawn so far. The face is shared by every size drawn
// from its file; each size has a size object of its own, made the face's active one before the
// face is used.
struct SizedFace {
    FT_Face face = nullptr;
    SizePointer size;
    bool autohint = false;
    std::string family;
    std::string path;
    int index = 0;
    int pixels = 0;
    int ascent = 0;
    int descent = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
};

FacePointer OpenFace(const FaceFile& file) {
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return {};
    FacePointer owned(face);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return {};
    return owned;
}

// A face file in use is opened once, however many sizes are drawn from it: opening parses the
// font's tables, a good part of the time the first label takes. The faces stay open to the end
// of the process, so that no size object can outlive its face whatever the order of the static
// destructors.
std::map<std::pair<std::string, int>, FacePointer>& KeptFaces() {
    static auto* kept = new std::map<std::pair<std::string, int>, FacePointer>;
    return *kept;
}

FT_Face KeptFace(const FaceFile& file) {
    auto found = KeptFaces().find({file.path, file.index});
    return found == KeptFaces().end() ? nullptr : found->second.get();
}

// The face of `file`, kept from now on; null when FreeType cannot open it.
FT_Face SharedFace(const FaceFile& file) {
    if (FT_Face face = KeptFace(file)) return face;
    FacePointer opened = OpenFace(file);
    if (!opened) return nullptr;
    return KeptFaces()
        .emplace(std::make_pair(file.path, file.index), std::move(opened))
        .first->second.get();
}

// Ascent and descent in 26.6 as Qt 6.4's FreeType engine has them: from the font's tables,
// scaled without hinting (hhea, then OS/2's typographic metrics when the font asks for them or
// else its Windows metrics), FreeType's own only for fonts with embedded bitmaps or without
// the tables.
std::pair<int64_t, int64_t> HeightMetrics(FT_Face face, int pixels) {
    std::pair<int64_t, int64_t> metrics{face->size->metrics.ascender,
                                        -face->size->metrics.descender};
    bool embeddedBitmaps = !SfntTable(face, TTAG_EBLC).empty() ||
                           !SfntTable(face, TTAG_CBLC).empty() ||
                           !SfntTable(face, TTAG_bdat).empty();
    if (embeddedBitmaps) return metrics;
    int unitsPerEm = FT_IS_SCALABLE(face) ? face->units_per_EM : face->size->metrics.y_ppem;
    if (unitsPerEm <= 0) return metrics;
    std::vector<uint8_t> hhea = SfntTable(face, TTAG_hhea);
    if (hhea.size() >= 10) {
        metrics.first = ScaledUnits(SignedBigEndian16(hhea, 4), pixels, unitsPerEm);
        metrics.second = -ScaledUnits(SignedBigEndian16(hhea, 6), pixels, unitsPerEm);
    }
    std::vector<uint8_t> os2 = SfntTable(face, TTAG_OS2);
    if (os2.size() >= 78) {
        constexpr int UseTypoMetrics = 0x80;
        int typoAscent = SignedBigEndian16(os2, 68), typoDescent = SignedBigEndian16(os2, 70);
        int winAscent = BigEndian16(os2, 74), winDescent = BigEndian16(os2, 76);
        if (BigEndian16(os2, 62) & UseTypoMetrics) {
            if (typoAscent != 0 || typoDescent != 0) {
                metrics.first = ScaledUnits(typoAscent, pixels, unitsPerEm);
                metrics.second = -ScaledUnits(typoDescent, pixels, unitsPerEm);
            }
        } else if (winAscent != 0 || winDescent != 0) {
            metrics.first = ScaledUnits(winAscent, pixels, unitsPerEm);
            metrics.second = ScaledUnits(winDescent, pixels, unitsPerEm);
        }
    }
    return metrics;
}

bool SetSize(FT_Face face, int pixels) {
    return FT_Set_Char_Size(face, int64_t{pixels} * 64, int64_t{pixels} * 64, 0, 0) == 0;
}

// The cell height at `pixels`, as QFontMetrics::height() rounds ascent and descent apart.
int CellHeightAt(FT_Face face, int pixels) {
    if (!SetSize(face, pixels)) return 0;
    auto [ascent, descent] = HeightMetrics(face, pixels);
    return RoundFixed(ascent) + RoundFixed(descent);
}

void CopyBitmap(const FT_Bitmap& bitmap, Glyph& glyph) {
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.ink.assign(static_cast<size_t>(glyph.width) * glyph.rows, 0);
    int stride = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int row = 0; row < glyph.rows; ++row) {
        // A negative pitch stores the rows bottom-up.
        const uint8_t* bytes =
            bitmap.buffer +
            static_cast<size_t>(bitmap.pitch < 0 ? glyph.rows - 1 - row : row) * stride;
        for (int column = 0; column < glyph.width; ++column) {
            bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                           ? (bytes[column / 8] & (0x80 >> (column % 8))) != 0
                           : bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bytes[column] >= 128;
            glyph.ink[static_cast<size_t>(row) * glyph.width + column] = ink;
        }
    }
}

// The load Qt makes for a glyph of a monochrome, fully hinted font: the hinted advance
// rounded to whole pixels, the outline through FreeType's monochrome rasteriser.
Glyph RenderGlyph(FT_Face face, bool autohint, char32_t character) {
    Glyph glyph;
    FT_UInt index = FT_Get_Char_Index(face, character);
    FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_TARGET_MONO;
    if (autohint) flags |= FT_LOAD_FORCE_AUTOHINT;
    if (FT_Load_Glyph(face, index, flags) != 0) return glyph;
    FT_GlyphSlot slot = face->glyph;
    glyph.advance = static_cast<int>(((slot->advance.x + 32) & -64) >> 6);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    CopyBitmap(slot->bitmap, glyph);
    return glyph;
}

bool HasInk(const Glyph& glyph) {
    return std::find(glyph.ink.begin(), glyph.ink.end(), 1) != glyph.ink.end();
}

// Every label character has a glyph of its own with ink at this size.
bool ShowsLabels(FT_Face face, bool autohint) {
    for (const char32_t* character = LabelCharacters; *character; ++character)
        if (FT_Get_Char_Index(face, *character) == 0 ||
            !HasInk(RenderGlyph(face, autohint, *character)))
            return false;
    return true;
}

// --- The built-in digits ----------------------------------------------------------------
//
// The last resort when no installed face shows the labels: a 7-row pixel design of the label
// characters, so that a machine without fonts still draws readable axes, not boxes.

struct BuiltInGlyph {
    char32_t character;
    const char* rows[7];
};

constexpr BuiltInGlyph BuiltInGlyphs[] = {
    {U'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {U'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {U'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {U'3', {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}},
    {U'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {U'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {U'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {U'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {U'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {U'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {U'-', {"....", "....", "....", "####", "....", "....", "...."}},
    {U'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {U'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."}},
    {U'.', {"..", "..", "..", "..", "..", "##", "##"}},
    {U'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {U'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {U' ', {"...", "...", "...", "...", "...", "...", "..."}},
};

Glyph BuiltInGlyphFor(char32_t character, int ascent) {
    // Enlarged by whole pixels once the cell has room for it.
    int scale = std::max(1, ascent / 8);
    Glyph glyph;
    glyph.top = 7 * scale;
    glyph.rows = 7 * scale;
    const BuiltInGlyph* design = nullptr;
    for (const BuiltInGlyph& candidate : BuiltInGlyphs)
        if (candidate.character == character) design = &candidate;
    // Anything else keeps a digit's room but no ink.
    int designWidth =
        design ? static_cast<int>(std::char_traits<char>::length(design->rows[0])) : 5;
    glyph.width = designWidth * scale;
    glyph.advance = (designWidth + 1) * scale;
    glyph.left = 0;
    glyph.ink.assign(static_cast<size_t>(glyph.width) * glyph.rows, 0);
    if (!design) return glyph;
    for (int row = 0; row < glyph.rows; ++row)
        for (int column = 0; column < glyph.width; ++column)
            glyph.ink[static_cast<size_t>(row) * glyph.width + column] =
                design->rows[row / scale][column / scale] == '#';
    return glyph;
}

// --- Finding the face -------------------------------------------------------------------

std::string FamilyOf(FcPattern* pattern) {
    FcChar8* family = nullptr;
    if (Fc().PatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return {};
    return reinterpret_cast<const char*>(family);
}

bool HasFamily(FcPattern* pattern, const std::string& family) {
    FcChar8* value = nullptr;
    for (int k = 0; Fc().PatternGetString(pattern, FC_FAMILY, k, &value) == FcResultMatch; ++k)
        if (Fc().StrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
            return true;
    return false;
}

bool CoversLabels(FcPattern* pattern) {
    FcCharSet* characters = nullptr;
    if (Fc().PatternGetCharSet(pattern, FC_CHARSET, 0, &characters) != FcResultMatch) return false;
    for (const char32_t* character = LabelCharacters; *character; ++character)
        if (!Fc().CharSetHasChar(characters, *character)) return false;
    return true;
}

// The faces fontconfig offers for `family`, best first. The first is the family itself when it
// is installed; the others only when they have every label character.
struct Candidates {
    bool familyInstalled = false;
    std::vector<FaceFile> faces;
};

// Adds the face `font` describes when it is the family or can stand in for it.
void AddCandidate(FcPattern* pattern, FcPattern* font, bool isFamily, Candidates& candidates) {
    FcPattern* prepared = Fc().FontRenderPrepare(nullptr, pattern, font);
    if (!prepared) return;
    FcChar8* path = nullptr;
    int index = 0;
    FcBool autohint = FcFalse;
    if (Fc().PatternGetString(prepared, FC_FILE, 0, &path) == FcResultMatch && path &&
        (isFamily || CoversLabels(prepared))) {
        Fc().PatternGetInteger(prepared, FC_INDEX, 0, &index);
        Fc().PatternGetBool(prepared, FC_AUTOHINT, 0, &autohint);
        candidates.faces.push_back(
            {reinterpret_cast<const char*>(path), index, FamilyOf(prepared), autohint == FcTrue});
        candidates.familyInstalled |= isFamily;
    }
    Fc().PatternDestroy(prepared);
}

// Where Debian's fonts-dejavu-core installs the plane's face.
constexpr const char* StandInFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Fontconfig spends 5 to 10 ms reading its configuration, more than a whole Draw of the render
// tool. The plane's face is part of its picture, not a user's choice, so when nobody has set up
// fontconfig explicitly (FONTCONFIG_FILE, FONTCONFIG_PATH or FONTCONFIG_SYSROOT, which may hide
// faces) and the face is where its package puts it, it is taken from there: the face
// fontconfig would find, without asking it.
bool StandInInstalledAsPackaged(const std::string& family) {
    if (family != StandInFamily("") || std::getenv("FONTCONFIG_FILE") ||
        std::getenv("FONTCONFIG_PATH") || std::getenv("FONTCONFIG_SYSROOT"))
        return false;
    FT_Face face = SharedFace({StandInFile, 0, family, false});
    return face && face->family_name && family == face->family_name && face->style_name &&
           std::string(face->style_name) == "Book";
}

Candidates CandidatesFor(const std::string& family) {
    Candidates candidates;
    if (StandInInstalledAsPackaged(family)) {
        candidates.familyInstalled = true;
        candidates.faces.push_back({StandInFile, 0, family, false});
        return candidates;
    }
    if (!LoadedFontconfig() || !Fc().Init()) return candidates;
    FcPattern* pattern = Fc().PatternCreate();
    Fc().PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    Fc().PatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    Fc().PatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    Fc().PatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    Fc().ConfigSubstitute(nullptr, pattern, FcMatchPattern);
    Fc().DefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The best match alone when it is the family: sorting every installed face takes far
    // longer, and is needed only to choose a stand-in.
    FcPattern* best = Fc().FontMatch(nullptr, pattern, &result);
    if (best && HasFamily(best, family)) AddCandidate(pattern, best, true, candidates);
    if (best) Fc().PatternDestroy(best);
    if (candidates.familyInstalled) {
        Fc().PatternDestroy(pattern);
        return candidates;
    }
    FcFontSet* sorted = Fc().FontSort(nullptr, pattern, FcFalse, nullptr, &result);
    for (int k = 0; sorted && k < sorted->nfont; ++k)
        AddCandidate(pattern, sorted->fonts[k], false, candidates);
    if (sorted) Fc().FontSetDestroy(sorted);
    Fc().PatternDestroy(pattern);
    return candidates;
}

const Candidates& CandidatesCached(const std::string& family) {
    static std::map<std::string, Candidates> known;
    auto found = known.find(family);
    if (found == known.end()) found = known.emplace(family, CandidatesFor(family)).first;
    return found->second;
}

// The em size TTextFont::Height asks for in `face`, found as Qt sizes a font to a cell height
// (ToQFont in platform/qt/QtFonts.cpp).
int EmSizeIn(FT_Face face, int height) {
    if (height < 0) return std::min(LargestEmSize, -std::max(height, -LargestEmSize));
    if (height == 0) return 11;
    // The cell grows with the em size in steps the font's metrics decide: take the largest em
    // size whose cell fits, or 1.
    int size = std::min(height, LargestEmSize);
    while (size > 1 && CellHeightAt(face, size) > height)
        --size;
    return size;
}

// The built-in digits' em size, measured as DejaVu Sans measures so that the cell keeps its
// designed height.
std::pair<int, int> BuiltInMetrics(int pixels) {
    return {RoundFixed(ScaledUnits(1901, pixels, 2048)),
            RoundFixed(ScaledUnits(483, pixels, 2048))};
}

int BuiltInEmSize(int height) {
    if (height < 0) return std::min(LargestEmSize, -std::max(height, -LargestEmSize));
    if (height == 0) return 11;
    int size = std::min(height, LargestEmSize);
    while (size > 1 && BuiltInMetrics(size).first + BuiltInMetrics(size).second > height)
        --size;
    return size;
}

void Warn(const std::string& family, const std::string& shownIn) {
    static std::set<std::string> warned;
    if (!warned.insert(family).second) return;
    std::string message = "Font \"" + family + "\" is not installed";
    if (family == StandInFamily(""))
        message += std::string(" (Debian package ") + StandInPackage + ")";
    message += "; labels are drawn in " +
               (shownIn.empty() ? std::string("built-in digits") : "\"" + shownIn + "\"") + ".\n";
    std::fputs(message.c_str(), stderr);
}

std::unique_ptr<SizedFace> ResolveSized(const std::string& family, int height) {
    auto sized = std::make_unique<SizedFace>();
    const Candidates& candidates = CandidatesCached(family);
    for (const FaceFile& file : candidates.faces) {
        // A face tried for the first time is kept only when it is chosen: a search through
        // stand-ins must not hold every face it passed over.
        FacePointer opened;
        FT_Face face = KeptFace(file);
        if (!face) {
            opened = OpenFace(file);
            face = opened.get();
        }
        FT_Size size = nullptr;
        if (!face || FT_New_Size(face, &size) != 0) continue;
        // Declared after its face, so that it goes first when the face is not kept.
        SizePointer ownSize(size);
        if (FT_Activate_Size(size) != 0) continue;
        int pixels = EmSizeIn(face, height);
        if (!SetSize(face, pixels)) continue;
        // The family asked for is taken as it is; a stand-in must show every label character.
        bool isFamily = candidates.familyInstalled && &file == &candidates.faces.front();
        if (!isFamily && !ShowsLabels(face, file.autohint)) continue;
        auto [ascent, descent] = HeightMetrics(face, pixels);
        if (opened) KeptFaces().emplace(std::make_pair(file.path, file.index), std::move(opened));
        sized->face = face;
        sized->size = std::move(ownSize);
        sized->autohint = file.autohint;
        sized->family = file.family;
        sized->path = file.path;
        sized->index = file.index;
        sized->pixels = pixels;
        sized->ascent = RoundFixed(ascent);
        sized->descent = RoundFixed(descent);
        break;
    }
    if (!sized->face) {
        sized->pixels = BuiltInEmSize(height);
        std::tie(sized->ascent, sized->descent) = BuiltInMetrics(sized->pixels);
    }
    if (!candidates.familyInstalled) Warn(family, sized->family);
    return sized;
}

// The axes draw in one or two fonts; a few more sizes are kept, and the store starts afresh
// should a caller walk through many.
SizedFace& Resolve(const TTextFont& font) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<SizedFace>> resolved;
    constexpr size_t MaxFonts = 32;
    std::pair<std::string, int> key{StandInFamily(font.Name), font.Height};
    auto found = resolved.find(key);
    if (found != resolved.end()) return *found->second;
    if (resolved.size() >= MaxFonts) resolved.clear();
    return *resolved.emplace(key, ResolveSized(key.first, key.second)).first->second;
}

const Glyph& GlyphOf(SizedFace& sized, char32_t character) {
    auto found = sized.glyphs.find(character);
    if (found != sized.glyphs.end()) return found->second;
    Glyph glyph;
    if (!sized.face)
        glyph = BuiltInGlyphFor(character, sized.ascent);
    else if (FT_Activate_Size(sized.size.get()) == 0)
        glyph = RenderGlyph(sized.face, sized.autohint, character);
    return sized.glyphs.emplace(character, std::move(glyph)).first->second;
}

} // namespace

std::string StandInFamily(const std::string& name) {
    if (name == "MS Sans Serif" || name == "Microsoft Sans Serif" || name == "Symbol" ||
        name.empty())
        return "DejaVu Sans";
    return name;
}

std::u32string TextCharacters(const TTextFont& font, const std::string& text) {
    std::u32string result;
    result.reserve(text.size());
    for (unsigned char byte : text)
        result += static_cast<char32_t>(byte);
    if (!font.Symbol) return result;
    // The symbol font's Greek letters sit at the Latin letters that sound alike.
    static const char32_t lower[] = U"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    static const char32_t upper[] = U"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    for (char32_t& character : result) {
        if (character >= U'a' && character <= U'z')
            character = lower[character - U'a'];
        else if (character >= U'A' && character <= U'Z')
            character = upper[character - U'A'];
    }
    return result;
}

int TextCellHeight(const TTextFont& font) {
    const SizedFace& sized = Resolve(font);
    return sized.ascent + sized.descent;
}

int TextAdvance(const TTextFont& font, const std::string& text) {
    SizedFace& sized = Resolve(font);
    int advance = 0;
    for (char32_t character : TextCharacters(font, text))
        advance += GlyphOf(sized, character).advance;
    return advance;
}

std::string TextFaceFamily(const TTextFont& font) {
    return Resolve(font).family;
}

TTextFace TextFaceOf(const TTextFont& font) {
    const SizedFace& sized = Resolve(font);
    return {sized.path, sized.index, sized.pixels, sized.ascent};
}

// Composing a label from its glyphs takes a few microseconds, copying a kept mask a fraction of
// one, and the axes draw the same few dozen labels on every Draw. A Draw over many windows may
// meet thousands of distinct labels, so the store starts afresh once it holds more than that.
const TTextMask& TextMaskOf(const TTextFont& font, const std::string& text) {
    static std::unordered_map<std::string, TTextMask> masks;
    constexpr size_t MaxMasks = 4096;
    std::string key = font.Name;
    key += '\0';
    key += std::to_string(font.Height);
    key += '\0';
    key += font.Symbol ? '\1' : '\0';
    key += text;
    auto found = masks.find(key);
    if (found != masks.end()) return found->second;
    if (masks.size() >= MaxMasks) masks.clear();

    SizedFace& sized = Resolve(font);
    std::u32string characters = TextCharacters(font, text);
    TTextMask mask;
    mask.Height = sized.ascent + sized.descent;
    for (char32_t character : characters)
        mask.Width += GlyphOf(sized, character).advance;
    if (mask.Width > 0 && mask.Height > 0) {
        mask.Ink.assign(static_cast<size_t>(mask.Width) * mask.Height, 0);
        // Each glyph at its pen position on the baseline, clipped to the cell as a picture of
        // the cell's size clips it.
        int pen = 0;
        for (char32_t character : characters) {
            const Glyph& glyph = GlyphOf(sized, character);
            for (int row = 0; row < glyph.rows; ++row) {
                int y = sized.ascent - glyph.top + row;
                if (y < 0 || y >= mask.Height) continue;
                for (int column = 0; column < glyph.width; ++column) {
                    int x = pen + glyph.left + column;
                    if (x >= 0 && x < mask.Width &&
                        glyph.ink[static_cast<size_t>(row) * glyph.width + column])
                        mask.Ink[static_cast<size_t>(y) * mask.Width + x] = 1;
                }
            }
            pen += glyph.advance;
        }
    }
    return masks.emplace(std::move(key), std::move(mask)).first->second;
}
