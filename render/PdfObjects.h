// A PDF read as objects, within bounds: whatever layout the library that wrote it chose
// (objects one after another, object streams, a cross-reference table or stream, updates
// appended), found by scanning for "N G obj" rather than trusting offsets. Enough to find the
// stored inputs and to tell what a page draws, for the files polarcurve-render writes and
// those an older or newer cairo writes for the same figure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TPdfValue {
    enum class TKind { Null, Boolean, Number, String, Name, Array, Dictionary, Reference };
    TKind Kind = TKind::Null;
    // A number, a boolean (0 or 1), a reference's object number.
    double Number = 0;
    // A string's bytes (escapes undone), a name without its '/'.
    std::string Text;
    // An array's items; a dictionary's values, beside their keys.
    std::vector<TPdfValue> Items;
    std::vector<std::string> Keys;

    bool Is(TKind kind) const { return Kind == kind; }
    // A dictionary's value for `key` (the last, should it appear twice), or nullptr.
    const TPdfValue* Find(std::string_view key) const;
};

struct TPdfObject {
    TPdfValue Value;
    // Where the object starts in the file, or the object stream holding it does: of two
    // objects of one number, the later is the file's.
    size_t Position = 0;
    bool InObjectStream = false;
    // A stream's bytes as they lie in the file, still filtered.
    bool HasStream = false;
    std::string_view Stream;
};

// How much one document may take.
struct TPdfLimits {
    int Depth = 32;
    size_t Objects = 200'000;
    // Numbers, names, strings, arrays and dictionaries, all objects together.
    size_t Values = 500'000;
    size_t StreamInflated = size_t{4} << 20;
    size_t TotalInflated = size_t{8} << 20;
};

// The bytes read must outlive the document: streams are views into them.
class TPdfDocument {
  public:
    explicit TPdfDocument(TPdfLimits limits = {}) : limits_(limits) {}

    // False with a one-line reason when the file is refused.
    bool Read(std::string_view bytes, std::string& error);

    // The last trailer: the dictionary after "trailer", or a cross-reference stream's.
    const TPdfValue& Trailer() const { return trailer_; }
    const std::map<long, TPdfObject>& Objects() const { return objects_; }
    const TPdfObject* Object(long number) const;
    // Follows references (a bounded number of them); a missing object reads as null.
    const TPdfValue& Resolve(const TPdfValue& value) const;
    // The object a reference names, or nullptr.
    const TPdfObject* Referred(const TPdfValue& value) const;
    // A stream's data with its FlateDecode undone, counted against the limits.
    bool StreamData(const TPdfObject& object, std::string& data, std::string& error);

  private:
    bool ReadObjectStream(long number, const TPdfObject& stream, std::string& error);
    bool TooManyValues() const { return values_ == static_cast<size_t>(-1); }
    std::string TooManyValuesText() const {
        return "more than " + std::to_string(limits_.Values) + " values in its objects";
    }

    TPdfLimits limits_;
    std::map<long, TPdfObject> objects_;
    TPdfValue trailer_;
    size_t inflated_ = 0;
    size_t values_ = 0;
};

// Parses one value from `text` at `at` (moved past it); false on anything malformed, deeper
// than `depth`, or of more values than `*values` allows (counted down).
bool ParsePdfValue(std::string_view text, size_t& at, TPdfValue& value, int depth = 32,
                   size_t* values = nullptr);

// What a PDF's first page draws, in the terms that stay when another cairo writes it.
struct TPdfFont {
    // The name the page's resources give it ("f-0-0"), the font's name without the subset
    // tag, its kind, and per code the Unicode text (as UTF-16BE hex) and the width in
    // thousandths of an em.
    std::string Resource;
    std::string BaseFont;
    std::string Subtype;
    std::map<uint32_t, std::string> Unicode;
    std::map<uint32_t, double> Widths;
};

struct TPdfDrawing {
    // The page's MediaBox.
    std::vector<double> Box;
    // The page's content streams inflated, followed by each form it paints.
    std::string Content;
    std::vector<TPdfFont> Fonts;
    // The document information's keywords, when they hold stored inputs.
    std::string StoredLine;
};

bool ReadPdfDrawing(std::string_view bytes, TPdfDrawing& drawing, std::string& error);

// Where `file` draws otherwise than `drawn`, in one line; empty when they draw the same.
std::string PdfDrawingDifference(const TPdfDrawing& file, const TPdfDrawing& drawn);
