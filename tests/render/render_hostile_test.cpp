// polarcurve-render against files and targets that are not what they seem: pictures that
// claim more than they hold, things that are not files, interrupted writes, links and long
// names. Every refusal must be quick, small and name the file.
#include "platform/core/ImageFile.h"
#include "tests/render/RenderToolRun.h"
#include "tests/render/Respelt.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using test_support::PrintTo;
using test_support::RowName;

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FolderEntries(const TScratchFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- PNG files made by hand ------------------------------------------------------------

std::string BigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A chunk with the length it really has, or a claimed one.
std::string Chunk(const std::string& type, const std::string& data, int64_t claimed = -1) {
    std::string typeAndData = type + data;
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size()));
    return BigEndian(claimed < 0 ? static_cast<uint32_t>(data.size())
                                 : static_cast<uint32_t>(claimed)) +
           typeAndData + BigEndian(crc);
}

std::string Deflated(const std::string& text) {
    return respelt::Deflate(text);
}

std::string Header(uint32_t width, uint32_t height) {
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", BigEndian(width) + BigEndian(height) +
                                                   std::string("\x08\x03\x00\x00\x00", 5));
}

// A 1x1 indexed picture's palette and pixel data.
std::string OnePixel() {
    return Chunk("PLTE", std::string(3, '\xff')) + Chunk("IDAT", Deflated(std::string(2, '\0')));
}

std::string Text(const std::string& keyword, const std::string& value) {
    return Chunk("tEXt", keyword + '\0' + value);
}

// The eight inputs, so that a file passes every check but the one a row breaks.
std::string Inputs(const std::string& formula = "t") {
    return Text("polarcurve.formula", formula) + Text("polarcurve.x1", "-4") +
           Text("polarcurve.x2", "4") + Text("polarcurve.y1", "-4") + Text("polarcurve.y2", "4") +
           Text("polarcurve.t1", "0") + Text("polarcurve.t2", "6.28") +
           Text("polarcurve.segments", "50");
}

std::string End() {
    return Chunk("IEND", "");
}

// --- Files of ours made hostile ----------------------------------------------------------

std::string LittleEndian(uint64_t value, int bytes = 4) {
    std::string out;
    for (int k = 0; k < bytes; ++k)
        out += static_cast<char>(k < 8 ? value >> (8 * k) : 0);
    return out;
}

uint32_t LittleEndian32(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 |
           uint32_t{static_cast<uint8_t>(bytes[at + 3])} << 24;
}

// What the tool writes with `options` (which name "made.EXT") in the folder of `path`.
std::string Written(const std::string& path, std::vector<std::string> options) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    TProgramRun run = RunProgram(Tool, options, folder);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    std::string made = folder + "/" + options.back();
    std::string bytes = ReadWholeFile(made);
    std::filesystem::remove(made);
    return bytes;
}

std::string Rose(const std::string& path, const std::string& extension) {
    if (extension == "gif") return Written(path, {"--frames", "5", "--animate", "made.gif"});
    return Written(path, {"-o", "made." + extension});
}

// A PNG's chunks with one more after the first of `type`.
std::string InsertChunkAfter(const std::string& png, const std::string& type,
                             const std::string& chunk) {
    size_t at = 8;
    for (;;) {
        uint32_t length =
            static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
            static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
        std::string here = png.substr(at + 4, 4);
        at += 12 + length;
        if (here == type) return png.substr(0, at) + chunk + png.substr(at);
    }
}

// The smallest archive that holds a file: one stored entry, its directory and its end.
std::string ZipArchive() {
    const std::string name = "a.txt", data = "hidden\n";
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string sizes = LittleEndian(crc) + LittleEndian(static_cast<uint32_t>(data.size())) +
                        LittleEndian(static_cast<uint32_t>(data.size())) +
                        LittleEndian(static_cast<uint32_t>(name.size()), 2) + LittleEndian(0, 2);
    std::string local =
        "PK\x03\x04" + LittleEndian(10, 2) + LittleEndian(0, 6) + sizes + name + data;
    std::string directory = "PK\x01\x02" + LittleEndian(10, 2) + LittleEndian(10, 2) +
                            LittleEndian(0, 6) + sizes + LittleEndian(0, 8) + LittleEndian(0, 4) +
                            LittleEndian(0) + name;
    return local + directory + "PK\x05\x06" + LittleEndian(0, 4) + LittleEndian(1, 2) +
           LittleEndian(1, 2) + LittleEndian(static_cast<uint32_t>(directory.size())) +
           LittleEndian(static_cast<uint32_t>(local.size())) + LittleEndian(0, 2);
}

// A GIF's header and global colour table of 256 greys, a comment with the stored inputs and
// the block that makes it loop, as the tool begins its own.
std::string GifStart(int side, const std::string& storedLine) {
    std::string gif = "GIF89a" + LittleEndian(side, 2) + LittleEndian(side, 2) + "\xF7" +
                      std::string("\xFF\0", 2);
    for (int k = 0; k < 256; ++k)
        gif += std::string(3, static_cast<char>(k));
    gif += "\x21\xFE";
    for (size_t at = 0; at < storedLine.size(); at += 255) {
        std::string part = storedLine.substr(at, 255);
        gif += static_cast<char>(part.size()) + part;
    }
    gif += std::string("\0\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 20);
    return gif;
}

std::string StoredLine(int scale, int frames) {
    return "polarcurve-inputs;polarcurve.formula=3*sin%286*t%29;polarcurve.x1=-4;"
           "polarcurve.x2=4;polarcurve.y1=-4;polarcurve.y2=4;polarcurve.t1=0;polarcurve.t2=6.28;"
           "polarcurve.segments=500;polarcurve.axes=on;polarcurve.scale=" +
           std::to_string(scale) + ";polarcurve.frames=" + std::to_string(frames) +
           ";polarcurve.seconds=4;";
}

// A graphic control block (left in place, `delay` centiseconds) and an image of index 0 at
// (left, top), its LZW data given.
std::string GifFrame(int delay, int left, int top, int width, int height, const std::string& lzw) {
    std::string frame = std::string("\x21\xF9\x04\x04", 4) + LittleEndian(delay, 2) +
                        std::string("\0\0\x2C", 3) + LittleEndian(left, 2) + LittleEndian(top, 2) +
                        LittleEndian(width, 2) + LittleEndian(height, 2) + std::string("\0\x08", 2);
    for (size_t at = 0; at < lzw.size(); at += 255) {
        std::string part = lzw.substr(at, 255);
        frame += static_cast<char>(part.size()) + part;
    }
    return frame + std::string(1, '\0');
}

// `pixels` of index 0 as a GIF's LZW codes of 8-bit pixels, coded as giflib codes them: each
// code one pixel longer than the one before, so that a few kilobytes hold a whole screen.
std::string UniformLzw(uint64_t pixels) {
    std::string out;
    uint64_t buffer = 0;
    int filled = 0, width = 9, free = 258, largest = 512;
    auto put = [&](int code) {
        buffer |= uint64_t(code) << filled;
        for (filled += width; filled >= 8; filled -= 8, buffer >>= 8)
            out += static_cast<char>(buffer & 0xFF);
        if (free >= largest && code <= 4095) largest = 1 << ++width;
    };
    auto codeOf = [](uint64_t run) { return run == 1 ? 0 : static_cast<int>(256 + run); };
    put(256);
    uint64_t run = 1;
    for (uint64_t k = 1; k < pixels; ++k) {
        if (256 + run + 1 < static_cast<uint64_t>(free)) {
            ++run;
            continue;
        }
        put(codeOf(run));
        if (free >= 4095) {
            put(256);
            free = 258;
            width = 9;
            largest = 512;
        } else {
            ++free;
        }
        run = 1;
    }
    put(codeOf(run));
    put(257);
    if (filled > 0) out += static_cast<char>(buffer & 0xFF);
    return out;
}

// A file of exactly 32 MiB, the most the tool reads, beginning with `start`.
void WriteLargest(const std::string& path, const std::string& start) {
    WriteBytes(path, start);
    std::filesystem::resize_file(path, std::uintmax_t{32} << 20);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POLARCURVE_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define POLARCURVE_UNDER_ASAN 1
#endif

// Far under what the reproductions took (seconds, and up to 2 GB), with room for the
// sanitizers' own memory.
constexpr long LargestKilobytes = 100 * 1024;
constexpr double LongestSeconds = 5.0;
#ifdef POLARCURVE_UNDER_ASAN
constexpr long SanitizerKilobytes = 64 * 1024;
#else
constexpr long SanitizerKilobytes = 0;
#endif
// A file of the largest size read is held once, not copied.
constexpr long LargestFileKilobytes = 48 * 1024 + SanitizerKilobytes;

struct HostileRow {
    const char* Name;
    // Made in the folder under the name "hostile".
    std::function<void(const std::string& path)> Make;
    // What the message must say after "cannot read hostile: ".
    std::string Reason;
    // Where --check reads the file and finds it differs rather than refusing it, what it says.
    std::string Verdict = {};
    // Whether --from, which takes only the inputs, refuses it too.
    bool FromRefuses = true;
    long LargestKilobytes = ::LargestKilobytes;
    double LongestCpuSeconds = 1.0;
};

void PrintTo(const HostileRow& row, std::ostream* out) {
    *out << row.Name;
}

const HostileRow HostileRows[] = {
    {"TextChunkClaimingTwoGigabytes",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) + Chunk("tEXt", "a\0b", 0x7FFFFFFF).substr(0, 11));
     },
     "the file is truncated"},
    {"CompressedTextInflatingFar",
     [](const std::string& path) {
         std::string zText = Chunk("zTXt", std::string("polarcurve.x1\0\0", 15) +
                                               Deflated(std::string(7'900'000, '4')));
         std::string file = Header(1, 1);
         for (int k = 0; k < 100; ++k)
             file += zText;
         WriteBytes(path, file + OnePixel() + End());
     },
     "a compressed text chunk inflates to more than"},
    {"TooManyTextChunks",
     [](const std::string& path) {
         std::string file = Header(1, 1);
         for (int k = 0; k < 65; ++k)
             file += Text("k" + std::to_string(k), "v");
         WriteBytes(path, file + OnePixel() + End());
     },
     "more than 64 text chunks"},
    {"TextChunkTooLong",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) + Text("polarcurve.formula", std::string(2 << 20, 't')) +
                              OnePixel() + End());
     },
     "a tEXt chunk of"},
    {"DamagedCrc",
     [](const std::string& path) {
         std::string file = Header(1, 1) + Inputs() + OnePixel() + End();
         file[40] ^= 1;
         WriteBytes(path, file);
     },
     "(its CRC does not match)"},
    {"InvalidUtf8InInternationalText",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) +
                              Chunk("iTXt", std::string("polarcurve.t2\0\0\0\0\0", 18) + "\xC3(") +
                              Inputs() + OnePixel() + End());
     },
     "polarcurve.t2 holds a text that is not UTF-8"},
    {"NulInsideAValue",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) + Text("polarcurve.formula", std::string("t\0+1", 4)) +
                              Inputs() + OnePixel() + End());
     },
     "polarcurve.formula holds a text with a NUL byte"},
    {"LargerThanAnyFileOfOurs",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1));
         std::filesystem::resize_file(path, std::uintmax_t{33} << 20);
     },
     "more than any file this program writes"},
    {"AFolder", [](const std::string& path) { std::filesystem::create_directory(path); },
     "it is a folder"},
    {"AFifoWithNoWriter", [](const std::string& path) { mkfifo(path.c_str(), 0600); },
     "not a regular file"},
    {"ALinkToTheEndlessZeros",
     [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
     "not a regular file"},
    {"NotAFileOfOurs", [](const std::string& path) { WriteBytes(path, "GIF? no: plain text"); },
     "not a file polarcurve-render writes"},
    {"AHugeBmpHeader",
     [](const std::string& path) {
         std::string bmp(1078, '\0');
         bmp[0] = 'B';
         bmp[1] = 'M';
         bmp[14] = 40;
         bmp[19] = bmp[23] = 0x40; // 16384 x 16384
         bmp[26] = 1;
         bmp[28] = 8;
         WriteBytes(path, bmp);
     },
     "the file is truncated"},
    {"PaletteAllTransparent",
     [](const std::string& path) {
         WriteBytes(path, InsertChunkAfter(Rose(path, "png"), "PLTE",
                                           Chunk("tRNS", std::string(256, '\0'))));
     },
     "", "250000 pixels differ\n", false},
    {"PngWithAZipAppended",
     [](const std::string& path) { WriteBytes(path, Rose(path, "png") + ZipArchive()); },
     "it is a ZIP archive as well"},
    {"PngWithAZipInsideAChunk",
     [](const std::string& path) {
         WriteBytes(path, InsertChunkAfter(Rose(path, "png"), "IDAT", Chunk("ziPp", ZipArchive())));
     },
     "it is a ZIP archive as well"},
    {"GifThatIsAPdfToo",
     [](const std::string& path) {
         std::string gif = Rose(path, "gif");
         const std::string pdf = "%PDF-1.4 1 0 obj<<>>endobj";
         gif.insert(13 + 3 * 256, "\x21\xFE" + std::string(1, static_cast<char>(pdf.size())) + pdf +
                                      std::string(1, '\0'));
         WriteBytes(path, gif);
     },
     "it is a PDF as well (\"%PDF-\" at byte 785)"},
    {"BmpThatIsAPdfToo",
     [](const std::string& path) {
         // In colour table entries the rose does not use: its pixels show the same.
         std::string bmp = Rose(path, "bmp");
         bmp.replace(54 + 4 * 100, 9, "%PDF-1.4\n");
         WriteBytes(path, bmp);
     },
     "it is a PDF as well"},
    {"PngDataAfterItsEnd",
     [](const std::string& path) { WriteBytes(path, Rose(path, "png") + "after the end"); },
     "13 bytes after the PNG's end (IEND)"},
    {"BmpDataAfterItsPixels",
     [](const std::string& path) {
         std::string bmp = Rose(path, "bmp") + std::string(16, 'x');
         bmp.replace(2, 4, LittleEndian(static_cast<uint32_t>(bmp.size())));
         WriteBytes(path, bmp);
     },
     "16 bytes after the BMP's pixels"},
    {"BmpLongerThanItsHeaderSays",
     [](const std::string& path) { WriteBytes(path, Rose(path, "bmp") + std::string(16, 'x')); },
     "whose header gives"},
    {"PdfDataAfterItsEnd",
     [](const std::string& path) { WriteBytes(path, Rose(path, "pdf") + "after the end"); },
     "bytes after the end of the PDF"},
    {"PdfWithAZipAppended",
     [](const std::string& path) { WriteBytes(path, Rose(path, "pdf") + ZipArchive()); },
     "it is a ZIP archive as well"},
    {"GifDataAfterItsTrailer",
     [](const std::string& path) { WriteBytes(path, Rose(path, "gif") + "after the end"); },
     "13 bytes after the GIF's end (its trailer)"},
    {"TinyGifDeclaringAThousandFrames",
     [](const std::string& path) {
         // A 4000 x 4000 screen and inputs that give 1000 frames at scale 8, one frame of one
         // pixel: drawing and decoding the frames it should hold took 20 s.
         WriteBytes(path, GifStart(4000, StoredLine(8, 1000)) +
                              GifFrame(210, 0, 0, 1, 1, UniformLzw(1)) + ";");
     },
     "1 frame, not the 1000 its inputs give", "", false},
    {"GifOfFullScreenFramesDecompressingFar",
     [](const std::string& path) {
         // Forty frames as the inputs give them, delays and all, each a whole 4000 x 4000
         // screen in a few kilobytes: 640 million pixels to decode.
         const std::string lzw = UniformLzw(4000 * 4000);
         std::string gif = GifStart(4000, StoredLine(8, 40));
         for (int k = 1; k <= 40; ++k)
             gif += GifFrame(k == 40 ? 210 : 10, 0, 0, 4000, 4000, lzw);
         WriteBytes(path, gif + ";");
     },
     "far more than the drawing's", "", false},
    {"LargestBmpWithTheHeaderOfASmallOne",
     [](const std::string& path) {
         std::string header = "BM" + LittleEndian(263078) + LittleEndian(0) + LittleEndian(1078) +
                              LittleEndian(40) + LittleEndian(500) + LittleEndian(500) +
                              LittleEndian(1, 2) + LittleEndian(8, 2) + LittleEndian(0) +
                              LittleEndian(250000) + LittleEndian(3780) + LittleEndian(3780) +
                              LittleEndian(256) + LittleEndian(0);
         WriteLargest(path, header);
     },
     "a BMP of 33554432 bytes whose header gives 263078", "", true, LargestFileKilobytes},
    {"LargestTableOfOneStoredLine",
     [](const std::string& path) { WriteLargest(path, "# polarcurve-inputs;polarcurve.formula="); },
     "stored inputs of more than 4194304 bytes", "", true, LargestFileKilobytes},
};

// --- SVG and PDF files made by hand --------------------------------------------------------

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t k = 0; k < times; ++k)
        out += text;
    return out;
}

// `size` spaces deflated a megabyte at a time: the test's own memory counts in the peak of
// every program it starts afterwards.
std::string DeflatedSpaces(size_t size) {
    z_stream zs{};
    deflateInit(&zs, 9);
    const std::string chunk(1 << 20, ' ');
    std::string out;
    char buffer[65536];
    for (size_t left = size;;) {
        size_t take = std::min(left, chunk.size());
        left -= take;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        zs.avail_in = static_cast<uInt>(take);
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            result = deflate(&zs, flush);
            out.append(buffer, sizeof buffer - zs.avail_out);
        } while (zs.avail_out == 0);
        if (left == 0 && result == Z_STREAM_END) break;
    }
    deflateEnd(&zs);
    return out;
}

// A PDF of `objects` whose trailer names catalog 1.
std::string Pdf(const std::string& objects) {
    return "%PDF-1.4\n" + objects + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

std::string PdfStream(int number, const std::string& dictionary, const std::string& data) {
    return std::to_string(number) + " 0 obj\n<< " + dictionary + " /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

const HostileRow VectorRows[] = {
    {"SvgWithEntitiesOfEntities",
     [](const std::string& path) {
         std::string entities = "<!ENTITY a0 \"" + std::string(1000, 'x') + "\">";
         for (int k = 1; k < 10; ++k)
             entities += "<!ENTITY a" + std::to_string(k) + " \"" +
                         Repeated("&a" + std::to_string(k - 1) + ";", 10) + "\">";
         WriteBytes(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [" + entities +
                              "]>\n<svg><metadata>&a9;</metadata></svg>\n");
     },
     "a document type declaration"},
    {"SvgNestedDeep",
     [](const std::string& path) { WriteBytes(path, "<svg>" + Repeated("<g>", 1'000'000)); },
     "elements nested deeper than 64"},
    {"SvgOfTooManyElements",
     [](const std::string& path) {
         WriteBytes(path, "<svg>" + Repeated("<g/>", 1'000'000) + "</svg>");
     },
     "more than 50000 elements"},
    {"SvgUsesMultiplyingUses",
     [](const std::string& path) {
         std::string svg = "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><defs>"
                           "<path id=\"u0\" d=\"M 0 0 L 1 1\"/>";
         for (int k = 1; k < 8; ++k)
             svg += "<g id=\"u" + std::to_string(k) + "\">" +
                    Repeated("<use xlink:href=\"#u" + std::to_string(k - 1) + "\"/>", 10) + "</g>";
         WriteBytes(path, svg + "</defs><use xlink:href=\"#u7\"/></svg>");
     },
     "more than 5000 painted elements"},
    {"SvgUseOfItself",
     [](const std::string& path) {
         WriteBytes(path, "<svg><g id=\"a\"><use href=\"#a\"/></g></svg>");
     },
     "uses nested deeper than 8"},
    {"SvgPathOfMillionsOfNumbers",
     [](const std::string& path) {
         WriteBytes(path, "<svg><path d=\"M 0 0" + Repeated(" L 1 1", 600'000) + "\"/></svg>");
     },
     "more than 500000 numbers in its shapes"},
    {"SvgWithAnEntityOfHtml",
     [](const std::string& path) { WriteBytes(path, "<svg><metadata>&nbsp;</metadata></svg>"); },
     "an entity other than the five XML predefines"},
    {"SvgNeverClosed", [](const std::string& path) { WriteBytes(path, "<svg><g>"); },
     "<g> is never closed"},
    {"PdfObjectStreamInflatingFar",
     [](const std::string& path) {
         WriteBytes(path, Pdf(PdfStream(2, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                        DeflatedSpaces(size_t{200} << 20))));
     },
     "a stream that inflates to more than 4 MiB"},
    {"PdfObjectStreamsInflatingFarTogether",
     [](const std::string& path) {
         std::string objects;
         for (int k = 2; k < 6; ++k)
             objects += PdfStream(k, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                  DeflatedSpaces(size_t{3} << 20));
         WriteBytes(path, Pdf(objects));
     },
     "streams that inflate to more than 8 MiB"},
    {"PdfObjectStreamClaimingABillionObjects",
     [](const std::string& path) {
         WriteBytes(path,
                    Pdf(PdfStream(2, "/Type /ObjStm /N 1000000000 /First 4 /Filter /FlateDecode",
                                  Deflated("1 0 "))));
     },
     "object stream 2 claims what it does not hold"},
    {"PdfNestedDeep",
     [](const std::string& path) {
         WriteBytes(path, Pdf("1 0 obj\n" + Repeated("[", 1'000'000) + "\nendobj\n"));
     },
     "object 1 is damaged"},
    {"PdfOfTooManyValues",
     [](const std::string& path) {
         WriteBytes(path, Pdf("1 0 obj\n[" + Repeated("0 ", 2'000'000) + "]\nendobj\n"));
     },
     "more than 100000 values in its objects"},
    {"PdfOfTooManyObjects",
     [](const std::string& path) {
         std::string objects;
         for (int k = 1; k <= 20'001; ++k)
             objects += std::to_string(k) + " 0 obj 0 endobj\n";
         WriteBytes(path, Pdf(objects));
     },
     "more than 20000 objects"},
    {"PdfPageTreeOfItself",
     [](const std::string& path) {
         WriteBytes(path, Pdf("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [2 0 R] >> endobj\n"));
     },
     "a page tree deeper than 32"},
    {"PdfStreamWithoutItsEnd",
     [](const std::string& path) {
         WriteBytes(path, Pdf("1 0 obj << /Length 9 0 R >>\nstream\n" + std::string(1000, 'x')));
     },
     "object 1 has a stream without its end"},
    {"PdfWithoutATrailer",
     [](const std::string& path) { WriteBytes(path, "%PDF-1.4\n1 0 obj << >> endobj\n"); },
     "a PDF without a trailer"},
    // A LaTeX figure's stored inputs go on over "%+" lines: their bound holds over all of them.
    {"TexStoredInputsGoingOnPastTheirBound",
     [](const std::string& path) {
         WriteBytes(path, "% polarcurve-inputs;polarcurve.figure=1;--title=" +
                              Repeated("\n%+" + std::string(1000, 'a'), 5000) + "\n");
     },
     "stored inputs of more than 4194304 bytes"},
    {"TexOfCommentsAlone",
     [](const std::string& path) { WriteBytes(path, Repeated("%\n", 4'000'000)); },
     "not a file polarcurve-render writes"},
};

class Hostile : public testing::TestWithParam<HostileRow> {};

TEST_P(Hostile, RefusedQuicklyWithTheFileAndTheReason) {
    const HostileRow& row = GetParam();
    TScratchFolder folder;
    row.Make(folder / "hostile");
    for (const char* option : {"--from", "--check"}) {
        bool from = std::string(option) == "--from";
        std::vector<std::string> arguments = {option, "hostile"};
        if (from) arguments.insert(arguments.end(), {"-o", "out.png"});
        TProgramRun run = Render(folder, arguments);
        EXPECT_LT(run.PeakKilobytes, row.LargestKilobytes) << option;
        EXPECT_LT(run.Seconds, LongestSeconds) << option;
        EXPECT_LT(run.CpuSeconds, row.LongestCpuSeconds) << option;
        if (from && !row.FromRefuses) {
            // Its inputs are sound: only --check has reason to look further.
            EXPECT_EQ(run.ExitCode, 0) << run.Errors;
            std::filesystem::remove(folder / "out.png");
            continue;
        }
        if (!from && !row.Verdict.empty()) {
            EXPECT_EQ(run.ExitCode, 1) << run.Errors;
            EXPECT_EQ(run.Output, row.Verdict);
            EXPECT_EQ(run.Errors, "");
            continue;
        }
        EXPECT_EQ(run.ExitCode, 3) << option << ": " << run.Errors;
        std::string start = "polarcurve-render: cannot read hostile: ";
        EXPECT_EQ(run.Errors.rfind(start, 0), 0u) << option << ": " << run.Errors;
        EXPECT_NE(run.Errors.find(row.Reason), std::string::npos) << option << ": " << run.Errors;
        EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(RenderTool, Hostile, testing::ValuesIn(HostileRows), RowName());
INSTANTIATE_TEST_SUITE_P(Vector, Hostile, testing::ValuesIn(VectorRows), RowName());

// Another program saving the picture again may order its palette otherwise: what each pixel
// shows is what is checked, not its index.
TEST(RenderTool, APictureSavedWithItsPaletteReorderedChecksTheSame) {
    TScratchFolder folder;
    auto moved = [](int index) { return static_cast<uint8_t>((index * 7 + 3) % 256); };
    for (std::string name : {"rose.png", "rose.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Render(folder, {"-o", name}).ExitCode, 0);
        std::string bytes = ReadWholeFile(folder / name);
        if (name == "rose.png") {
            TIndexedImage image;
            std::string error;
            ASSERT_TRUE(DecodePng({bytes.begin(), bytes.end()}, image, error)) << error;
            TIndexedImage reordered = image;
            for (int k = 0; k < 256; ++k)
                reordered.Palette[moved(k)] = image.Palette[k];
            for (uint8_t& pixel : reordered.Pixels)
                pixel = moved(pixel);
            std::vector<uint8_t> encoded = EncodePng(reordered);
            bytes.assign(encoded.begin(), encoded.end());
        } else {
            // The colour table's entries of four bytes at 54, the pixels where the header says.
            std::string table = bytes.substr(54, 1024);
            for (int k = 0; k < 256; ++k)
                bytes.replace(54 + 4 * moved(k), 4, table.substr(4 * k, 4));
            size_t offset = LittleEndian32(bytes, 10);
            for (size_t at = offset; at < bytes.size(); ++at)
                bytes[at] = static_cast<char>(moved(static_cast<uint8_t>(bytes[at])));
        }
        ASSERT_NE(bytes, ReadWholeFile(folder / name));
        WriteBytes(folder / name, bytes);
        TProgramRun check = Render(folder, {"--check", name});
        EXPECT_EQ(check.ExitCode, 0) << check.Errors;
        EXPECT_EQ(check.Output, "0 pixels differ\n");
    }
}

TEST(RenderTool, FromReadsNoPixelsAndCheckDecodesOnlySizesItWrites) {
    TScratchFolder folder;
    // 16384 x 16384 pixels claimed, a few bytes of pixel data: --from takes the inputs
    // without touching them, --check refuses the size before decoding.
    WriteBytes(folder / "huge.png", Header(16384, 16384) + Inputs("2") + OnePixel() + End());
    TProgramRun from = Render(folder, {"--from", "huge.png", "-o", "out.png"});
    EXPECT_EQ(from.ExitCode, 0) << from.Errors;
    EXPECT_LT(from.PeakKilobytes, LargestKilobytes);
    TProgramRun check = Render(folder, {"--check", "huge.png"});
    EXPECT_EQ(check.ExitCode, 3);
    EXPECT_EQ(check.Errors, "polarcurve-render: cannot read huge.png: 16384x16384 pixels, not "
                            "the 500x500 its scale 1 gives\n");
    EXPECT_LT(check.PeakKilobytes, LargestKilobytes);
}

TEST(RenderTool, AValueFromAFileIsReadAsTheSameValueOnTheCommandLine) {
    TScratchFolder folder;
    WriteBytes(folder / "stored.png", Header(1, 1) + Text("polarcurve.formula", "t") +
                                          Text("polarcurve.x1", "-4") + Text("polarcurve.x2", "4") +
                                          Text("polarcurve.y1", "-4") + Text("polarcurve.y2", "4") +
                                          Text("polarcurve.t1", "0") +
                                          Text("polarcurve.t2", "2*pi") +
                                          Text("polarcurve.segments", "50") + OnePixel() + End());
    TProgramRun noted = Render(folder, {"--from", "stored.png", "-o", "out.png"});
    EXPECT_EQ(noted.ExitCode, 0);
    EXPECT_EQ(noted.Errors, "polarcurve-render: --t2 '2*pi' is read as 2 (stored in stored.png)\n");
    TProgramRun strict = Render(folder, {"--from", "stored.png", "--strict", "-o", "strict.png"});
    EXPECT_EQ(strict.ExitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "strict.png"));
    // Given on the command line, the same text is noted the same way, and overrides the file.
    TProgramRun given = Render(folder, {"--from", "stored.png", "--t2", "6,28", "-o", "out.png"});
    EXPECT_EQ(given.Errors, "polarcurve-render: --t2 '6,28' is read as 6\n");
}

// --- Writing ---------------------------------------------------------------------------

TEST(RenderTool, WritesThroughALinkAndKeepsAFilesMode) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-n", "10", "-o", "real.png"}).ExitCode, 0);
    chmod((folder / "real.png").c_str(), 0640);
    std::filesystem::create_symlink("real.png", folder / "link.png");
    ASSERT_EQ(Render(folder, {"-o", "link.png"}).ExitCode, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
    struct stat status;
    ASSERT_EQ(stat((folder / "real.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    TProgramRun check = Render(folder, {"--check", "link.png"});
    EXPECT_EQ(check.Output, "0 pixels differ\n");
    EXPECT_EQ(check.ExitCode, 0);

    // A link to a file not there yet names the file to make.
    std::filesystem::create_symlink("later.png", folder / "dangling.png");
    ASSERT_EQ(Render(folder, {"-o", "dangling.png"}).ExitCode, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "later.png"));
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{"dangling.png", "later.png", "link.png", "real.png"}));
}

TEST(RenderTool, AnyNameTheFileSystemTakesWorks) {
    TScratchFolder folder;
    std::string longest = std::string(251, 'n') + ".png";
    ASSERT_EQ(longest.size(), 255u);
    TProgramRun first = Render(folder, {"-o", longest});
    EXPECT_EQ(first.ExitCode, 0) << first.Errors;
    // Replacing it goes through a temporary name, which must be short too.
    TProgramRun again = Render(folder, {"-n", "20", "-o", longest});
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{longest});
}

TEST(RenderTool, ADeviceIsWrittenIntoNotReplaced) {
    TScratchFolder folder;
    std::filesystem::create_symlink("/dev/null", folder / "null.png");
    TProgramRun device = Render(folder, {"-o", "null.png"});
    EXPECT_EQ(device.ExitCode, 0) << device.Errors;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// Starts the tool in `folder` with its standard error going to `errors` there (to nothing
// when empty), under a limit of one resource when `resource` is not negative.
pid_t StartTool(const TScratchFolder& folder, const std::vector<std::string>& arguments,
                const std::string& errors, int resource = -1, rlim_t limit = 0) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (resource >= 0) {
        rlimit both{limit, limit};
        setrlimit(resource, &both);
    }
    if (chdir(folder.Path().c_str()) != 0) _exit(99);
    int sink = errors.empty() ? open("/dev/null", O_WRONLY)
                              : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(sink, 2);
    if (errors.empty()) dup2(sink, 1);
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(Tool.c_str(), argv.data());
    _exit(98);
}

// Starts the tool, stops it with `signal` after a moment, and returns whether it was still
// running then.
bool Interrupt(const TScratchFolder& folder, const std::vector<std::string>& arguments, int signal,
               int microseconds) {
    pid_t pid = StartTool(folder, arguments, "");
    usleep(static_cast<useconds_t>(microseconds));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

TEST(RenderTool, NoSignalLeavesAFileBehind) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-o", "old.png"}).ExitCode, 0);
    ASSERT_EQ(Render(folder, {"--scale", "8", "-o", "whole.bmp"}).ExitCode, 0);
    std::string old = ReadWholeFile(folder / "old.png");
    std::string whole = ReadWholeFile(folder / "whole.bmp");
    std::mt19937 random(12345);
    int interrupted = 0;
    const int signals[] = {SIGINT, SIGTERM, SIGKILL, SIGHUP};
    for (int run = 0; run < 40; ++run) {
        int signal = signals[run % 4];
        std::filesystem::remove(folder / "new.png");
        // A new file is linked in whole from an unnamed one: nothing to leave even on
        // SIGKILL. Replacing a file passes through a name for the moment of the rename,
        // which the signals that can be caught remove; SIGKILL cannot be caught, so it is
        // sent only while no file is replaced.
        std::vector<std::string> arguments = {"--scale", "8", "-o", "new.png", "-o", "new.bmp"};
        if (signal != SIGKILL) arguments.insert(arguments.end(), {"-o", "old.png"});
        interrupted += Interrupt(folder, arguments, signal, static_cast<int>(random() % 40000));
        // Whatever was interrupted, each target is whole: absent, the old file or a new one.
        for (const std::string& name : FolderEntries(folder))
            ASSERT_TRUE(name == "old.png" || name == "new.png" || name == "new.bmp" ||
                        name == "whole.bmp")
                << name << " after signal " << signal;
        std::string now = ReadWholeFile(folder / "old.png");
        ASSERT_TRUE(now == old || now.size() > old.size()) << "old.png is damaged";
        if (std::filesystem::exists(folder / "new.bmp")) {
            ASSERT_TRUE(ReadWholeFile(folder / "new.bmp") == whole) << "new.bmp is not whole";
        }
        std::filesystem::remove(folder / "new.bmp");
    }
    // The runs must have been stopped at work, not only after it.
    EXPECT_GT(interrupted, 0);
}

// The same in a batch, which writes a line's files on a thread of its own while the next
// line draws: the signal may reach either thread.
TEST(RenderTool, NoSignalLeavesAFileBehindInABatch) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--scale", "4", "-o", "whole.png"}).ExitCode, 0);
    const std::string whole = ReadWholeFile(folder / "whole.png");
    const std::vector<std::string> targets = {"p0.png", "p1.png", "p2.png"};
    {
        std::ofstream batch(folder / "lines.txt");
        for (int k = 0; k < 200; ++k)
            batch << "--scale 4 -o " << targets[k % 3] << "\n";
    }
    for (const std::string& target : targets) // so that every write replaces a file
        std::filesystem::copy_file(folder / "whole.png", folder / target);
    std::mt19937 random(54321);
    int interrupted = 0;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int run = 0; run < 12; ++run) {
        int signal = signals[run % 3];
        interrupted += Interrupt(folder, {"--batch", "lines.txt"}, signal,
                                 static_cast<int>(random() % 100000));
        for (const std::string& name : FolderEntries(folder))
            ASSERT_TRUE(name == "whole.png" || name == "lines.txt" || name == "p0.png" ||
                        name == "p1.png" || name == "p2.png")
                << name << " after signal " << signal;
        for (const std::string& target : targets)
            ASSERT_TRUE(ReadWholeFile(folder / target) == whole) << target << " is not whole";
    }
    EXPECT_GT(interrupted, 0);
}

// Runs the tool in `folder` under a limit of one resource; returns its exit status (-1 when
// a signal ended it) and what it said on the standard error.
std::pair<int, std::string> RunLimited(const TScratchFolder& folder, int resource, rlim_t limit,
                                       const std::vector<std::string>& arguments) {
    pid_t pid = StartTool(folder, arguments, ".errors", resource, limit);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string errors = ReadWholeFile(folder / ".errors");
    std::filesystem::remove(folder / ".errors");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

TEST(RenderTool, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
    TScratchFolder folder;
    auto [exit, errors] =
        RunLimited(folder, RLIMIT_FSIZE, 100'000, {"--scale", "8", "-o", "big.bmp"});
    EXPECT_EQ(exit, 3);
    EXPECT_EQ(errors, "polarcurve-render: cannot write big.bmp: File too large\n");
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST(RenderTool, RunningOutOfMemorySaysWhatCouldNotBeDone) {
#ifdef POLARCURVE_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--scale", "8", "-o", "big.png"}).ExitCode, 0);
    // Room to start (about 10 MB), not to hold a picture of 4000 x 4000 twice (32 MB).
    auto [exit, errors] = RunLimited(folder, RLIMIT_AS, 28 << 20, {"--check", "big.png"});
    EXPECT_EQ(exit, 3);
    EXPECT_EQ(errors, "polarcurve-render: out of memory while comparing with big.png\n");
#endif
}

// --- A standard output that cannot be written ------------------------------------------

// Whatever goes to the standard output, a manifest, a verdict, the version, the help, a
// picture or a table, is lost on a full device: the run says so and fails, not in silence.
TEST(RenderTool, AStandardOutputThatCannotBeWrittenFailsTheRun) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-n", "20", "-o", "rose.png"}).ExitCode, 0);
    std::ofstream(folder / "ok.txt") << "-n 20 -o a.png\n";
    const std::vector<std::vector<std::string>> runs = {{"--batch", "ok.txt"},
                                                        {"--batch", "ok.txt", "-j", "2"},
                                                        {"--check", "rose.png"},
                                                        {"--version"},
                                                        {"--help"},
                                                        {"-n", "20", "-o", "-"},
                                                        {"--table", "-"}};
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments[0] + (arguments.size() > 2 ? " " + arguments[2] : ""));
        TToolStart start;
        start.OutputTo = "/dev/full";
        TProgramRun run = RenderStarted(folder, arguments, start);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_EQ(run.Errors,
                  "polarcurve-render: cannot write the standard output: No space left on device\n");
    }
    // The batch still wrote its pictures: only the manifest was lost.
    EXPECT_TRUE(std::filesystem::exists(folder / "a.png"));
}

// A name as typed may hold a line break or a terminal's escape: the message stays one line
// and shows it escaped.
TEST(RenderTool, AMessageShowsWhatWasTypedEscaped) {
    TScratchFolder folder;
    struct {
        std::vector<std::string> Arguments;
        std::string Errors;
    } const rows[] = {
        {{"-o", "missing/a\nb.png"},
         "polarcurve-render: cannot write missing/a\\nb.png: No such file or directory\n"},
        {{"--from", "x\x1b]0;title\a.png", "-o", "y.png"},
         "polarcurve-render: cannot read x\\x1B]0;title\\x07.png: No such file or directory\n"},
        {{"--check", "\xEF\xBB\xBFrose.png"},
         "polarcurve-render: cannot read \\u{FEFF}rose.png: No such file or directory\n"},
    };
    for (const auto& row : rows) {
        TProgramRun run = Render(folder, row.Arguments);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_EQ(run.Errors, row.Errors);
    }
}

// --- A signal while a file is replaced -------------------------------------------------

#if defined(__x86_64__)
// Runs the tool under ptrace until a linkat succeeds, which with an existing target is the
// replacement's temporary name being made, sends the process `signal` at that moment and
// lets it go on to its end. Returns its wait status, and whether the moment came.
int SignalWhileReplacing(const TScratchFolder& folder, const std::vector<std::string>& arguments,
                         int signal, bool& sent) {
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int sink = open("/dev/null", O_WRONLY);
        rlimit none{0, 0}; // no core file in the folder
        if (chdir(folder.Path().c_str()) != 0 || sink < 0 || dup2(sink, 1) < 0 ||
            dup2(sink, 2) < 0 || setrlimit(RLIMIT_CORE, &none) != 0 ||
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(CouldNotStart);
        execv(Tool.c_str(), argv.data());
        _exit(CouldNotStart);
    }
    sent = false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return status; // at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    for (;;) {
        pid_t thread = waitpid(-1, &status, __WALL);
        if (thread < 0) return -1;
        if (!WIFSTOPPED(status)) {
            if (thread == pid) return status;
            continue;
        }
        int stop = WSTOPSIG(status);
        long deliver = 0;
        if (stop == (SIGTRAP | 0x80)) {
            user_regs_struct registers{};
            ptrace(PTRACE_GETREGS, thread, nullptr, &registers);
            // At a call's exit its result has replaced -ENOSYS.
            if (!sent && registers.orig_rax == SYS_linkat && registers.rax == 0) {
                kill(pid, signal);
                sent = true;
            }
        } else if ((status >> 16) == 0 && stop != SIGSTOP) {
            deliver = stop; // a signal for the tool; SIGSTOP starts a new thread
        }
        ptrace(sent ? PTRACE_CONT : PTRACE_SYSCALL, thread, nullptr,
               reinterpret_cast<void*>(deliver));
    }
}
#endif

// Any signal that ends the process and can be caught, arriving while an existing file has
// its second name for the rename, removes that name: alone, and in a batch, where the name
// is made on the writing thread and the signal may reach the other one.
TEST(RenderTool, NoSignalThatCanBeCaughtLeavesATemporaryName) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "reads the system call's registers as on x86-64";
#else
    std::vector<int> signals = {SIGXCPU, SIGRTMIN, SIGRTMAX, SIGUSR2, SIGPWR,
                                SIGSYS,  SIGABRT,  SIGTERM,  SIGHUP};
#ifndef POLARCURVE_UNDER_ASAN
    signals.push_back(SIGSEGV); // AddressSanitizer takes SIGSEGV for its own reports
#endif
    TScratchFolder drawn;
    ASSERT_EQ(Render(drawn, {"-n", "20", "-o", "new.png"}).ExitCode, 0);
    const std::string replacement = ReadWholeFile(drawn / "new.png");
    for (bool batch : {false, true}) {
        for (int signal : signals) {
            SCOPED_TRACE(std::string(batch ? "batch, " : "") + strsignal(signal));
            TScratchFolder folder;
            ASSERT_EQ(Render(folder, {"-o", "old.png"}).ExitCode, 0);
            const std::string old = ReadWholeFile(folder / "old.png");
            std::vector<std::string> arguments = {"-n", "20", "-o", "old.png"};
            if (batch) {
                std::ofstream(folder / "lines.txt") << "-n 20 -o old.png\n-n 30 -o other.png\n";
                arguments = {"--batch", "lines.txt"};
            }
            bool sent = false;
            int status = SignalWhileReplacing(folder, arguments, signal, sent);
            ASSERT_TRUE(sent);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            std::vector<std::string> expected = {"old.png"};
            if (batch) expected = {"lines.txt", "old.png"};
            EXPECT_EQ(FolderEntries(folder), expected);
            std::string now = ReadWholeFile(folder / "old.png");
            EXPECT_TRUE(now == old || now == replacement) << "old.png is damaged";
        }
    }
#endif
}

// --- Permission bits -------------------------------------------------------------------

// New files take the umask, whichever thread writes them; a replaced file keeps its bits.
TEST(RenderTool, FilesWrittenInABatchTakeTheUmask) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-n", "20", "-o", "kept.png"}).ExitCode, 0);
    ASSERT_EQ(chmod((folder / "kept.png").c_str(), 0604), 0);
    {
        std::ofstream batch(folder / "lines.txt");
        for (int k = 0; k < 20; ++k)
            batch << "-n 20 -o new" << k << ".png --table new" << k << ".csv\n";
        batch << "-n 30 -o kept.png\n";
    }
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TToolStart start;
        start.Umask = 027;
        TProgramRun run = RenderStarted(folder, {"--batch", "lines.txt", "-j", jobs}, start);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            std::string name = entry.path().filename().string();
            if (name == "lines.txt") continue;
            struct stat status;
            ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, name == "kept.png" ? 0604u : 0640u) << name;
        }
        for (int k = 0; k < 20; ++k) {
            std::filesystem::remove(folder / ("new" + std::to_string(k) + ".png"));
            std::filesystem::remove(folder / ("new" + std::to_string(k) + ".csv"));
        }
    }
}

} // namespace
