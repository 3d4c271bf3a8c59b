#include "RenderTool.h"

#include "Draw.h"
#include "Draw2D.h"
#include "Files.h"
#include "ImageFile.h"
#include "Options.h"

#include <unistd.h>

#include <cstdio>
#include <new>

namespace {

// Twice the largest file the program writes (a BMP at scale 8 is 16 MB): anything larger is
// not one of its files, and is refused before a byte of it is read.
constexpr size_t LargestFile = size_t{32} << 20;

// What the program is doing, for the one line that says what could not be done when memory
// runs out.
std::string Stage = "starting";

// A file this program wrote, as far as reading it back needs: its inputs, and for a picture
// its size.
struct TStoredFile {
    std::string Path;
    std::vector<uint8_t> Bytes;
    TImageTexts Texts;
    int Width = 0;
    int Height = 0;
};

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw TFileError("cannot read " + path + ": " + reason);
}

TStoredFile ReadStoredFile(const std::string& path) {
    Stage = "reading " + path;
    TStoredFile file{path, ReadRegularFile(path, LargestFile), {}, 0, 0};
    TPngOutline outline;
    std::string error;
    if (!ReadPngOutline(file.Bytes, outline, error)) Refuse(path, error);
    file.Texts = std::move(outline.Texts);
    file.Width = outline.Width;
    file.Height = outline.Height;
    return file;
}

const std::string* TextOf(const TStoredFile& file, const char* keyword) {
    for (const auto& [key, value] : file.Texts)
        if (key == keyword) return &value;
    return nullptr;
}

// Fills the inputs the command line left open from a file this program wrote. Its values
// pass the checks the same texts on the command line pass.
void TakeInputsFrom(const TStoredFile& file, TOptions& options) {
    for (const TInputKey& key : InputKeys) {
        const std::string* value = TextOf(file, key.Keyword);
        if (!value)
            Refuse(file.Path, std::string("no ") + key.Keyword +
                                  " in it; was it written by polarcurve-render?");
        if (auto refusal = RefusalOf(*value))
            Refuse(file.Path, std::string(key.Keyword) + " holds " + *refusal);
        bool given = false;
        for (TInputField field : options.Given)
            given |= field == key.Field;
        if (!given) options.Inputs.*key.Field = *value;
    }
    if (!options.Axes) {
        const std::string* axes = TextOf(file, AxesKeyword);
        if (axes && *axes != "on" && *axes != "off")
            Refuse(file.Path, std::string(AxesKeyword) + " is neither on nor off");
        options.Axes = !axes || *axes == "on";
    }
    if (!options.Scale) {
        const std::string* scale = TextOf(file, ScaleKeyword);
        options.Scale = scale ? ScaleOf(*scale) : 1;
        if (!options.Scale) Refuse(file.Path, "a scale it cannot hold: '" + *scale + "'");
    }
}

// Says how a number box reads a text that it reads otherwise than the text shows, once per
// option; under --strict that is a usage error.
void NoteReadings(const TOptions& options, const std::string& from) {
    for (const TInputKey& key : InputKeys) {
        if (!key.Number) continue;
        const std::string& text = options.Inputs.*key.Field;
        auto reading = ReadingOf(text);
        if (!reading) continue;
        bool given = false;
        for (TInputField field : options.Given)
            given |= field == key.Field;
        std::string note = std::string(key.Option) + " '" + text + "' " + *reading;
        if (!given && !from.empty()) note += " (stored in " + from + ")";
        if (options.Strict) throw TUsageError(note + " (--strict)");
        std::fprintf(stderr, "polarcurve-render: %s\n", note.c_str());
    }
}

std::string LowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

void CheckOutputs(const TOptions& options) {
    for (const std::string& output : options.Outputs) {
        if (output == "-") {
            if (isatty(STDOUT_FILENO))
                throw TUsageError("will not write a PNG to a terminal: redirect the standard "
                                  "output or give -o FILE");
            continue;
        }
        std::string extension = LowerExtension(output);
        if (extension != ".png" && extension != ".bmp")
            throw TUsageError("cannot tell the format of '" + output +
                              "': give a .png or .bmp name");
    }
}

void ReportOutcome(const TRenderOutcome& outcome) {
    std::fprintf(stderr, "%s\n", outcome.Message.c_str());
    if (!outcome.Where.empty()) std::fprintf(stderr, "%s\n", outcome.Where.c_str());
}

int Check(TOptions& options) {
    TStoredFile stored = ReadStoredFile(options.Check);
    TakeInputsFrom(stored, options);
    NoteReadings(options, options.Check);
    options.Inputs.Axes = *options.Axes;
    int scale = *options.Scale;
    // Only a picture of a size this program writes is decoded.
    if (stored.Width != 500 * scale || stored.Height != 500 * scale)
        Refuse(stored.Path, std::to_string(stored.Width) + "x" + std::to_string(stored.Height) +
                                " pixels, not the " + std::to_string(500 * scale) + "x" +
                                std::to_string(500 * scale) + " its scale " +
                                std::to_string(scale) + " gives");
    TIndexedImage picture;
    std::string error;
    if (!DecodePng(stored.Bytes, picture, error)) Refuse(stored.Path, error);

    Stage = "drawing";
    TRenderOutcome outcome = RenderDraw(options.Inputs);
    if (!outcome.Drawn) ReportOutcome(outcome);
    TIndexedImage drawn = IndexedImageOf(*Draw2D->Image1->Bitmap(), scale);
    long differing = 0;
    for (size_t i = 0; i < drawn.Pixels.size(); ++i) {
        const RGBQUAD& a = drawn.Palette[drawn.Pixels[i]];
        const RGBQUAD& b = picture.Palette[picture.Pixels[i]];
        differing += drawn.Pixels[i] != picture.Pixels[i] || a.rgbRed != b.rgbRed ||
                     a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue;
    }
    std::printf("%ld %s\n", differing, differing == 1 ? "pixel differs" : "pixels differ");
    return differing == 0 ? ExitWritten : ExitDrawMessage;
}

int Render(TOptions& options) {
    CheckOutputs(options);
    if (!options.From.empty()) TakeInputsFrom(ReadStoredFile(options.From), options);
    NoteReadings(options, options.From);
    if (options.Axes) options.Inputs.Axes = *options.Axes;

    Stage = "drawing";
    TRenderOutcome outcome = RenderDraw(options.Inputs);
    if (!outcome.Drawn) {
        ReportOutcome(outcome);
        if (!options.Keep) return ExitDrawMessage;
    }
    // Encoded from the plane's own rows: a copy would take a quarter of a megabyte of fresh
    // memory, about as long to touch as the whole encoding.
    const TBitmap& plane = *Draw2D->Image1->Bitmap();
    int scale = options.Scale.value_or(1);
    for (const std::string& output : options.Outputs) {
        Stage = "encoding " + output;
        std::vector<uint8_t> bytes =
            LowerExtension(output) == ".bmp"
                ? EncodeBmp(plane, scale)
                : EncodePng(plane, scale, StoredTexts(options.Inputs, scale));
        Stage = "writing " + output;
        WriteFileAtomically(output, bytes);
    }
    return outcome.Drawn ? ExitWritten : ExitDrawMessage;
}

} // namespace

int RenderRun(const std::vector<std::string>& arguments) {
    try {
        Stage = "reading the command line";
        TOptions options = ParseOptions(arguments);
        if (options.Help) {
            PrintHelp();
            return ExitWritten;
        }
        if (options.Version) {
            std::printf("%s\n", VersionLine().c_str());
            return ExitWritten;
        }
        return options.Check.empty() ? Render(options) : Check(options);
    } catch (const TUsageError& error) {
        std::fprintf(stderr,
                     "polarcurve-render: %s\nTry 'polarcurve-render --help' for the options.\n",
                     error.what());
        return ExitUsage;
    } catch (const TFileError& error) {
        std::fprintf(stderr, "polarcurve-render: %s\n", error.what());
        return ExitCannotWrite;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "polarcurve-render: out of memory while %s\n", Stage.c_str());
        return ExitCannotWrite;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "polarcurve-render: %s while %s\n", error.what(), Stage.c_str());
        return ExitCannotWrite;
    }
}

int RenderMain(int argc, char** argv) {
    InstallWriteCleanup();
    return RenderRun(std::vector<std::string>(argv + 1, argv + argc));
}
