#include "render/StoredFile.h"

#include "platform/core/RunTime.h"
#include "render/Files.h"
#include "render/Messages.h"

#include <algorithm>

namespace {

bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view prefix) {
    return !prefix.empty() && bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool StartsWithMagic(const std::vector<uint8_t>& bytes, const TFormatEntry& entry) {
    return StartsWith(bytes, entry.Magic[0]) || StartsWith(bytes, entry.Magic[1]);
}

uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// What a file of ours could also be taken for by another program, in a few words; empty when
// nothing. A PDF reader looks for its header anywhere in the first 1024 bytes (a PDF of ours
// begins with it, so only a picture is looked at there), a ZIP reader for the record that ends
// its archive in the last 64 KiB and 22 bytes.
std::string OtherFormatIn(const std::vector<uint8_t>& bytes, bool picture) {
    constexpr std::string_view Pdf = "%PDF-";
    auto same = [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); };
    auto head = bytes.begin() +
                static_cast<std::ptrdiff_t>(std::min(bytes.size(), size_t{1024} + Pdf.size() - 1));
    auto pdf = picture ? std::search(bytes.begin(), head, Pdf.begin(), Pdf.end(), same) : head;
    if (pdf != head)
        return "it is a PDF as well (\"%PDF-\" at byte " + std::to_string(pdf - bytes.begin() + 1) +
               ")";
    if (bytes.size() < 22) return "";
    size_t first = bytes.size() > 65557 ? bytes.size() - 65557 : 0;
    for (size_t at = bytes.size() - 22 + 1; at-- > first;) {
        if (bytes[at] != 'P' || bytes[at + 1] != 'K' || bytes[at + 2] != 5 || bytes[at + 3] != 6)
            continue;
        // A central directory that lies before its end, as an archive's does.
        uint64_t directory = LittleEndian32(bytes, at + 12),
                 directoryAt = LittleEndian32(bytes, at + 16);
        if (directoryAt + directory <= at)
            return "it is a ZIP archive as well (the end of its central directory at byte " +
                   std::to_string(at + 1) + ")";
    }
    return "";
}

// The list of the formats' names in a message: "PNG, BMP, GIF, SVG, PDF or table".
std::string FormatNames() {
    std::string names;
    std::vector<const char*> formats;
    for (const TFormatEntry& entry : Formats())
        if (!entry.Figure) formats.push_back(entry.Name);
    for (size_t k = 0; k < formats.size(); ++k)
        names += (k == 0 ? "" : k + 1 == formats.size() ? " or " : ", ") + std::string(formats[k]);
    return names;
}

} // namespace

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw TFileError("cannot read " + Visible(path) + ": " + reason);
}

TStoredFile ReadStoredFile(const std::string& path) {
    TStoredFile file;
    file.Path = path;
    file.Bytes = ReadRegularFile(path, LargestFile);
    const std::vector<uint8_t>& bytes = file.Bytes;
    // Only the formats whose files begin with their own mark can carry another file's: a
    // picture one whose reader looks for its mark in the first bytes, a PDF an archive.
    for (const TFormatEntry& entry : Formats()) {
        if (entry.Format == TFormat::Table || !StartsWithMagic(bytes, entry)) continue;
        if (!entry.Picture && entry.Format != TFormat::Pdf) continue;
        std::string other = OtherFormatIn(bytes, entry.Picture);
        if (!other.empty()) Refuse(path, other);
        break;
    }
    // A figure is a file of the same format as a copy of the plane, told apart by its stored
    // line: the figures are asked first. A LaTeX table is told from other LaTeX by its tabular.
    const TFormatEntry* found = nullptr;
    for (bool figure : {true, false}) {
        for (const TFormatEntry& entry : Formats())
            if (entry.Figure == figure && StartsWithMagic(bytes, entry) &&
                bytes.size() >= entry.Smallest && (entry.Claims ? entry.Claims(bytes) : !figure)) {
                found = &entry;
                break;
            }
        if (found) break;
    }
    if (!found) Refuse(path, "not a file polarcurve-render writes (" + FormatNames() + ")");
    file.Format = found->Format;
    std::string error;
    if (!found->ReadBack(bytes, file, error)) Refuse(path, error);
    if (found->StoredAsTexts) return file;
    if (file.StoredLine.empty())
        Refuse(path, std::string("a ") + found->Name +
                         " without stored inputs; was it written by polarcurve-render?");
    if (!ReadStoredLine(file.StoredLine, file.Texts, error)) Refuse(path, error);
    return file;
}

const std::string* TextOf(const TImageTexts& texts, const char* keyword) {
    for (const auto& [key, value] : texts)
        if (key == keyword) return &value;
    return nullptr;
}

bool MadeWithTheCLibrary(const TStoredFile& file) {
    const std::string* numerics = TextOf(file.Texts, NumericsKeyword);
    if (numerics && *numerics != NumericsVersion)
        Refuse(file.Path, std::string(NumericsKeyword) + " '" + *numerics +
                              "' is not a version of the numerics this program knows (" +
                              NumericsVersion + ")");
    return !numerics;
}

void TakeInputsFrom(const TStoredFile& file, TOptions& options) {
    MadeWithTheCLibrary(file);
    for (const TInputKey& key : InputKeys) {
        const std::string* value = TextOf(file.Texts, key.Keyword);
        if (!value)
            Refuse(file.Path, std::string("no ") + key.Keyword +
                                  " in it; was it written by polarcurve-render?");
        if (auto refusal = RefusalOf(*value))
            Refuse(file.Path, std::string(key.Keyword) + " holds " + *refusal);
        if (!Given(options, key.Field)) options.Inputs.*key.Field = *value;
    }
    if (!options.Axes) {
        const std::string* axes = TextOf(file.Texts, AxesKey.Keyword);
        if (axes && *axes != AxesKey.OnValue && *axes != AxesKey.OffValue)
            Refuse(file.Path, std::string(AxesKey.Keyword) + " is neither on nor off");
        options.Axes = !axes || *axes == AxesKey.OnValue;
    }
    if (!options.Scale) {
        const std::string* scale = TextOf(file.Texts, ScaleKeyword);
        options.Scale = scale ? ScaleOf(*scale) : 1;
        if (!options.Scale) Refuse(file.Path, "a scale it cannot hold: '" + Visible(*scale) + "'");
    }
    TakeTableOptions(file, options, false);
    if (const std::string* measure = TextOf(file.Texts, MeasureKeyword)) {
        if (*measure != "on") Refuse(file.Path, std::string(MeasureKeyword) + " is not on");
        options.Measure = true;
    }
    if (!options.Frames) {
        if (const std::string* frames = TextOf(file.Texts, FramesKeyword)) {
            options.Frames = FramesOf(*frames);
            if (!options.Frames) Refuse(file.Path, "a number of frames it cannot hold");
        }
    }
    if (!options.Seconds) {
        if (const std::string* seconds = TextOf(file.Texts, SecondsKeyword)) {
            Extended value;
            if (!TextToFloat(*seconds, value) || !(value >= 0.1L && value <= 600.0L))
                Refuse(file.Path, "a length in seconds it cannot hold");
            options.Seconds = static_cast<double>(value);
        }
    }
}

void TakeTableOptions(const TStoredFile& file, TOptions& options, bool figure) {
    auto refuse = [&](const char* keyword, const std::string& value) {
        Refuse(file.Path,
               std::string(keyword) + " '" + Visible(value) + "' is not one it can hold");
    };
    if (const std::string* columns = TextOf(file.Texts, ColumnsKeyword);
        columns && !options.Columns) {
        std::vector<std::string> names;
        std::string error;
        if (!ColumnsOf(*columns, names, error)) refuse(ColumnsKeyword, *columns);
        options.Columns = *columns;
    }
    if (const std::string* decimals = TextOf(file.Texts, DecimalsKeyword);
        decimals && !options.Decimals) {
        options.Decimals = DecimalsOf(*decimals);
        if (!options.Decimals) refuse(DecimalsKeyword, *decimals);
    }
    if (const std::string* every = TextOf(file.Texts, EveryKeyword); every && !options.Every) {
        options.Every = EveryOf(*every);
        if (!options.Every) refuse(EveryKeyword, *every);
    }
    if (const std::string* angles = TextOf(file.Texts, AnglesKeyword);
        angles && !figure && !options.Angles) {
        if (*angles != "pi" && *angles != "degrees") refuse(AnglesKeyword, *angles);
        options.Angles = *angles;
    }
}
