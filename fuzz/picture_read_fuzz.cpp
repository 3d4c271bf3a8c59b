// Reading files back as polarcurve-render's --from and --check do: the PNG's chunks and text
// without its pixels, a BMP's note, a GIF's comment and frames, the stored line of SVG, PDF
// and tables, then the pixels of pictures no larger than the tool decodes. Nothing may crash,
// read outside the input, or take long or much memory, whatever the bytes.
#include "platform/core/ImageFile.h"
#include "render/Inputs.h"
#include "render/Outputs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The tool decodes a picture only at the sizes it writes: 500 pixels a side times 1 to 8.
constexpr int LargestSide = 4000;

void ReadStored(const std::string& line) {
    TStoredTexts texts;
    std::string error;
    ReadStoredLine(line, texts, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::string error;

    TPngOutline outline;
    if (ReadPngOutline(bytes, outline, error) && outline.Width <= LargestSide &&
        outline.Height <= LargestSide) {
        TIndexedImage image;
        DecodePng(bytes, image, error);
    }

    ReadStored(BmpNote(bytes));
    if (bytes.size() >= 26) {
        auto side = [&](size_t at) {
            int32_t value =
                static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     uint32_t{bytes[at + 3]} << 24);
            return value < 0 ? -int64_t{value} : int64_t{value};
        };
        if (side(18) <= LargestSide && side(22) <= LargestSide) {
            TIndexedImage image;
            DecodeBmp(bytes, image, error);
        }
    }

    TGifReader inputs(bytes);
    if (inputs.Open(error)) ReadStored(inputs.StoredLine());
    // Frames of the size the tool decodes at scale 1, few of them, to keep each run short.
    TGifReader frames(bytes, 500, 20);
    while (frames.Next(error)) {
    }

    ReadStored(StoredLineOfSvg(bytes));
    ReadStored(StoredLineOfPdf(bytes));
    ReadStored(std::string(bytes.begin(), bytes.end()));
    return 0;
}
