/*
 * Reads as much of a PDF as it takes to say what its first page draws, and tells two such drawings
 * apart. The small parsers move a shared offset through the text and build TPdfValue trees.
 * TPdfDocument::Read scans the whole file for objects and trailers, then unpacks the object
 * streams. ReadPdfDrawing walks from the trailer to the page and collects its box, content, forms
 * and fonts through TReader, and PdfDrawingDifference words the first mismatch. Failures return
 * false with a reason from the document level upwards; limits on depth, values, objects and
 * inflated bytes bound the work.
 */
#include "render/PdfObjects.h"

#include "render/Inputs.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

using TKind = TPdfValue::TKind;

// NUL counts as white space in PDF. IsRegular, and with it the end of each name, number and
// keyword, rests on this set.
bool IsWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A delimiter ends the token before it without any white space: "/Type/Page" is two names.
bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

bool IsRegular(char c) {
    return !IsWhite(c) && !IsDelimiter(c);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives 0 to 15, or -1 for anything but a hex digit; callers test the sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' comment counts as white space up to its line break, which the next turn of the loop skips.
// Stops at the first byte of a token or at text.size(), so callers must test for the end before
// they index.
void SkipWhite(std::string_view text, size_t& at) {
    while (at < text.size()) {
        if (IsWhite(text[at])) {
            ++at;
        } else if (text[at] == '%') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                ++at;
        } else {
            break;
        }
    }
}

// A keyword at `at` that ends where a token may end.
bool KeywordAt(std::string_view text, size_t at, std::string_view keyword) {
    // `at` may equal text.size() but not pass it, or substr throws. "true]" matches "true",
    // "trueish" does not.
    return text.substr(at, keyword.size()) == keyword &&
           (at + keyword.size() == text.size() || !IsRegular(text[at + keyword.size()]));
}

// An unsigned integer of digits only (an object or generation number).
bool ParseWhole(std::string_view text, size_t& at, long& value) {
    // Takes ten digits at most: an eleventh is still a digit at `at`, which makes the call fail.
    // `at` has moved past the digits read even then, so callers that may have to back out pass a
    // copy.
    size_t start = at;
    value = 0;
    while (at < text.size() && IsDigit(text[at]) && at - start < 10)
        value = value * 10 + (text[at++] - '0');
    return at > start && (at == text.size() || !IsDigit(text[at]));
}

// Starts on the opening parenthesis and ends past its partner. Balanced inner ones belong to the
// text: in "(a(b)c)" nesting goes 1, 2, 1, 0 and the result is "a(b)c". False when the text ends
// first.
bool ParseLiteralString(std::string_view text, size_t& at, std::string& out) {
    int nesting = 1;
    ++at;
    while (at < text.size()) {
        char c = text[at++];
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (--nesting == 0) return true;
        } else if (c == '\\') {
            if (at >= text.size()) return false;
            char e = text[at++];
            switch (e) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            // A backslash before a line break joins the two lines: neither goes into the string,
            // and CR LF counts as one break. The `continue` goes on with the while loop and so
            // passes over the append below.
            case '\r':
                if (at < text.size() && text[at] == '\n') ++at;
                continue;
            case '\n':
                continue;
            default:
                // One to three octal digits: "\053" is 43, a plus sign, and "\0533" is that plus
                // sign followed by a "3". Codes above 255 keep their low eight bits.
                if (e >= '0' && e <= '7') {
                    int code = e - '0';
                    for (int k = 0; k < 2 && at < text.size() && text[at] >= '0' && text[at] <= '7';
                         ++k)
                        code = code * 8 + (text[at++] - '0');
                    c = static_cast<char>(code & 0xFF);
                } else {
                    // Other escaped characters stand for themselves. As the nesting test has
                    // already been passed, "\(" and "\)" enter the text without counting as
                    // parentheses.
                    c = e;
                }
            }
        }
        if (nesting > 0) out += c;
    }
    return false;
}

// `high` holds the first digit of a pair, or -1 between pairs. An odd last digit is completed with
// a zero: "<901FA>" gives the bytes 90, 1F and A0.
bool ParseHexString(std::string_view text, size_t& at, std::string& out) {
    ++at;
    int high = -1;
    while (at < text.size()) {
        char c = text[at++];
        if (c == '>') {
            if (high >= 0) out += static_cast<char>(high << 4);
            return true;
        }
        if (IsWhite(c)) continue;
        int digit = HexValue(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            out += static_cast<char>(high << 4 | digit);
            high = -1;
        }
    }
    return false;
}

// Starts on the slash. "#" and two hex digits stand for one byte, so "/A#20B" is the name "A B"; a
// "#" without them is kept as it is. A lone slash is the empty name, so this returns true whatever
// follows.
bool ParseName(std::string_view text, size_t& at, std::string& out) {
    ++at;
    while (at < text.size() && IsRegular(text[at])) {
        char c = text[at++];
        if (c == '#' && at + 1 < text.size() && HexValue(text[at]) >= 0 &&
            HexValue(text[at + 1]) >= 0) {
            c = static_cast<char>(HexValue(text[at]) << 4 | HexValue(text[at + 1]));
            at += 2;
        }
        out += c;
    }
    return true;
}

// Takes an optional sign, digits and one point, with at least one digit: "5." and ".5" pass, "."
// and "12abc" do not. There is no exponent form. On failure `at` is left where the reading
// stopped.
bool ParseNumber(std::string_view text, size_t& at, double& value) {
    size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool digits = false;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
        digits = true;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) {
            ++at;
            digits = true;
        }
    }
    if (!digits || (at < text.size() && IsRegular(text[at]))) return false;
    std::string_view number = text.substr(start, at - start);
    // from_chars accepts a leading minus but no plus.
    if (number[0] == '+') number.remove_prefix(1);
    std::string copy(number);
    // from_chars takes no leading '.': "-.5" as "-0.5".
    size_t dot = copy.find('.');
    if (dot == 0 || (dot == 1 && copy[0] == '-')) copy.insert(dot, "0");
    return std::from_chars(copy.data(), copy.data() + copy.size(), value).ec == std::errc{};
}

// Writes each byte as two capital hex digits without decoding it: the bytes 00 41 become "0041".
// The unsigned char keeps bytes from 0x80 up from giving a negative index.
std::string Utf16Hex(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += Hex[c >> 4];
        out += Hex[c & 15];
    }
    return out;
}

} // namespace

// Searches from the back, so that the last of several equal keys wins. Gives nullptr for a missing
// key and for a value that is no dictionary. The pointer leads into Items and lasts only as long
// as they stay unchanged.
const TPdfValue* TPdfValue::Find(std::string_view key) const {
    if (Kind != TKind::Dictionary) return nullptr;
    for (size_t k = Keys.size(); k-- > 0;)
        if (Keys[k] == key) return &Items[k];
    return nullptr;
}

// Recursive descent: the first character picks the kind, and arrays and dictionaries call back
// with one less depth, so nesting cannot exhaust the stack. On success `at` is just past the
// value; on failure it may be anywhere inside. `values`, when given, is a budget that all calls
// with the same counter draw on.
bool ParsePdfValue(std::string_view text, size_t& at, TPdfValue& value, int depth, size_t* values) {
    SkipWhite(text, at);
    if (at >= text.size() || depth <= 0) return false;
    // The counter is tested before it is lowered: a budget of 2 admits two values, and the third
    // call fails and wraps the counter round to the largest size_t.
    if (values && (*values)-- == 0) return false;
    value = TPdfValue{};
    char c = text[at];
    if (c == '/') {
        value.Kind = TKind::Name;
        return ParseName(text, at, value.Text);
    }
    if (c == '(') {
        value.Kind = TKind::String;
        return ParseLiteralString(text, at, value.Text);
    }
    // Has to come before the single '<' below, which would take a dictionary for a hex string.
    if (c == '<' && at + 1 < text.size() && text[at + 1] == '<') {
        value.Kind = TKind::Dictionary;
        at += 2;
        for (;;) {
            SkipWhite(text, at);
            if (at + 1 < text.size() && text[at] == '>' && text[at + 1] == '>') {
                at += 2;
                return true;
            }
            if (at >= text.size() || text[at] != '/') return false;
            std::string key;
            ParseName(text, at, key);
            TPdfValue item;
            if (!ParsePdfValue(text, at, item, depth - 1, values)) return false;
            // Key and item are added together, and only once the item has parsed, so that Keys[k]
            // belongs to Items[k], as Find expects.
            value.Keys.push_back(std::move(key));
            value.Items.push_back(std::move(item));
        }
    }
    if (c == '<') {
        value.Kind = TKind::String;
        return ParseHexString(text, at, value.Text);
    }
    if (c == '[') {
        value.Kind = TKind::Array;
        ++at;
        for (;;) {
            SkipWhite(text, at);
            if (at < text.size() && text[at] == ']') {
                ++at;
                return true;
            }
            TPdfValue item;
            if (!ParsePdfValue(text, at, item, depth - 1, values)) return false;
            value.Items.push_back(std::move(item));
        }
    }
    // `c` is 't' or 'f' by now, which settles both the value and the number of characters to pass.
    if (KeywordAt(text, at, "true") || KeywordAt(text, at, "false")) {
        value.Kind = TKind::Boolean;
        value.Number = c == 't';
        at += c == 't' ? 4 : 5;
        return true;
    }
    // The kind stays as the fresh TPdfValue above set it.
    if (KeywordAt(text, at, "null")) {
        at += 4;
        return true;
    }
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
        value.Kind = TKind::Number;
        if (!ParseNumber(text, at, value.Number)) return false;
        // "N G R" is a reference.
        if (IsDigit(c) && value.Number == std::floor(value.Number)) {
            // `look` reads ahead so that `at` stays behind the first number unless an R really
            // follows. In "[1 2 3]" the 1 stays a number and the 2 is read again as the next item;
            // in "12 0 R" the value keeps 12, the generation is dropped and `at` moves past the R.
            size_t look = at;
            long generation = 0;
            SkipWhite(text, look);
            if (ParseWhole(text, look, generation)) {
                SkipWhite(text, look);
                if (KeywordAt(text, look, "R")) {
                    value.Kind = TKind::Reference;
                    at = look + 1;
                }
            }
        }
        return true;
    }
    // Stray keywords end here too, so an object with nothing between "obj" and "endobj" counts as
    // damaged.
    return false;
}

const TPdfObject* TPdfDocument::Object(long number) const {
    auto found = objects_.find(number);
    return found == objects_.end() ? nullptr : &found->second;
}

// Takes a single step and gives the object itself, with its stream, where Resolve gives only the
// value. A reference to an object the file lacks gives nullptr, as does a value that is no
// reference.
const TPdfObject* TPdfDocument::Referred(const TPdfValue& value) const {
    return value.Is(TKind::Reference) ? Object(static_cast<long>(value.Number)) : nullptr;
}

// Follows at most 16 references, so that two objects referring to each other come out as null
// instead of looping for ever. A value that is no reference is returned as it is, by reference, so
// the argument must outlive the result.
const TPdfValue& TPdfDocument::Resolve(const TPdfValue& value) const {
    static const TPdfValue Null;
    const TPdfValue* at = &value;
    for (int k = 0; k < 16 && at->Is(TKind::Reference); ++k) {
        const TPdfObject* object = Referred(*at);
        if (!object) return Null;
        at = &object->Value;
    }
    return at->Is(TKind::Reference) ? Null : *at;
}

// Gives a stream's data, plain or inflated. What it gives is added to inflated_, which runs over
// the whole document, so a stream read twice counts twice.
bool TPdfDocument::StreamData(const TPdfObject& object, std::string& data, std::string& error) {
    data.clear();
    if (!object.HasStream) {
        error = "a stream that is not one";
        return false;
    }
    const TPdfValue* filter = object.Value.Find("Filter");
    if (filter) filter = &Resolve(*filter);
    // "[/FlateDecode]" means the same as "/FlateDecode". An array of any other length stays an
    // array and is refused below as a foreign filter.
    if (filter && filter->Is(TKind::Array) && filter->Items.size() == 1) filter = &filter->Items[0];
    if (!filter || filter->Is(TKind::Null)) {
        // Unfiltered bytes count against the same limits, as they too are copied into memory.
        if (object.Stream.size() > limits_.StreamInflated ||
            inflated_ + object.Stream.size() > limits_.TotalInflated) {
            error = "streams of more than " + std::to_string(limits_.TotalInflated >> 20) + " MiB";
            return false;
        }
        inflated_ += object.Stream.size();
        data.assign(object.Stream);
        return true;
    }
    if (!filter->Is(TKind::Name) || filter->Text != "FlateDecode") {
        error = "a stream filtered otherwise than with FlateDecode";
        return false;
    }
    // Parameters such as a predictor change the bytes after inflating, and nothing here undoes
    // that; passing the data on would give wrong content.
    if (const TPdfValue* parameters = object.Value.Find("DecodeParms");
        parameters && !Resolve(*parameters).Is(TKind::Null)) {
        error = "a stream with decoding parameters";
        return false;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        error = "zlib cannot start";
        return false;
    }
    // next_in is not a pointer to const unless zlib is built so, hence the cast; inflate only
    // reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(object.Stream.data()));
    zs.avail_in = static_cast<uInt>(object.Stream.size());
    // The tighter of the two limits. If a stream may give 8 MiB and 5 MiB of the total are left,
    // it is 5 MiB. The subtraction cannot wrap, since inflated_ grows only by amounts already
    // checked against the total.
    const size_t largest = std::min(limits_.StreamInflated, limits_.TotalInflated - inflated_);
    char buffer[16384];
    int result = Z_OK;
    // Ends at the first answer other than Z_OK: Z_STREAM_END at a proper end, Z_BUF_ERROR when the
    // input is used up and no more output can come.
    while (result == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        result = inflate(&zs, Z_NO_FLUSH);
        size_t produced = sizeof buffer - zs.avail_out;
        // Tested before the append, so `data` never grows past the limit however far a small
        // stream would expand; at most one buffer is inflated in vain. This early way out has to
        // free zlib's state itself.
        if (data.size() + produced > largest) {
            inflateEnd(&zs);
            error = data.size() + produced > limits_.StreamInflated
                        ? "a stream that inflates to more than " +
                              std::to_string(limits_.StreamInflated >> 20) + " MiB"
                        : "streams that inflate to more than " +
                              std::to_string(limits_.TotalInflated >> 20) + " MiB";
            return false;
        }
        data.append(buffer, produced);
        if (result == Z_BUF_ERROR && zs.avail_in == 0) break;
    }
    inflateEnd(&zs);
    // A stream cut short still gives what it held: cairo's always end, and a damaged one
    // draws differently, which the comparison says.
    if (result != Z_STREAM_END && result != Z_BUF_ERROR) {
        error = "a stream that does not inflate";
        return false;
    }
    inflated_ += data.size();
    return true;
}

// The data begins with N pairs of object number and offset, and the values lie from First on. With
// First 8, "7 0 8 5 true (x)" holds object 7 at 8 + 0, which is true, and object 8 at 8 + 5, which
// is the string "x".
bool TPdfDocument::ReadObjectStream(long number, const TPdfObject& stream, std::string& error) {
    std::string data;
    if (!StreamData(stream, data, error)) return false;
    const TPdfValue* count = stream.Value.Find("N");
    const TPdfValue* first = stream.Value.Find("First");
    if (!count || !first || !Resolve(*count).Is(TKind::Number) ||
        !Resolve(*first).Is(TKind::Number)) {
        error = "object stream " + std::to_string(number) + " without /N and /First";
        return false;
    }
    double n = Resolve(*count).Number, start = Resolve(*first).Number;
    // Both numbers come from the file as doubles and are bounded here before they are cast to
    // integers. In this negated form a NaN would be refused as well.
    if (!(n >= 0 && n <= static_cast<double>(limits_.Objects)) ||
        !(start >= 0 && start <= static_cast<double>(data.size()))) {
        error = "object stream " + std::to_string(number) + " claims what it does not hold";
        return false;
    }
    std::string_view text(data);
    size_t at = 0;
    for (long k = 0; k < static_cast<long>(n); ++k) {
        long inner = 0, offset = 0;
        SkipWhite(text, at);
        // A header with fewer than N pairs ends the reading without an error, and the objects
        // found so far stay.
        if (!ParseWhole(text, at, inner)) break;
        SkipWhite(text, at);
        if (!ParseWhole(text, at, offset)) break;
        // A position of its own: the value is parsed there while `at` goes on through the pairs.
        size_t where = static_cast<size_t>(start) + static_cast<size_t>(offset);
        TPdfValue value;
        if (where >= text.size() || !ParsePdfValue(text, where, value, limits_.Depth, &values_)) {
            error = TooManyValues() ? TooManyValuesText()
                                    : "object " + std::to_string(inner) + " in object stream " +
                                          std::to_string(number) + " is damaged";
            return false;
        }
        auto found = objects_.find(inner);
        // An object written directly after the stream replaces the stream's.
        if (found != objects_.end() && found->second.Position > stream.Position) continue;
        // Replacing an object does not enlarge the map, so that is allowed even at the limit.
        if (objects_.size() >= limits_.Objects && found == objects_.end()) {
            error = "more than " + std::to_string(limits_.Objects) + " objects";
            return false;
        }
        TPdfObject object;
        object.Value = std::move(value);
        // The objects take their stream's position. When two object streams hold the same number,
        // the one later in the file wins, whichever is unpacked first: with streams at 100 and
        // 500, the object from 500 is kept by the comparison above.
        object.Position = stream.Position;
        object.InObjectStream = true;
        objects_[inner] = std::move(object);
    }
    return true;
}

// Finds objects by searching for "obj" and reading the header before it, without using a
// cross-reference table, so wrong offsets in one do no harm. A later object replaces an earlier
// one of the same number, as in a file with updates appended. Starting over clears the map, so
// pointers from an earlier Read become invalid.
bool TPdfDocument::Read(std::string_view bytes, std::string& error) {
    objects_.clear();
    trailer_ = TPdfValue{};
    inflated_ = 0;
    values_ = limits_.Values;
    if (bytes.substr(0, 5) != "%PDF-") {
        error = "not a PDF";
        return false;
    }
    // `resume` is the first byte past the last object read, and nothing before it is searched
    // again; `trailerAt` is where the trailer held at present lies.
    size_t resume = 0, trailerAt = 0;
    bool haveTrailer = false;
    // Trailers wherever they lie outside streams.
    auto takeTrailers = [&](size_t from, size_t to) -> bool {
        // Only the search for the word stops at `to`; the dictionary after it is parsed from the
        // whole file. Trailers are met in file order and each replaces the one before, so the last
        // one stands.
        std::string_view region = bytes.substr(0, to);
        for (size_t at = region.find("trailer", from); at != region.npos;
             at = region.find("trailer", at + 7)) {
            // The tail of a longer word is not a trailer.
            if (at > 0 && IsRegular(bytes[at - 1])) continue;
            size_t value = at + 7;
            TPdfValue dictionary;
            if (!ParsePdfValue(bytes, value, dictionary, limits_.Depth, &values_) ||
                !dictionary.Is(TKind::Dictionary)) {
                error = TooManyValues() ? TooManyValuesText() : "a damaged trailer";
                return false;
            }
            trailer_ = std::move(dictionary);
            trailerAt = at;
            haveTrailer = true;
        }
        return true;
    };
    // Object streams are unpacked after the scan, when the objects their entries may refer to are
    // known and so are the later objects that replace theirs.
    std::vector<long> objectStreams;
    for (size_t at = bytes.find("obj", 0); at != bytes.npos; at = bytes.find("obj", at + 3)) {
        // This "obj" lies inside an object already read, perhaps among a stream's bytes, where it
        // means nothing.
        if (at < resume) continue;
        // Passes over longer words such as "object". An "endobj" gets through here but fails
        // below, having no white space before its "obj".
        if (at + 3 < bytes.size() && IsRegular(bytes[at + 3])) continue;
        // Back over " G " and "N" to the start of the header.
        size_t k = at;
        // Both steps back have a bound, ten digits and 64 white bytes, so that a long run of
        // either is not walked again for every "obj" after it.
        auto backOverDigits = [&]() {
            size_t end = k;
            while (k > 0 && IsDigit(bytes[k - 1]) && end - k < 10)
                --k;
            return k < end;
        };
        auto backOverWhite = [&]() {
            size_t end = k;
            while (k > 0 && IsWhite(bytes[k - 1]) && end - k < 64)
                --k;
            return k < end;
        };
        // The header is read from right to left, and the order of the calls is that of "12 0 obj"
        // backwards: a space, the 0, a space, the 12. `k` ends on the 1.
        if (!backOverWhite() || !backOverDigits() || !backOverWhite() || !backOverDigits())
            continue;
        // The digits are the tail of a longer word or of a number with more than ten digits.
        if (k > 0 && IsRegular(bytes[k - 1])) continue;
        if (k < resume) continue;
        size_t header = k;
        long number = 0;
        // Moves `k` past the number, which is why `header` was saved first. The generation is not
        // kept: objects are known by number alone.
        ParseWhole(bytes, k, number);
        // Takes the trailers between the last object and this one before the object itself, so
        // that trailers and cross-reference streams are weighed in file order.
        if (!takeTrailers(resume, header)) return false;

        TPdfObject object;
        object.Position = header;
        size_t value = at + 3;
        if (!ParsePdfValue(bytes, value, object.Value, limits_.Depth, &values_)) {
            error = TooManyValues() ? TooManyValuesText()
                                    : "object " + std::to_string(number) + " is damaged";
            return false;
        }
        size_t after = value;
        SkipWhite(bytes, after);
        if (KeywordAt(bytes, after, "stream")) {
            size_t start = after + 6;
            // The line break after "stream" is not data; CR LF, LF and a lone CR are all passed
            // over.
            if (start < bytes.size() && bytes[start] == '\r') ++start;
            if (start < bytes.size() && bytes[start] == '\n') ++start;
            size_t end = bytes.npos;
            const TPdfValue* length = object.Value.Find("Length");
            // Only a Length written directly is used, as an object it refers to may lie further on
            // and be still unread. It counts only if "endstream" follows at that place; otherwise
            // the end is searched for.
            if (length && length->Is(TKind::Number) && length->Number >= 0 &&
                length->Number <= static_cast<double>(bytes.size() - start)) {
                size_t guess = start + static_cast<size_t>(length->Number), look = guess;
                SkipWhite(bytes, look);
                if (KeywordAt(bytes, look, "endstream")) end = guess;
            }
            size_t closing = end != bytes.npos ? end : bytes.find("endstream", start);
            if (closing == bytes.npos) {
                error = "object " + std::to_string(number) + " has a stream without its end";
                return false;
            }
            // Without a usable Length, one line break before "endstream" is taken as not belonging
            // to the data: "ab", CR, LF, "endstream" gives "ab". LF has to go first, as it comes
            // last.
            if (end == bytes.npos) {
                end = closing;
                if (end > start && bytes[end - 1] == '\n') --end;
                if (end > start && bytes[end - 1] == '\r') --end;
            }
            object.HasStream = true;
            object.Stream = bytes.substr(start, end - start);
            // Past the nine letters of "endstream". The search succeeds, since one was found at or
            // after `end` above.
            resume = bytes.find("endstream", end) + 9;
            const TPdfValue* type = object.Value.Find("Type");
            // A cross-reference stream's dictionary holds the trailer's entries, in files that may
            // have no "trailer" word at all.
            if (type && type->Is(TKind::Name) && type->Text == "XRef" &&
                object.Position > trailerAt) {
                trailer_ = object.Value;
                trailerAt = object.Position;
                haveTrailer = true;
            }
            if (type && type->Is(TKind::Name) && type->Text == "ObjStm")
                objectStreams.push_back(number);
        } else {
            resume = value;
        }
        auto found = objects_.find(number);
        if (found == objects_.end() && objects_.size() >= limits_.Objects) {
            error = "more than " + std::to_string(limits_.Objects) + " objects";
            return false;
        }
        objects_[number] = std::move(object);
        // The loop adds 3 before it searches: with `resume` at 500, `at` becomes 497 and the
        // search goes on from 500. The max keeps it from going backwards.
        at = std::max(at, resume > 3 ? resume - 3 : 0);
    }
    // The part after the last object, where a classic trailer usually lies.
    if (!takeTrailers(resume, bytes.size())) return false;
    for (long number : objectStreams) {
        // Looked up afresh, because a later object of the same number may have replaced the stream
        // with something else.
        const TPdfObject* stream = Object(number);
        if (!stream || !stream->HasStream) continue;
        // The stream's bytes stay in the file; the object is copied because reading it adds
        // objects to the map.
        TPdfObject copy = *stream;
        if (!ReadObjectStream(number, copy, error)) return false;
    }
    if (!haveTrailer) {
        error = "a PDF without a trailer";
        return false;
    }
    return true;
}

// --- What a page draws --------------------------------------------------------------------

namespace {

// What is shared while one page is collected. The references must outlive the reader, and Forms
// holds the object numbers of the forms read so far, across all levels.
struct TReader {
    TPdfDocument& Document;
    TPdfDrawing& Drawing;
    std::string& Error;
    std::set<long> Forms;

    // Resolves both the dictionary and the entry. A missing entry gives a null value rather than a
    // pointer, so calls can be chained: Get(Get(trailer, "Info"), "Keywords") is null when there
    // is no Info.
    const TPdfValue& Get(const TPdfValue& dictionary, std::string_view key) {
        static const TPdfValue Null;
        const TPdfValue* value = Document.Resolve(dictionary).Find(key);
        return value ? Document.Resolve(*value) : Null;
    }

    // Returns false so that a caller can set the reason and leave in one statement.
    bool Fail(std::string reason) {
        Error = std::move(reason);
        return false;
    }

    // The first page: the first leaf of the page tree, and what it inherits.
    bool FindPage(const TPdfValue& node, int depth, const TPdfValue*& page, TPdfValue& box,
                  TPdfValue& resources) {
        // Also ends a tree whose first kid leads back to one of its ancestors.
        if (depth > 32) return Fail("a page tree deeper than 32");
        const TPdfValue& resolved = Document.Resolve(node);
        if (!resolved.Is(TPdfValue::TKind::Dictionary)) return Fail("a page that is not one");
        // Set on the way down, so the node nearest the page overrides what its ancestors gave.
        if (const TPdfValue& own = Get(resolved, "MediaBox"); own.Is(TPdfValue::TKind::Array))
            box = own;
        if (const TPdfValue& own = Get(resolved, "Resources"); own.Is(TPdfValue::TKind::Dictionary))
            resources = own;
        const TPdfValue& kids = Get(resolved, "Kids");
        if (!kids.Is(TPdfValue::TKind::Array)) {
            // A node without Kids is the page. The pointer leads into the document's objects, or
            // to `node` itself, and copies nothing.
            page = &resolved;
            return true;
        }
        if (kids.Items.empty()) return Fail("a PDF without pages");
        return FindPage(kids.Items[0], depth + 1, page, box, resources);
    }

    // Operands pile up between a begin and an end word until an entry is whole, two for a
    // character and three for a range: after "beginbfchar", "<03> <0041>" maps code 3 to "0041".
    // Values outside such a section are parsed and dropped.
    bool ReadCMap(const std::string& text, TPdfFont& font) {
        std::string_view cmap(text);
        size_t at = 0;
        enum { None, Chars, Ranges } state = None;
        std::vector<TPdfValue> operands;
        while (at < cmap.size()) {
            SkipWhite(cmap, at);
            if (at >= cmap.size()) break;
            // A word, not a value. Names and strings begin with a delimiter and go to
            // ParsePdfValue. Each word also discards a half-collected entry, so it cannot run into
            // the next section.
            if (IsRegular(cmap[at]) && !IsDigit(cmap[at])) {
                size_t end = at;
                while (end < cmap.size() && IsRegular(cmap[end]))
                    ++end;
                std::string_view word = cmap.substr(at, end - at);
                at = end;
                if (word == "beginbfchar") state = Chars;
                if (word == "beginbfrange") state = Ranges;
                if (word == "endbfchar" || word == "endbfrange") state = None;
                operands.clear();
                continue;
            }
            TPdfValue value;
            if (!ParsePdfValue(cmap, at, value, 4)) return Fail("a damaged ToUnicode map");
            if (state == None) continue;
            operands.push_back(std::move(value));
            // The first four bytes, highest first: <0102> is 258. The length is not kept, so <03>
            // and <0003> are the same code.
            auto code = [](const std::string& bytes) {
                uint32_t value = 0;
                for (unsigned char c : bytes.substr(0, 4))
                    value = value << 8 | c;
                return value;
            };
            if (state == Chars && operands.size() == 2) {
                font.Unicode[code(operands[0].Text)] = Utf16Hex(operands[1].Text);
                operands.clear();
            } else if (state == Ranges && operands.size() == 3) {
                uint32_t low = code(operands[0].Text), high = code(operands[1].Text);
                // A few bytes of map can claim a huge range, so one range may cover 65536 codes at
                // most, and none is begun once the font holds more than 0x20000.
                if (high < low || high - low > 0xFFFF || font.Unicode.size() > 0x20000)
                    return Fail("a ToUnicode range too large");
                std::string target = operands[2].Text;
                for (uint32_t c = low; c <= high; ++c) {
                    // The array gives each code its own text, the first one to `low`. Codes past
                    // its end stay unmapped.
                    if (operands[2].Is(TPdfValue::TKind::Array)) {
                        if (c - low >= operands[2].Items.size()) break;
                        font.Unicode[c] = Utf16Hex(operands[2].Items[c - low].Text);
                        continue;
                    }
                    // The range <05> <07> <0041> gives code 5 "0041", code 6 "0042" and code 7
                    // "0043".
                    font.Unicode[c] = Utf16Hex(target);
                    // The next code's text: the last byte counts up.
                    if (!target.empty()) target.back() = static_cast<char>(target.back() + 1);
                }
                operands.clear();
            }
        }
        return true;
    }

    // Copies what the comparison needs of a font, not its glyph program. "ABCDEF+DejaVuSans" is
    // kept as "DejaVuSans", or the same font in two files would differ by its tag alone.
    bool ReadFont(const std::string& name, const TPdfValue& dictionary) {
        TPdfFont font;
        font.Resource = name;
        font.BaseFont = Get(dictionary, "BaseFont").Text;
        // The subset's tag: six capitals and a plus, chosen anew by each writer.
        if (font.BaseFont.size() > 7 && font.BaseFont[6] == '+' &&
            std::all_of(font.BaseFont.begin(), font.BaseFont.begin() + 6,
                        [](char c) { return c >= 'A' && c <= 'Z'; }))
            font.BaseFont.erase(0, 7);
        font.Subtype = Get(dictionary, "Subtype").Text;
        // Find rather than Get, since Get would resolve the reference to a bare value and lose the
        // object that holds the stream.
        const TPdfValue* toUnicode = Document.Resolve(dictionary).Find("ToUnicode");
        if (const TPdfObject* map = toUnicode ? Document.Referred(*toUnicode) : nullptr) {
            std::string text;
            if (!Document.StreamData(*map, text, Error)) return false;
            if (!ReadCMap(text, font)) return false;
        }
        // A simple font lists its widths from FirstChar on: FirstChar 32 with [278 355] gives code
        // 32 the width 278 and code 33 the width 355.
        const TPdfValue& widths = Get(dictionary, "Widths");
        if (widths.Is(TPdfValue::TKind::Array)) {
            double first = Get(dictionary, "FirstChar").Number;
            for (size_t k = 0; k < widths.Items.size() && k < 0x10000; ++k)
                font.Widths[static_cast<uint32_t>(first + static_cast<double>(k))] =
                    Document.Resolve(widths.Items[k]).Number;
        }
        // A composite font keeps its widths in its descendant's W, in two forms that may be mixed.
        // [1 [500 600] 10 12 700] gives code 1 the width 500, code 2 the width 600, and codes 10
        // to 12 the width 700. An entry takes two or three items, so the loop body moves `k`
        // itself.
        const TPdfValue& descendants = Get(dictionary, "DescendantFonts");
        if (descendants.Is(TPdfValue::TKind::Array) && !descendants.Items.empty()) {
            const TPdfValue& cid = Document.Resolve(descendants.Items[0]);
            const TPdfValue& w = Get(cid, "W");
            for (size_t k = 0; k + 1 < w.Items.size() && font.Widths.size() < 0x20000;) {
                double start = Document.Resolve(w.Items[k]).Number;
                const TPdfValue& next = Document.Resolve(w.Items[k + 1]);
                if (next.Is(TPdfValue::TKind::Array)) {
                    for (size_t j = 0; j < next.Items.size() && j < 0x10000; ++j)
                        font.Widths[static_cast<uint32_t>(start) + static_cast<uint32_t>(j)] =
                            Document.Resolve(next.Items[j]).Number;
                    k += 2;
                } else if (k + 2 < w.Items.size()) {
                    double end = next.Number, width = Document.Resolve(w.Items[k + 2]).Number;
                    // Checked before the loop runs and casts, so a short entry cannot fill the map
                    // without bound.
                    if (!(start >= 0 && end >= start && end - start <= 0xFFFF))
                        return Fail("font " + name + " has a width range too large");
                    for (double c = start; c <= end; ++c)
                        font.Widths[static_cast<uint32_t>(c)] = width;
                    k += 3;
                } else {
                    break;
                }
            }
        }
        Drawing.Fonts.push_back(std::move(font));
        return true;
    }

    // The fonts and forms a content stream's resources name, the forms' contents appended.
    bool ReadResources(const TPdfValue& resources, const std::string& prefix, int depth) {
        // The page is depth 0 and each form inside another adds one. `prefix` is the path of
        // forms: font f0 of form x5 becomes "x5/f0", which keeps it apart from the page's own f0.
        if (depth > 4) return Fail("forms nested deeper than 4");
        const TPdfValue& fonts = Get(resources, "Font");
        for (size_t k = 0; k < fonts.Keys.size(); ++k)
            if (!ReadFont(prefix + fonts.Keys[k], Document.Resolve(fonts.Items[k]))) return false;
        const TPdfValue& forms = Get(resources, "XObject");
        for (size_t k = 0; k < forms.Keys.size(); ++k) {
            // Subtype is not looked at: an XObject that is a reference to a stream is taken as a
            // form.
            const TPdfObject* form = Document.Referred(forms.Items[k]);
            if (!form || !form->HasStream) continue;
            long number = static_cast<long>(forms.Items[k].Number);
            // A form painted twice, or painting itself, is read once.
            if (!Forms.insert(number).second) continue;
            std::string content;
            if (!Document.StreamData(*form, content, Error)) return false;
            std::string name = prefix + forms.Keys[k];
            // The line break ends the content before it, and the "%" line is a comment in PDF
            // syntax. As it names the form, a form under another name shows up as a difference in
            // content.
            Drawing.Content += "\n% form /" + name + "\n" + content;
            if (!ReadResources(Get(form->Value, "Resources"), name + "/", depth + 1)) return false;
        }
        return true;
    }
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Gives width by height: [0 0 500 500] is "500x500". The origin is not shown, so boxes that are
// only shifted read alike.
std::string BoxText(const std::vector<double>& box) {
    if (box.size() != 4) return "without a size";
    return Number(box[2] - box[0]) + "x" + Number(box[3] - box[1]);
}

} // namespace

// The result holds copies only, since the document it comes from ends with this call. The page's
// own content comes first and the forms' after it, an order that both drawings of a comparison
// must share.
bool ReadPdfDrawing(std::string_view bytes, TPdfDrawing& drawing, std::string& error) {
    drawing = TPdfDrawing{};
    TPdfDocument document;
    if (!document.Read(bytes, error)) return false;
    TReader reader{document, drawing, error, {}};
    const TPdfValue& keywords = reader.Get(reader.Get(document.Trailer(), "Info"), "Keywords");
    // rfind from position 0 tests only whether the text begins with the mark. Keywords of another
    // kind leave StoredLine empty, which is no error.
    if (keywords.Is(TPdfValue::TKind::String) && keywords.Text.rfind(StoredLineMark, 0) == 0)
        drawing.StoredLine = keywords.Text;
    const TPdfValue& pages = reader.Get(reader.Get(document.Trailer(), "Root"), "Pages");
    const TPdfValue* page = nullptr;
    TPdfValue box, resources;
    if (!reader.FindPage(pages, 0, page, box, resources)) return false;
    for (const TPdfValue& item : box.Items)
        drawing.Box.push_back(document.Resolve(item).Number);
    if (drawing.Box.size() != 4) return reader.Fail("a page without a MediaBox");
    // The entry is kept unresolved, because only the reference leads to the object with the
    // stream. A page without Contents is simply empty.
    const TPdfValue* contents = page->Find("Contents");
    std::vector<const TPdfValue*> streams;
    if (contents && document.Resolve(*contents).Is(TPdfValue::TKind::Array)) {
        for (const TPdfValue& item : document.Resolve(*contents).Items)
            streams.push_back(&item);
    } else if (contents) {
        streams.push_back(contents);
    }
    for (const TPdfValue* stream : streams) {
        const TPdfObject* object = document.Referred(*stream);
        if (!object || !object->HasStream)
            return reader.Fail("page contents that are not a stream");
        std::string content;
        if (!document.StreamData(*object, content, error)) return false;
        drawing.Content += content;
    }
    return reader.ReadResources(resources, "", 0);
}

// Goes from coarse to fine and words only the first difference; an empty string means there is
// none. StoredLine is not compared.
std::string PdfDrawingDifference(const TPdfDrawing& file, const TPdfDrawing& drawn) {
    if (file.Box != drawn.Box)
        return "the page is " + BoxText(file.Box) + ", the drawing's " + BoxText(drawn.Box);
    if (file.Content != drawn.Content) {
        // mismatch with both ends given copes with unequal lengths. "abc" against "abd" stops at
        // index 2 and is reported as byte 3; if the file's content is a mere beginning of the
        // other, the byte named is one past its end.
        size_t at = static_cast<size_t>(std::mismatch(file.Content.begin(), file.Content.end(),
                                                      drawn.Content.begin(), drawn.Content.end())
                                            .first -
                                        file.Content.begin());
        return "the page content differs at byte " + std::to_string(at + 1) + " of " +
               std::to_string(file.Content.size()) + " (the drawing's " +
               std::to_string(drawn.Content.size()) + ")";
    }
    auto names = [](const TPdfDrawing& drawing) {
        std::string text;
        for (const TPdfFont& font : drawing.Fonts)
            text += (text.empty() ? "/" : " /") + font.Resource;
        return text.empty() ? std::string("none") : text;
    };
    // Equal counts make it valid to index both lists with the same k below. Fonts are compared by
    // place, so their order matters too.
    if (file.Fonts.size() != drawn.Fonts.size())
        return "the page uses fonts " + names(file) + ", the drawing " + names(drawn);
    for (size_t k = 0; k < file.Fonts.size(); ++k) {
        const TPdfFont &a = file.Fonts[k], &b = drawn.Fonts[k];
        const std::string font = "font /" + a.Resource;
        if (a.Resource != b.Resource)
            return "the page uses fonts " + names(file) + ", the drawing " + names(drawn);
        if (a.BaseFont != b.BaseFont || a.Subtype != b.Subtype)
            return font + " is " + a.Subtype + " " + a.BaseFont + ", the drawing's " + b.Subtype +
                   " " + b.BaseFont;
        // The brackets tell a code mapped to an empty text, "<>", from one that is not mapped.
        auto unicode = [](const TPdfFont& font, uint32_t code) {
            auto found = font.Unicode.find(code);
            return found == font.Unicode.end() ? std::string("unmapped")
                                               : "<" + found->second + ">";
        };
        // The codes of both fonts, so that one mapped in only one of them is noticed. The set is
        // sorted, so the lowest differing code is the one reported.
        std::set<uint32_t> codes;
        for (const auto& [code, text] : a.Unicode)
            codes.insert(code);
        for (const auto& [code, text] : b.Unicode)
            codes.insert(code);
        for (uint32_t code : codes)
            if (unicode(a, code) != unicode(b, code))
                return font + " code " + std::to_string(code) + " is " + unicode(a, code) +
                       ", the drawing's " + unicode(b, code);
        // Widths as one writer rounds them and another does not: within a thousandth of an em.
        std::set<uint32_t> widthCodes;
        for (const auto& [code, width] : a.Widths)
            widthCodes.insert(code);
        for (const auto& [code, width] : b.Widths)
            widthCodes.insert(code);
        for (uint32_t code : widthCodes) {
            auto x = a.Widths.find(code), y = b.Widths.find(code);
            // A width that is not given counts as 0, so leaving out a zero width makes no
            // difference.
            double wa = x == a.Widths.end() ? 0 : x->second;
            double wb = y == b.Widths.end() ? 0 : y->second;
            // 500 against 501 passes, 500 against 501.5 does not. Negated, the test also reports a
            // NaN.
            if (!(std::abs(wa - wb) <= 1.0))
                return font + " code " + std::to_string(code) + " is " + Number(wa) +
                       " wide, the drawing's " + Number(wb);
        }
    }
    return "";
}
