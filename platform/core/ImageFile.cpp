#include "platform/core/ImageFile.h"

#include "platform/core/Deflate.h"

#include "platform/core/Graphics.h"

#include <png.h>
#include <zlib.h>

#include <emmintrin.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// --- Checks shared by both formats ------------------------------------------------------

void CheckPixels(const TIndexedImage& image) {
    if (image.Width <= 0 || image.Height <= 0)
        throw std::invalid_argument("A picture file needs at least one pixel.");
    if (image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height)
        throw std::invalid_argument("The picture's pixels do not match its size.");
}

// --- Text chunks ------------------------------------------------------------------------

void CheckKeyword(const std::string& keyword) {
    bool valid = !keyword.empty() && keyword.size() <= 79 && keyword.front() != ' ' &&
                 keyword.back() != ' ' && keyword.find("  ") == std::string::npos &&
                 std::all_of(keyword.begin(), keyword.end(),
                             [](char character) { return character >= 32 && character <= 126; });
    if (!valid) throw std::invalid_argument("A PNG text keyword cannot be \"" + keyword + "\".");
}

// The value in Latin-1 when it is UTF-8 made of Latin-1 characters only; false otherwise.
bool ToLatin1(const std::string& utf8, std::string& latin1) {
    latin1.clear();
    for (size_t k = 0; k < utf8.size(); ++k) {
        unsigned char byte = utf8[k];
        if (byte < 0x80) {
            latin1 += static_cast<char>(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && k + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[k + 1]) & 0xC0) == 0x80) {
            latin1 += static_cast<char>(((byte & 0x03) << 6) | (utf8[k + 1] & 0x3F));
            ++k;
        } else {
            return false;
        }
    }
    return true;
}

std::string FromLatin1(const char* latin1, size_t length) {
    std::string utf8;
    for (size_t k = 0; k < length; ++k) {
        unsigned char byte = latin1[k];
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// --- libpng -----------------------------------------------------------------------------
//
// libpng reports errors by a long jump back to the function that set it up. The functions
// that do so below hold no object with a destructor of its own, so that the jump skips
// nothing; what they fill belongs to their callers.

struct PngContext {
    char error[200] = "";
    const uint8_t* input = nullptr;
    size_t inputSize = 0;
    size_t inputRead = 0;
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->error, sizeof context->error, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > context->inputSize - context->inputRead) png_error(png, "the file is truncated");
    std::memcpy(data, context->input + context->inputRead, length);
    context->inputRead += length;
}

// The rows a file receives, top first: an image's own, or a bitmap's with each pixel
// enlarged to scale x scale. Enlarged rows are made one at a time into `enlarged`, a row of
// the file, so that the picture is never copied whole.
struct RowSource {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
    const TBitmap* bitmap = nullptr;
    int scale = 1;
    uint8_t* enlarged = nullptr;
    int enlargedFrom = -1;

    const uint8_t* Row(int row) {
        if (pixels) return pixels + static_cast<size_t>(row) * width;
        int from = row / scale;
        if (scale == 1) return bitmap->ScanLine(from);
        if (from != enlargedFrom) {
            const uint8_t* source = bitmap->ScanLine(from);
            for (int column = 0; column < bitmap->Width(); ++column)
                std::fill_n(enlarged + static_cast<size_t>(column) * scale, scale, source[column]);
            enlargedFrom = from;
        }
        return enlarged;
    }
};

// --- Writing PNG -----------------------------------------------------------------------
//
// A plane is mostly white rows and long runs of one index, and a row is mostly the row above
// it. A general compressor looks at every byte three times (matching, checksum, copying);
// this writer works on runs instead: each stretch of a row is coded as a copy of the row
// above, a run of the byte before it, or literal bytes, in one deflate block whose codes are
// tuned to the planes (TunedBits below), and the zlib checksum is summed run by run in closed
// form. The file is a valid PNG that any reader takes; for the same image it is always the
// same bytes.

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Appends a chunk whose data the caller has already appended after `start`, the place of
// its length.
void EndChunk(std::vector<uint8_t>& out, size_t start) {
    size_t length = out.size() - start - 8;
    uint32_t value = static_cast<uint32_t>(length);
    out[start] = static_cast<uint8_t>(value >> 24);
    out[start + 1] = static_cast<uint8_t>(value >> 16);
    out[start + 2] = static_cast<uint8_t>(value >> 8);
    out[start + 3] = static_cast<uint8_t>(value);
    PutBigEndian32(out, static_cast<uint32_t>(
                            crc32(0, out.data() + start + 4, static_cast<uInt>(length + 4))));
}

size_t BeginChunk(std::vector<uint8_t>& out, const char* type) {
    size_t start = out.size();
    out.insert(out.end(), {0, 0, 0, 0});
    out.insert(out.end(), type, type + 4);
    return start;
}

using deflate_code::BitWriter;
using deflate_code::Code;
using deflate_code::DistanceBase;
using deflate_code::DistanceExtra;
using deflate_code::LengthBase;
using deflate_code::LengthExtra;
using deflate_code::Reversed;

// The bits of each literal/length symbol in every file: bytes 0..255, the end of the block
// (256), copy lengths (257..285). Made by scripts/png-code-lengths.py from 32 planes that
// polarcurve-render drew (seven curves, the default rose among them, each at scales 1, 2, 4
// and 8, and four pictures of their own: a message box, no axes, a far window, a near one):
// a Huffman code of at most 15 bits for the symbols' shares there, each picture weighing
// alike and the pictures at scale 1 as much as the enlarged ones. The plane's blue (180) and
// white (255) take 3 bits, black (0, also each row's filter byte) 4, red (5) 5, the colour
// cube's white (215) 6, and a copy of 258 bytes, a white row's piece, 2; every other byte 13
// bits (254: 12), so that any picture can still be written. The writer's choice of runs,
// copies and literals does not depend on these, so the script counts them in files of any
// version of the writer.
constexpr uint8_t TunedBits[286] = {
    4,  13, 13, 13, 13, 5,  13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 3,  13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 6,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 12, 3,  11, 6,  7,  7,  9,  8,  8,  9,
    9,  8,  8,  8,  9,  8,  7,  8,  8,  7,  7,  7,  6,  6,  7,  7,  7,  5,  6,  5,  3,  2};
// The code that sends those lengths, and each picture's two distance codes, in the block's
// header: the script's Huffman code of at most 7 bits for what they use.
constexpr uint8_t CodeLengthBits[19] = {7, 7, 7, 5, 7, 5, 4, 3, 4, 5, 0, 6, 6, 4, 0, 0, 1, 6, 6};
// The order in which the header lists CodeLengthBits.
constexpr int CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};

// Whether codes of these lengths, none longer than `longest`, leave no code unused, as zlib
// wants of a literal/length code.
constexpr bool IsComplete(const uint8_t* bits, int count, int longest) {
    uint64_t used = 0;
    for (int k = 0; k < count; ++k) {
        if (bits[k] > longest) return false;
        if (bits[k] > 0) used += uint64_t{1} << (longest - bits[k]);
    }
    return used == uint64_t{1} << longest;
}
static_assert(IsComplete(TunedBits, 286, 15));
static_assert(IsComplete(CodeLengthBits, 19, 7));

// Sends code lengths none of which is 0 as code-length symbols: each length, then symbol 16
// for 3 to 6 repeats of it. `put` takes a symbol, its extra bits and their number.
template <class Put> constexpr void SendLengths(const uint8_t* bits, int count, Put put) {
    for (int k = 0; k < count;) {
        int run = 1;
        while (k + run < count && bits[k + run] == bits[k])
            ++run;
        put(bits[k], 0, 0);
        int left = run - 1;
        for (; left >= 3; left -= std::min(left, 6))
            put(16, std::min(left, 6) - 3, 2);
        for (; left > 0; --left)
            put(bits[k], 0, 0);
        k += run;
    }
}

// Whether the code-length code has every symbol the header sends: those of TunedBits, and
// 0, 1, 17 and 18 for the distances.
constexpr bool SendsTunedBits() {
    bool all = true;
    for (int symbol : {0, 1, 17, 18})
        all = all && CodeLengthBits[symbol] > 0;
    SendLengths(TunedBits, 286,
                [&all](int symbol, int, int) { all = all && CodeLengthBits[symbol] > 0; });
    return all;
}
static_assert(SendsTunedBits());

// A copy's length and distance go in one BitWriter::Put, which takes at most 32 bits: the
// longest length code with 5 extra bits, and a distance of 1 + 13 bits.
constexpr bool CopyFitsOnePut() {
    for (int symbol = 257; symbol < 286; ++symbol)
        if (TunedBits[symbol] + 5 + 14 > 32) return false;
    return true;
}
static_assert(CopyFitsOnePut());

// Canonical codes for the lengths, first bit lowest.
void AssignCodes(const uint8_t* bits, int count, Code* codes) {
    int perLength[16] = {};
    for (int k = 0; k < count; ++k)
        ++perLength[bits[k]];
    perLength[0] = 0;
    uint32_t next[16] = {};
    for (int length = 1; length < 16; ++length)
        next[length] = (next[length - 1] + perLength[length - 1]) << 1;
    for (int k = 0; k < count; ++k)
        if (bits[k] > 0) codes[k] = {Reversed(next[bits[k]]++, bits[k]), bits[k]};
}

// The tuned codes worked out once: every literal, every copy length (3 to 258) with its
// extra bits, and the header's part that is the same in every file.
struct TunedCodes {
    Code Literal[257];
    Code Length[259];
    Code CodeLength[19];
    // The header from the count of code-length codes (HCLEN) to the last literal/length
    // code's length: the part that is the same in every file.
    std::vector<Code> Header;
    TunedCodes() {
        Code symbols[286];
        AssignCodes(TunedBits, 286, symbols);
        std::copy_n(symbols, 257, Literal);
        for (int length = 3; length <= 258; ++length) {
            int index = 28;
            while (LengthBase[index] > length)
                --index;
            Code symbol = symbols[257 + index];
            Length[length] = {symbol.Bits | static_cast<uint32_t>(length - LengthBase[index])
                                                << symbol.Count,
                              symbol.Count + LengthExtra[index]};
        }
        AssignCodes(CodeLengthBits, 19, CodeLength);
        int listed = 19;
        while (CodeLengthBits[CodeLengthOrder[listed - 1]] == 0)
            --listed;
        Header.push_back({static_cast<uint32_t>(listed - 4), 4});
        for (int k = 0; k < listed; ++k)
            Header.push_back({CodeLengthBits[CodeLengthOrder[k]], 3});
        SendLengths(TunedBits, 286, [this](int symbol, int extra, int extraCount) {
            Header.push_back(
                {CodeLength[symbol].Bits | static_cast<uint32_t>(extra) << CodeLength[symbol].Count,
                 CodeLength[symbol].Count + extraCount});
        });
    }
};

const TunedCodes& Codes() {
    static const TunedCodes codes;
    return codes;
}

// Deflate's symbol for a distance.
int DistanceSymbol(int distance) {
    int index = 29;
    while (DistanceBase[index] > distance)
        --index;
    return index;
}

// A distance with its extra bits, its symbol's code being the one bit `code`: a file uses
// two distances only, one byte back and one row back.
Code DistanceCode(int distance, uint32_t code) {
    int index = DistanceSymbol(distance);
    return {code | static_cast<uint32_t>(distance - DistanceBase[index]) << 1,
            1 + DistanceExtra[index]};
}

// The header of the one block: the tuned literal/length code, and distance codes of one bit
// for symbol 0 (the byte before) and `far` (the row above, 1 to 29).
void PutHeader(BitWriter& bits, int far) {
    const TunedCodes& codes = Codes();
    // The last block, dynamic codes, 286 literal/length codes, far + 1 distance codes.
    bits.Put(1 | 2 << 1 | (286 - 257) << 3 | static_cast<uint64_t>(far) << 8, 13);
    for (const Code& piece : codes.Header)
        bits.Put(piece.Bits, piece.Count);
    auto put = [&bits, &codes](int symbol, int extra, int extraCount) {
        const Code& code = codes.CodeLength[symbol];
        bits.Put(code.Bits | static_cast<uint64_t>(extra) << code.Count, code.Count + extraCount);
    };
    put(1, 0, 0);
    int zeros = far - 1;
    if (zeros >= 11) {
        put(18, zeros - 11, 7);
    } else if (zeros >= 3) {
        put(17, zeros - 3, 3);
    } else {
        for (int k = 0; k < zeros; ++k)
            put(0, 0, 0);
    }
    put(1, 0, 0);
}

// A copy of `length` bytes from `distance` back, split into deflate's copies of at most 258;
// a rest of one or two bytes goes as literals.
void PutCopy(BitWriter& bits, size_t length, const Code& distance, const uint8_t* bytes) {
    const TunedCodes& codes = Codes();
    size_t done = 0;
    while (length - done >= 3) {
        size_t part = std::min<size_t>(length - done, 258);
        // Never leave a piece too short to copy.
        if (length - done - part > 0 && length - done - part < 3) part -= 3;
        const Code& code = codes.Length[part];
        bits.Put(code.Bits | uint64_t{distance.Bits} << code.Count, code.Count + distance.Count);
        done += part;
    }
    for (; done < length; ++done)
        bits.Put(codes.Literal[bytes[done]].Bits, codes.Literal[bytes[done]].Count);
}

// Where the 16 bytes at `bytes` first differ from `pattern`, or 16.
unsigned FirstDifference(const uint8_t* bytes, __m128i pattern) {
    __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(word, pattern)));
    return static_cast<unsigned>(__builtin_ctz(~equal | 0x10000u));
}

// The end of the run of bytes equal to bytes[from], sixteen at a time.
size_t RunEnd(const uint8_t* bytes, size_t from, size_t count) {
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(bytes[from]));
    size_t k = from + 1;
    for (; k + 16 <= count; k += 16) {
        unsigned same = FirstDifference(bytes + k, pattern);
        if (same < 16) return k + same;
    }
    while (k < count && bytes[k] == bytes[from])
        ++k;
    return k;
}

// How far two byte ranges agree from the start, up to `count`.
size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t count) {
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        unsigned same =
            FirstDifference(a + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
        if (same < 16) return k + same;
    }
    while (k < count && a[k] == b[k])
        ++k;
    return k;
}

// zlib's checksum, taken a row at a time from two sums of the row: of its bytes, and of
// each byte weighted by its distance from the row's end (the last byte weighs 1). A row's
// sums are its predecessor's, corrected where the two rows differ, which the encoder finds
// anyway; so a row like the one above costs nothing, and a row crossed by the curve costs
// only its crossings.
class RowChecksum {
  public:
    explicit RowChecksum(size_t length) : length_(length) {}
    // Bytes [from, to) of the row now hold `now` where the previous row held `before`.
    void Change(const uint8_t* now, const uint8_t* before, size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            int64_t change = int64_t{now[k]} - before[k];
            plain_ += change;
            weighted_ += change * static_cast<int64_t>(length_ - k);
        }
    }
    void EndRow() {
        constexpr uint64_t Modulus = 65521;
        b_ = (b_ + length_ % Modulus * a_ + static_cast<uint64_t>(weighted_ % Modulus)) % Modulus;
        a_ = (a_ + static_cast<uint64_t>(plain_)) % Modulus;
    }
    uint32_t Value() const { return static_cast<uint32_t>(b_ << 16 | a_); }

  private:
    size_t length_;
    // The sums of the latest row, never negative; the weighted one passes 2^63 on a row of
    // 2^28 bytes, an image's rows reach 2^31.
    int64_t plain_ = 0;
    __int128 weighted_ = 0;
    uint64_t a_ = 1;
    uint64_t b_ = 0;
};

// The pixel rows as one zlib stream: each row a filter byte 0 and its pixels.
std::vector<uint8_t> DeflateRows(RowSource& rows) {
    const TunedCodes& codes = Codes();
    size_t width = static_cast<size_t>(rows.width);
    // A row's bytes as the stream holds them: the filter byte, then the pixels. Before the
    // first row, `above` is a row of zeros, whose sums are 0.
    std::vector<uint8_t> row(width + 1, 0), above(width + 1, 0);
    std::vector<uint8_t> out = {0x78, 0x01};
    out.reserve(static_cast<size_t>(rows.height) * 16 + 1024);
    BitWriter bits(out);
    RowChecksum checksum(row.size());
    // Copies from the row above reach back one row: not possible past deflate's window. The
    // code then still needs its second distance, which goes unused.
    const bool useAbove = width + 1 <= 32768;
    const int rowDistance = useAbove ? static_cast<int>(width + 1) : 2;
    PutHeader(bits, DistanceSymbol(rowDistance));
    const Code previousByte = DistanceCode(1, 0);
    const Code rowAbove = DistanceCode(rowDistance, 1);
    for (int y = 0; y < rows.height; ++y) {
        std::copy_n(rows.Row(y), width, row.data() + 1);
        bool hasAbove = y > 0 && useAbove;
        if (hasAbove && std::memcmp(row.data(), above.data(), row.size()) == 0) {
            checksum.EndRow();
            PutCopy(bits, row.size(), rowAbove, row.data());
            continue; // `above` already holds this row
        }
        bits.Put(codes.Literal[0].Bits, codes.Literal[0].Count);
        size_t at = 1;
        while (at < row.size()) {
            size_t fromAbove =
                hasAbove && row[at] == above[at]
                    ? CommonLength(row.data() + at, above.data() + at, row.size() - at)
                    : 0;
            size_t run = row[at] == row[at - 1] ? RunEnd(row.data(), at - 1, row.size()) - at : 0;
            size_t length = 1;
            if (fromAbove >= 3 && fromAbove >= run) {
                PutCopy(bits, fromAbove, rowAbove, row.data() + at);
                at += fromAbove;
                continue;
            }
            if (run >= 3) {
                PutCopy(bits, run, previousByte, row.data() + at);
                length = run;
            } else {
                bits.Put(codes.Literal[row[at]].Bits, codes.Literal[row[at]].Count);
            }
            checksum.Change(row.data(), above.data(), at, at + length);
            at += length;
        }
        checksum.EndRow();
        std::swap(row, above);
    }
    bits.Put(codes.Literal[256].Bits, codes.Literal[256].Count); // end of block
    bits.Flush();
    PutBigEndian32(out, checksum.Value());
    return out;
}

// A PNG text keyword and value: tEXt where the value is Latin-1, iTXt otherwise.
void PutText(std::vector<uint8_t>& out, const std::string& key, const std::string& value) {
    CheckKeyword(key);
    if (value.find('\0') != std::string::npos)
        throw std::invalid_argument("A PNG text value cannot hold a NUL byte.");
    std::string latin1;
    bool isLatin1 = ToLatin1(value, latin1);
    size_t start = BeginChunk(out, isLatin1 ? "tEXt" : "iTXt");
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    if (isLatin1) {
        out.insert(out.end(), latin1.begin(), latin1.end());
    } else {
        // Not compressed, no language, no translated keyword.
        out.insert(out.end(), {0, 0, 0, 0});
        out.insert(out.end(), value.begin(), value.end());
    }
    EndChunk(out, start);
}

std::vector<uint8_t> EncodePngRows(RowSource& rows, const TColorTable& colors,
                                   const TImageTexts& texts) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    size_t start = BeginChunk(out, "IHDR");
    PutBigEndian32(out, static_cast<uint32_t>(rows.width));
    PutBigEndian32(out, static_cast<uint32_t>(rows.height));
    out.insert(out.end(),
               {8, 3, 0, 0, 0}); // 8 bits, indexed, deflate, no filter choice, no interlace
    EndChunk(out, start);
    start = BeginChunk(out, "PLTE");
    for (const RGBQUAD& color : colors)
        out.insert(out.end(), {color.rgbRed, color.rgbGreen, color.rgbBlue});
    EndChunk(out, start);
    for (const auto& [key, value] : texts)
        PutText(out, key, value);
    std::vector<uint8_t> data = DeflateRows(rows);
    start = BeginChunk(out, "IDAT");
    out.insert(out.end(), data.begin(), data.end());
    EndChunk(out, start);
    start = BeginChunk(out, "IEND");
    EndChunk(out, start);
    return out;
}

void CheckScale(const TBitmap& bitmap, int scale) {
    if (scale < 1 || scale > 8) throw std::invalid_argument("The scale must be 1 to 8.");
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        throw std::invalid_argument("A picture file needs at least one pixel.");
}

// No picture of ours is larger; a damaged header must not claim gigabytes.
constexpr int LargestSide = 1 << 14;

bool ReadPng(TIndexedImage& image, PngContext& context) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &context, PngRead);
    // Compressed data past the pixels' end is where another file could hide; libpng would
    // only warn of it.
    png_set_benign_errors(png, 0);
    png_set_user_limits(png, LargestSide, LargestSide);
    // No chunk of ours, nor the text it may inflate to, comes near this.
    png_set_chunk_malloc_max(png, size_t{8} << 20);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 8)
        png_error(png, "not an 8-bit indexed PNG");
    image.Width = static_cast<int>(png_get_image_width(png, info));
    image.Height = static_cast<int>(png_get_image_height(png, info));
    // Deflate shrinks data at most 1032-fold: a header claiming more rows than the file can
    // hold is damaged, and is refused before its rows are allocated.
    if ((uint64_t{static_cast<uint32_t>(image.Width)} + 1) * static_cast<uint32_t>(image.Height) >
        uint64_t{1100} * context.inputSize)
        png_error(png, "the picture's size does not fit its data");
    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_get_PLTE(png, info, &palette, &paletteSize);
    image.Palette.fill({});
    for (int k = 0; k < paletteSize && k < 256; ++k)
        image.Palette[k] = {palette[k].blue, palette[k].green, palette[k].red, 0};
    image.Alpha = Opaque();
    png_bytep alpha = nullptr;
    int alphaSize = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaSize, nullptr) & PNG_INFO_tRNS)
        for (int k = 0; k < alphaSize && k < 256; ++k)
            image.Alpha[k] = alpha[k];
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (int row = 0; row < image.Height; ++row)
            png_read_row(png, image.Pixels.data() + static_cast<size_t>(row) * image.Width,
                         nullptr);
    png_read_end(png, info);
    // An index past the palette shows no colour the file defines.
    if (paletteSize < 256 &&
        std::any_of(image.Pixels.begin(), image.Pixels.end(),
                    [paletteSize](uint8_t index) { return index >= paletteSize; }))
        png_error(png, "a pixel whose index is past the palette");
    png_textp texts = nullptr;
    int textCount = png_get_text(png, info, &texts, nullptr);
    image.Texts.clear();
    for (int k = 0; k < textCount; ++k) {
        bool international = texts[k].compression == PNG_ITXT_COMPRESSION_NONE ||
                             texts[k].compression == PNG_ITXT_COMPRESSION_zTXt;
        const char* value = texts[k].text ? texts[k].text : "";
        size_t length = international ? texts[k].itxt_length : texts[k].text_length;
        image.Texts.emplace_back(FromLatin1(texts[k].key, std::strlen(texts[k].key)),
                                 international ? std::string(value, length)
                                               : FromLatin1(value, length));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// --- Text chunks without libpng ---------------------------------------------------------
//
// Reading a picture's inputs back must not decode its pixels, and libpng would allocate what
// a chunk's length claims before finding the file too short: the chunks are walked here, each
// bound checked before anything is allocated.

// A count of bytes as a reason says it.
std::string Bytes(size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

uint32_t BigEndian32(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// Inflates a zlib stream, refusing to go past `largest` bytes.
bool InflateBounded(const uint8_t* data, size_t size, size_t largest, std::string& out,
                    std::string& error) {
    switch (InflateWithin(data, size, largest, out)) {
    case TInflated::Whole:
        return true;
    case TInflated::TooLarge:
        error =
            "a compressed text chunk inflates to more than " + std::to_string(largest) + " bytes";
        return false;
    default:
        error = "a damaged compressed text chunk";
        return false;
    }
}

// One text chunk's keyword and value, the value in UTF-8 for tEXt and zTXt.
bool ParseTextChunk(const char* type, const uint8_t* data, size_t size, size_t largest,
                    std::pair<std::string, std::string>& text, std::string& error) {
    const uint8_t* end = data + size;
    const uint8_t* keyEnd = std::find(data, end, uint8_t{0});
    if (keyEnd == end || keyEnd == data || keyEnd - data > 79) {
        error = std::string("a ") + type + " chunk without a keyword";
        return false;
    }
    text.first =
        FromLatin1(reinterpret_cast<const char*>(data), static_cast<size_t>(keyEnd - data));
    const uint8_t* value = keyEnd + 1;
    if (std::strcmp(type, "tEXt") == 0) {
        text.second =
            FromLatin1(reinterpret_cast<const char*>(value), static_cast<size_t>(end - value));
        return true;
    }
    if (std::strcmp(type, "zTXt") == 0) {
        if (value == end || *value != 0) {
            error = "a zTXt chunk with an unknown compression";
            return false;
        }
        std::string inflated;
        if (!InflateBounded(value + 1, static_cast<size_t>(end - value - 1), largest, inflated,
                            error))
            return false;
        text.second = FromLatin1(inflated.data(), inflated.size());
        return true;
    }
    // iTXt: compression flag and method, then language and translated keyword, each ended by
    // a NUL, then the UTF-8 text.
    if (end - value < 2 || value[0] > 1 || value[1] != 0) {
        error = "a damaged iTXt chunk";
        return false;
    }
    bool compressed = value[0] == 1;
    const uint8_t* language = value + 2;
    const uint8_t* languageEnd = std::find(language, end, uint8_t{0});
    const uint8_t* translatedEnd =
        languageEnd == end ? end : std::find(languageEnd + 1, end, uint8_t{0});
    if (translatedEnd == end) {
        error = "a damaged iTXt chunk";
        return false;
    }
    const uint8_t* utf8 = translatedEnd + 1;
    if (!compressed) {
        text.second.assign(reinterpret_cast<const char*>(utf8), static_cast<size_t>(end - utf8));
        return true;
    }
    return InflateBounded(utf8, static_cast<size_t>(end - utf8), largest, text.second, error);
}

// --- BMP --------------------------------------------------------------------------------

constexpr size_t FileHeaderSize = 14;
constexpr size_t InfoHeaderSize = 40;
constexpr size_t ColorTableSize = 256 * 4;

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = (value >> 8) & 0xFF;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

uint32_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8);
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    return Get16(bytes, at) | (Get16(bytes, at + 2) << 16);
}

std::vector<uint8_t> EncodeBmpRows(RowSource& rows, const TColorTable& colors,
                                   const std::string& note = {}) {
    size_t stride = (static_cast<size_t>(rows.width) + 3) / 4 * 4;
    // The note sits in the gap the format allows between the colour table and the pixels,
    // which the pixel offset steps over; the pixels stay aligned to 4 bytes.
    size_t noteAt = FileHeaderSize + InfoHeaderSize + ColorTableSize;
    size_t offset = noteAt + (note.size() + 3) / 4 * 4;
    if (stride * rows.height > std::numeric_limits<uint32_t>::max() - offset)
        throw std::invalid_argument("The picture is too large for a BMP file.");
    size_t pixelBytes = stride * rows.height;
    std::vector<uint8_t> bytes(offset + pixelBytes, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    Put32(bytes, 10, static_cast<uint32_t>(offset));
    Put32(bytes, 14, InfoHeaderSize);
    Put32(bytes, 18, static_cast<uint32_t>(rows.width));
    Put32(bytes, 22, static_cast<uint32_t>(rows.height)); // positive: bottom-up rows
    Put16(bytes, 26, 1);                                  // planes
    Put16(bytes, 28, 8);                                  // bits a pixel
    Put32(bytes, 30, 0);                                  // no compression
    Put32(bytes, 34, static_cast<uint32_t>(pixelBytes));
    Put32(bytes, 38, 3780); // 96 pixels an inch: the screen's pixels, as designed
    Put32(bytes, 42, 3780);
    Put32(bytes, 46, 256); // colours used
    for (int k = 0; k < 256; ++k) {
        uint8_t* entry = &bytes[FileHeaderSize + InfoHeaderSize + 4 * k];
        entry[0] = colors[k].rgbBlue;
        entry[1] = colors[k].rgbGreen;
        entry[2] = colors[k].rgbRed;
    }
    std::copy(note.begin(), note.end(), bytes.begin() + static_cast<std::ptrdiff_t>(noteAt));
    for (int row = 0; row < rows.height; ++row)
        std::copy_n(rows.Row(row), rows.width, &bytes[offset + stride * (rows.height - 1 - row)]);
    return bytes;
}

} // namespace

TInflated InflateWithin(const uint8_t* data, size_t size, size_t largest, std::string& out) {
    out.clear();
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return TInflated::Damaged;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
        size_t produced = sizeof buffer - stream.avail_out;
        if (out.size() + produced > largest) {
            inflateEnd(&stream);
            return TInflated::TooLarge;
        }
        out.append(buffer, produced);
        // Out of input before the stream's end: zlib asks for more that is not there.
        if (status == Z_BUF_ERROR || (status == Z_OK && produced == 0 && stream.avail_in == 0)) {
            inflateEnd(&stream);
            return TInflated::Cut;
        }
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? TInflated::Whole : TInflated::Damaged;
}

TIndexedImage IndexedImageOf(const TBitmap& bitmap, int scale) {
    if (scale < 1 || scale > 8) throw std::invalid_argument("The scale must be 1 to 8.");
    TIndexedImage image;
    image.Width = bitmap.Width() * scale;
    image.Height = bitmap.Height() * scale;
    image.Palette = bitmap.ColorTable();
    image.Pixels.resize(static_cast<size_t>(image.Width) * image.Height);
    for (int row = 0; row < bitmap.Height(); ++row) {
        const uint8_t* source = bitmap.ScanLine(row);
        uint8_t* first = image.Pixels.data() + static_cast<size_t>(row) * scale * image.Width;
        for (int column = 0; column < bitmap.Width(); ++column)
            std::fill_n(first + static_cast<size_t>(column) * scale, scale, source[column]);
        for (int copy = 1; copy < scale; ++copy)
            std::copy_n(first, image.Width, first + static_cast<size_t>(copy) * image.Width);
    }
    return image;
}

std::vector<uint8_t> EncodePng(const TIndexedImage& image) {
    CheckPixels(image);
    RowSource rows{image.Width, image.Height, image.Pixels.data()};
    return EncodePngRows(rows, image.Palette, image.Texts);
}

std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int scale, const TImageTexts& texts) {
    CheckScale(bitmap, scale);
    std::vector<uint8_t> enlarged(scale > 1 ? static_cast<size_t>(bitmap.Width()) * scale : 0);
    RowSource rows{bitmap.Width() * scale, bitmap.Height() * scale, nullptr, &bitmap, scale,
                   enlarged.data()};
    return EncodePngRows(rows, bitmap.ColorTable(), texts);
}

bool DecodePng(const std::vector<uint8_t>& bytes, TIndexedImage& image, std::string& error) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    PngContext context;
    context.input = bytes.data();
    context.inputSize = bytes.size();
    if (!ReadPng(image, context)) {
        error = context.error[0] ? context.error : "cannot read the PNG";
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodeBmp(const TIndexedImage& image) {
    CheckPixels(image);
    RowSource rows{image.Width, image.Height, image.Pixels.data()};
    return EncodeBmpRows(rows, image.Palette);
}

std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap, int scale, const std::string& note) {
    CheckScale(bitmap, scale);
    std::vector<uint8_t> enlarged(scale > 1 ? static_cast<size_t>(bitmap.Width()) * scale : 0);
    RowSource rows{bitmap.Width() * scale, bitmap.Height() * scale, nullptr, &bitmap, scale,
                   enlarged.data()};
    return EncodeBmpRows(rows, bitmap.ColorTable(), note);
}

std::string BmpNote(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < FileHeaderSize + InfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return "";
    size_t headerSize = Get32(bytes, 14);
    uint32_t colors = Get32(bytes, 46);
    if (colors == 0 || colors > 256) colors = 256;
    size_t from = FileHeaderSize + headerSize + 4 * size_t{colors};
    size_t to = std::min<size_t>(Get32(bytes, 10), bytes.size());
    if (headerSize > bytes.size() || from >= to) return "";
    auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
    return std::string(begin, std::find(begin, bytes.begin() + static_cast<std::ptrdiff_t>(to), 0));
}

bool ReadBmpOutline(const std::vector<uint8_t>& bytes, TBmpOutline& outline, std::string& error,
                    size_t largestNote) {
    auto fail = [&error](std::string reason) {
        error = std::move(reason);
        return false;
    };
    if (bytes.size() < FileHeaderSize + InfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return fail("not a BMP file");
    uint32_t headerSize = Get32(bytes, 14);
    if (headerSize < InfoHeaderSize || headerSize > bytes.size() - FileHeaderSize)
        return fail("unsupported BMP header");
    int32_t width = static_cast<int32_t>(Get32(bytes, 18));
    int32_t height = static_cast<int32_t>(Get32(bytes, 22));
    if (Get16(bytes, 26) != 1 || Get16(bytes, 28) != 8 || Get32(bytes, 30) != 0)
        return fail("not an uncompressed 8-bit BMP");
    int64_t rows = height < 0 ? -int64_t{height} : height;
    if (width <= 0 || width > LargestSide || rows == 0 || rows > LargestSide)
        return fail("unsupported BMP size");
    uint32_t colors = Get32(bytes, 46);
    if (colors == 0) colors = 256;
    if (colors > 256) return fail("damaged BMP colour table");
    // Every length the header gives must agree with the file's own before anything is
    // decoded: whatever lies past the pixels is no part of the picture.
    size_t tableEnd = FileHeaderSize + headerSize + 4 * size_t{colors};
    size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    size_t pixelBytes = stride * static_cast<size_t>(rows);
    size_t offset = Get32(bytes, 10);
    if (tableEnd > bytes.size() || offset < tableEnd || offset > bytes.size() ||
        pixelBytes > bytes.size() - offset)
        return fail("the file is truncated");
    if (Get32(bytes, 2) != bytes.size())
        return fail("a BMP of " + std::to_string(bytes.size()) + " bytes whose header gives " +
                    std::to_string(Get32(bytes, 2)));
    if (bytes.size() - offset != pixelBytes)
        return fail(Bytes(bytes.size() - offset - pixelBytes) + " after the BMP's pixels");
    uint32_t declaredPixels = Get32(bytes, 34);
    if (declaredPixels != 0 && declaredPixels != pixelBytes)
        return fail("a BMP whose header gives " + std::to_string(declaredPixels) +
                    " bytes of pixels for " + std::to_string(pixelBytes));
    auto noteBegin = bytes.begin() + static_cast<std::ptrdiff_t>(tableEnd);
    auto gapEnd = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    auto noteEnd = std::find(noteBegin, gapEnd, 0);
    if (static_cast<size_t>(noteEnd - noteBegin) > largestNote)
        return fail("a note of more than " + std::to_string(largestNote) + " bytes");
    if (std::any_of(noteEnd, gapEnd, [](uint8_t byte) { return byte != 0; }))
        return fail("bytes after the note before the BMP's pixels");
    outline.Width = width;
    outline.Height = static_cast<int>(rows);
    outline.Note.assign(noteBegin, noteEnd);
    return true;
}

bool DecodeBmp(const std::vector<uint8_t>& bytes, TIndexedImage& image, std::string& error) {
    TBmpOutline outline;
    if (!ReadBmpOutline(bytes, outline, error)) return false;
    const int width = outline.Width;
    const int64_t rows = outline.Height;
    bool topDown = static_cast<int32_t>(Get32(bytes, 22)) < 0;
    uint32_t colors = Get32(bytes, 46);
    if (colors == 0) colors = 256;
    size_t tableAt = FileHeaderSize + Get32(bytes, 14);
    size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    size_t offset = Get32(bytes, 10);
    image.Width = width;
    image.Height = static_cast<int>(rows);
    image.Palette.fill({});
    image.Alpha = Opaque();
    for (uint32_t k = 0; k < colors; ++k)
        image.Palette[k] = {bytes[tableAt + 4 * k], bytes[tableAt + 4 * k + 1],
                            bytes[tableAt + 4 * k + 2], 0};
    image.Pixels.resize(static_cast<size_t>(width) * rows);
    for (int64_t row = 0; row < rows; ++row) {
        size_t fileRow = static_cast<size_t>(topDown ? row : rows - 1 - row);
        std::copy_n(&bytes[offset + stride * fileRow], width,
                    image.Pixels.data() + static_cast<size_t>(row) * width);
    }
    if (colors < 256 && std::any_of(image.Pixels.begin(), image.Pixels.end(),
                                    [colors](uint8_t index) { return index >= colors; })) {
        error = "a pixel whose index is past the colour table";
        return false;
    }
    image.Texts.clear();
    return true;
}

std::array<uint32_t, 256> ShownColours(const TIndexedImage& image) {
    std::array<uint32_t, 256> colours;
    for (int k = 0; k < 256; ++k) {
        const RGBQUAD& entry = image.Palette[k];
        colours[k] = uint32_t{image.Alpha[k]} << 24 | uint32_t{entry.rgbRed} << 16 |
                     uint32_t{entry.rgbGreen} << 8 | entry.rgbBlue;
    }
    return colours;
}

bool ReadPngOutline(const std::vector<uint8_t>& bytes, TPngOutline& outline, std::string& error,
                    const TPngTextLimits& limits) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    outline = {};
    size_t at = 8, textBytes = 0;
    bool first = true;
    for (;;) {
        if (bytes.size() - at < 12) {
            error = "the file is truncated";
            return false;
        }
        uint32_t length = BigEndian32(&bytes[at]);
        char type[5] = {};
        std::memcpy(type, &bytes[at + 4], 4);
        if (length > bytes.size() - at - 12) {
            error = std::string("the file is truncated (a ") + type + " chunk claims " +
                    std::to_string(length) + " bytes)";
            return false;
        }
        const uint8_t* data = &bytes[at + 8];
        uint32_t crc = static_cast<uint32_t>(crc32(0, &bytes[at + 4], length + 4));
        if (crc != BigEndian32(data + length)) {
            error = std::string("a damaged ") + type + " chunk (its CRC does not match)";
            return false;
        }
        at += size_t{length} + 12;
        bool isText =
            !std::strcmp(type, "tEXt") || !std::strcmp(type, "zTXt") || !std::strcmp(type, "iTXt");
        if (first != (std::strcmp(type, "IHDR") == 0)) {
            error = "IHDR is not the first chunk";
            return false;
        }
        if (first) {
            if (length != 13) {
                error = "a damaged IHDR chunk";
                return false;
            }
            uint32_t width = BigEndian32(data), height = BigEndian32(data + 4);
            if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
                error = "a damaged IHDR chunk";
                return false;
            }
            outline.Width = static_cast<int>(width);
            outline.Height = static_cast<int>(height);
            first = false;
        } else if (isText) {
            if (outline.Texts.size() == limits.Chunks) {
                error = "more than " + std::to_string(limits.Chunks) + " text chunks";
                return false;
            }
            if (length > limits.ChunkBytes) {
                error = std::string("a ") + type + " chunk of " + std::to_string(length) +
                        " bytes, more than " + std::to_string(limits.ChunkBytes);
                return false;
            }
            std::pair<std::string, std::string> text;
            if (!ParseTextChunk(type, data, length, limits.ChunkBytes, text, error)) return false;
            textBytes += text.second.size();
            if (textBytes > limits.AllTexts) {
                error =
                    "text chunks of more than " + std::to_string(limits.AllTexts) + " bytes in all";
                return false;
            }
            outline.Texts.push_back(std::move(text));
        } else if (!std::strcmp(type, "IEND")) {
            if (at != bytes.size()) {
                error = Bytes(bytes.size() - at) + " after the PNG's end (IEND)";
                return false;
            }
            return true;
        }
    }
}
