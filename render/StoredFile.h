// A file polarcurve-render wrote, read back: its format, its inputs, and as much of the rest as
// --from and --check need, within bounds that no file of ours comes near.
#pragma once

#include "render/Formats.h"
#include "render/Options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TStoredFile : TReadBack {
    std::string Path;
    std::vector<uint8_t> Bytes;
    TFormat Format = TFormat::Png;
};

// Twice the largest file the program writes (a BMP at scale 8 is 16 MB): anything larger is
// not one of its files, and is refused before a byte of it is read.
inline constexpr size_t LargestFile = size_t{32} << 20;

// Reads the file at `path`: its format from its first bytes, its outline and its inputs.
// Throws TFileError, naming the file and why, for any file this program would not have
// written.
TStoredFile ReadStoredFile(const std::string& path);

// Throws the TFileError that refuses the file at `path` for `reason`.
[[noreturn]] void Refuse(const std::string& path, const std::string& reason);

// The value a file stores under `keyword`, or none.
const std::string* TextOf(const TImageTexts& texts, const char* keyword);

// Whether a file's values were worked out with the C library's functions: it was written
// before the numerics had a version, and its stored inputs have no polarcurve.numerics. A
// version this program does not know is refused.
bool MadeWithTheCLibrary(const TStoredFile& file);

// Fills the inputs the command line left open from a file this program wrote. Its values
// pass the checks the same texts on the command line pass.
void TakeInputsFrom(const TStoredFile& file, TOptions& options);

// Fills the options of a table to hand out that the command line left open from a file this
// program wrote (for the plane's table, --angles too).
void TakeTableOptions(const TStoredFile& file, TOptions& options, bool figure);
