#include "ImageFile.h"

#include "Graphics.h"

#include <png.h>
#include <zlib.h>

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
    std::vector<uint8_t>* output = nullptr;
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->error, sizeof context->error, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    context->output->insert(context->output->end(), data, data + length);
}

void PngFlush(png_structp) {}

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

bool WritePng(RowSource& rows, const TColorTable& colors, png_text* texts, int textCount,
              std::vector<uint8_t>& output, PngContext& context) {
    context.output = &output;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &context, PngWrite, PngFlush);
    // A plane is long runs of one index: run-length matching compresses it within a tenth of
    // the default search's size in well under half its time. It only ever looks one byte
    // back, so neither a long window nor large hash tables would find more: the small ones
    // spare zlib a quarter of a megabyte of fresh memory, which costs more to touch than the
    // whole compression. The smaller blocks that come with them even shrink the default rose's
    // pixel data a little (7.1 KB in place of 7.3).
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_mem_level(png, 3);
    png_set_compression_window_bits(png, 11);
    png_set_IHDR(png, info, rows.width, rows.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int k = 0; k < 256; ++k)
        palette[k] = {colors[k].rgbRed, colors[k].rgbGreen, colors[k].rgbBlue};
    png_set_PLTE(png, info, palette, 256);
    if (textCount > 0) png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    for (int row = 0; row < rows.height; ++row)
        png_write_row(png, rows.Row(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The text chunks as libpng takes them. Their strings live here, outside the function
// libpng may jump out of.
class PngTexts {
  public:
    explicit PngTexts(const TImageTexts& texts) {
        for (const auto& [key, value] : texts) {
            CheckKeyword(key);
            if (value.find('\0') != std::string::npos)
                throw std::invalid_argument("A PNG text value cannot hold a NUL byte.");
            std::string latin1;
            bool isLatin1 = ToLatin1(value, latin1);
            keys_.push_back(key);
            values_.push_back(isLatin1 ? latin1 : value);
            international_.push_back(!isLatin1);
        }
        chunks_.resize(keys_.size());
        for (size_t k = 0; k < keys_.size(); ++k) {
            chunks_[k].compression =
                international_[k] ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
            chunks_[k].key = keys_[k].data();
            chunks_[k].text = values_[k].data();
            chunks_[k].text_length = international_[k] ? 0 : values_[k].size();
            chunks_[k].itxt_length = international_[k] ? values_[k].size() : 0;
            chunks_[k].lang = nullptr;
            chunks_[k].lang_key = nullptr;
        }
    }
    PngTexts(const PngTexts&) = delete;
    PngTexts& operator=(const PngTexts&) = delete;

    png_text* Chunks() { return chunks_.data(); }
    int Count() const { return static_cast<int>(chunks_.size()); }

  private:
    std::vector<std::string> keys_, values_;
    std::vector<bool> international_;
    std::vector<png_text> chunks_;
};

std::vector<uint8_t> EncodePngRows(RowSource& rows, const TColorTable& colors,
                                   const TImageTexts& texts) {
    PngTexts chunks(texts);
    std::vector<uint8_t> output;
    output.reserve(static_cast<size_t>(rows.width) * rows.height / 4 + 2048);
    PngContext context;
    if (!WritePng(rows, colors, chunks.Chunks(), chunks.Count(), output, context))
        throw std::runtime_error(std::string("Cannot encode the PNG: ") + context.error);
    return output;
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
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (int row = 0; row < image.Height; ++row)
            png_read_row(png, image.Pixels.data() + static_cast<size_t>(row) * image.Width,
                         nullptr);
    png_read_end(png, info);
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

uint32_t BigEndian32(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// Inflates a zlib stream, refusing to go past `largest` bytes.
bool InflateBounded(const uint8_t* data, size_t size, size_t largest, std::string& out,
                    std::string& error) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        error = "cannot inflate a text chunk";
        return false;
    }
    out.clear();
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        size_t produced = sizeof buffer - stream.avail_out;
        if (out.size() + produced > largest) {
            inflateEnd(&stream);
            error = "a compressed text chunk inflates to more than " + std::to_string(largest) +
                    " bytes";
            return false;
        }
        out.append(buffer, produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) status = Z_BUF_ERROR;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        error = "a damaged compressed text chunk";
        return false;
    }
    return true;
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
    std::string note(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
    return note.substr(0, note.find('\0'));
}

bool DecodeBmp(const std::vector<uint8_t>& bytes, TIndexedImage& image, std::string& error) {
    auto fail = [&error](const char* reason) {
        error = reason;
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
    bool topDown = height < 0;
    int64_t rows = topDown ? -int64_t{height} : height;
    if (width <= 0 || width > LargestSide || rows == 0 || rows > LargestSide)
        return fail("unsupported BMP size");
    uint32_t colors = Get32(bytes, 46);
    if (colors == 0) colors = 256;
    if (colors > 256) return fail("damaged BMP colour table");
    size_t tableAt = FileHeaderSize + headerSize;
    if (tableAt + 4 * size_t{colors} > bytes.size()) return fail("the file is truncated");
    size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    size_t offset = Get32(bytes, 10);
    if (offset > bytes.size() || stride * rows > bytes.size() - offset)
        return fail("the file is truncated");
    image.Width = width;
    image.Height = static_cast<int>(rows);
    image.Palette.fill({});
    for (uint32_t k = 0; k < colors; ++k)
        image.Palette[k] = {bytes[tableAt + 4 * k], bytes[tableAt + 4 * k + 1],
                            bytes[tableAt + 4 * k + 2], 0};
    image.Pixels.resize(static_cast<size_t>(width) * rows);
    for (int64_t row = 0; row < rows; ++row) {
        size_t fileRow = static_cast<size_t>(topDown ? row : rows - 1 - row);
        std::copy_n(&bytes[offset + stride * fileRow], width,
                    image.Pixels.data() + static_cast<size_t>(row) * width);
    }
    image.Texts.clear();
    return true;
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
            return true;
        }
    }
}
