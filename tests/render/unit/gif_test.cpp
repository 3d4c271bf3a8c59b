// The curve being traced as a GIF: its frames against the plane's own drawing, its timing,
// what it carries, and GIFs that must be refused before they cost much.
#include "plane/Draw2D.h"
#include "platform/core/ImageFile.h"
#include "render/Draw.h"
#include "render/Inputs.h"
#include "render/Outputs.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <tuple>

namespace {

// The plane of the last Draw command made.
TDraw2D* Plane = nullptr;

// Goes through Plane, so the TDrawn made last must still be alive; once it is destroyed the
// pointer dangles and none of the pixel helpers may be called until another is made.
TBitmap& Bitmap() {
    return *Plane->Image1->Bitmap();
}

// Palette indices, one byte a pixel, row after row without padding. Scale enlarges the copy that
// is returned, not the bitmap itself.
std::vector<uint8_t> PlanePixels(int scale = 1) {
    return IndexedImageOf(Bitmap(), scale).Pixels;
}

// Takes pixels as PlanePixels gives them at scale 1; a larger scale fails the size check. The rows
// are copied one at a time through ScanLine, so the bitmap's own row layout does not matter. A
// failed ASSERT leaves this function but not the test that called it.
void SetPlanePixels(const std::vector<uint8_t>& pixels) {
    TBitmap& bitmap = Bitmap();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(bitmap.Width()) * bitmap.Height());
    for (int row = 0; row < bitmap.Height(); ++row)
        std::copy_n(&pixels[static_cast<size_t>(row) * bitmap.Width()], bitmap.Width(),
                    bitmap.ScanLine(row));
}

// One Draw command, kept with its outcome for the figure that refers to it.
struct TDrawn {
    // Points the shared Plane at this drawing, so the pixel helpers follow whichever TDrawn was
    // made last. A test that makes a second one can no longer reach the first one's bitmap through
    // them.
    explicit TDrawn(const TRenderInputs& inputs, int scale = 1)
        : Inputs(inputs), Outcome(RenderDraw(inputs)), Scale(scale) {
        Plane = Outcome.Plane.get();
    }
    // The result refers to this object's outcome and plane, so it must not outlive the TDrawn. The
    // stored texts are built anew from the inputs and the scale at each call.
    TPlaneCopy Figure() const {
        return {Outcome, *Outcome.Plane, Scale, StoredTexts(Inputs, Scale)};
    }
    std::vector<uint8_t> Encode(int frames, double seconds = 4.0) const {
        return EncodeGif(Figure(), {frames, seconds});
    }

    TRenderInputs Inputs;
    TRenderOutcome Outcome;
    int Scale;
};

// The still Draw would leave had it stored only the first `count` points, drawn from nothing
// over the plane before the curve; the plane is put back afterwards.
std::vector<uint8_t> DrawnFromScratch(const TRenderOutcome& outcome, int count, int scale) {
    // The plane is saved and restored at scale 1, the size SetPlanePixels accepts, and the scale
    // is applied just to the picture returned. Restoring matters because the callers go on to
    // compare the plane with what it held before.
    std::vector<uint8_t> kept = PlanePixels();
    SetPlanePixels(outcome.PlaneBeforeCurve);
    Plane->RasterPolyline(Plane->Points, static_cast<uint16_t>(count), IndexBlue);
    std::vector<uint8_t> picture = PlanePixels(scale);
    SetPlanePixels(kept);
    return picture;
}

// A GIF read back with every frame kept, for files small enough to hold whole: a hostile one
// is read frame by frame instead.
struct TReadBack {
    int Width = 0;
    int Height = 0;
    // Stays empty when no comment ahead of the first image holds inputs.
    std::string StoredLine;
    std::vector<std::vector<uint8_t>> Frames;
    std::array<RGBQUAD, 256> Palette{};
};

// Returns false when the file is refused, at Open or at a later frame. What was read up to then
// stays in gif, which is cleared at the start so that nothing is left from an earlier call.
bool ReadBack(const std::vector<uint8_t>& bytes, TReadBack& gif, std::string& error,
              bool framesToo) {
    gif = {};
    TGifReader reader(bytes);
    if (!reader.Open(error)) return false;
    gif.Width = reader.Width();
    gif.Height = reader.Height();
    gif.StoredLine = reader.StoredLine();
    gif.Palette = reader.Palette();
    // Stopping here leaves the image data undecoded, which is what a caller wanting just the
    // inputs relies on.
    if (!framesToo) return true;
    while (reader.Next(error)) {
        // A copy is needed, as the reader draws the next frame into the same buffer.
        gif.Frames.push_back(reader.Picture());
        EXPECT_EQ(static_cast<size_t>(reader.FrameCount()), gif.Frames.size());
    }
    // Next returns false both at the end of the file and at a refusal; an empty error is what
    // marks the end.
    return error.empty();
}

// For files that must be readable: a refusal fails the test with its reason, yet the partial
// result is still returned and the test goes on.
TReadBack Read(const std::vector<uint8_t>& bytes, bool framesToo = true) {
    TReadBack gif;
    std::string error;
    EXPECT_TRUE(ReadBack(bytes, gif, error, framesToo)) << error;
    return gif;
}

// --- The file as giflib's own slurping reader sees it ---------------------------------------

struct TMemory {
    const std::vector<uint8_t>* Bytes;
    size_t At = 0;
};

// The callback giflib reads through. Near the end it hands over fewer bytes than asked and says so
// in its result, which giflib takes as a failed read, so a cut file is an error rather than a read
// past the vector.
int ReadMemory(GifFileType* gif, GifByteType* into, int length) {
    auto* memory = static_cast<TMemory*>(gif->UserData);
    size_t count = std::min<size_t>(length, memory->Bytes->size() - memory->At);
    std::memcpy(into, memory->Bytes->data() + memory->At, count);
    memory->At += count;
    return static_cast<int>(count);
}

// A frame as the file stores it, before it is laid over the others: its rectangle on the screen,
// its delay in hundredths of a second, and a transparent index that is NO_TRANSPARENT_COLOR when
// there is none.
struct TStoredFrame {
    int Left, Top, Width, Height;
    int Delay;
    int Disposal;
    int Transparent;
};

// Uses giflib alone, so that the frames the tool writes are judged by something other than its own
// reader. The whole file is decoded into memory. If it cannot be opened the test fails and the
// list is empty, so callers check the size before they index it.
std::vector<TStoredFrame> StoredFrames(const std::vector<uint8_t>& bytes) {
    TMemory memory{&bytes};
    int status = 0;
    GifFileType* gif = DGifOpen(&memory, ReadMemory, &status);
    std::vector<TStoredFrame> frames;
    if (!gif) {
        ADD_FAILURE() << GifErrorString(status);
        return frames;
    }
    if (DGifSlurp(gif) != GIF_OK) ADD_FAILURE() << GifErrorString(gif->Error);
    for (int k = 0; k < gif->ImageCount; ++k) {
        const GifImageDesc& image = gif->SavedImages[k].ImageDesc;
        GraphicsControlBlock control{};
        // Fails for a frame that has no graphics control block, so this also checks that the
        // writer gives one to each frame.
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK) << "frame " << k;
        frames.push_back({image.Left, image.Top, image.Width, image.Height, control.DelayTime,
                          control.DisposalMode, control.TransparentColor});
    }
    DGifCloseFile(gif, nullptr);
    return frames;
}

// The extensions between the screen's colour table and the first image, in file order: the
// label and the sub-blocks' bytes joined.
std::vector<std::pair<int, std::string>> LeadingExtensions(const std::vector<uint8_t>& bytes,
                                                           size_t* firstImage = nullptr) {
    std::vector<std::pair<int, std::string>> extensions;
    // The signature takes 6 bytes and the screen descriptor 7. The top bit of byte 10 says a
    // colour table follows and its low three bits n give 2 << n entries of 3 bytes: 0xF7 means 256
    // entries, 768 bytes, so the extensions start at 781.
    size_t at = 13 + ((bytes.at(10) & 0x80) ? 3 * (size_t{2} << (bytes[10] & 7)) : 0);
    while (bytes.at(at) == 0x21) {
        std::pair<int, std::string> extension{bytes.at(at + 1), ""};
        at += 2;
        // Sub-blocks are a length byte and that many bytes; a length of 0 ends the extension and
        // is stepped over after the loop.
        while (size_t length = bytes.at(at)) {
            extension.second.append(reinterpret_cast<const char*>(&bytes.at(at + 1)), length);
            at += length + 1;
        }
        ++at;
        extensions.push_back(extension);
    }
    // 0x2C opens an image. Anything else here means the walk lost its place or the file has no
    // image after its extensions.
    EXPECT_EQ(bytes.at(at), 0x2C);
    if (firstImage) *firstImage = at;
    return extensions;
}

// --- Files no writer of ours makes ---------------------------------------------------------

// A GIF written byte by byte, for files giflib's writer would not make.
class TGifBytes {
  public:
    // The 256-entry table makes index k grey k. Without it the flags byte is 0x70 instead of 0xF7:
    // the table bit and the size bits are off, and the image data must follow with no table to
    // colour it.
    TGifBytes(int width, int height, bool globalTable = true) {
        Put("GIF89a");
        Word(width);
        Word(height);
        bytes_.push_back(globalTable ? 0xF7 : 0x70);
        bytes_.push_back(0);
        bytes_.push_back(0);
        if (globalTable)
            for (int k = 0; k < 256; ++k)
                Put({static_cast<char>(k), static_cast<char>(k), static_cast<char>(k)});
    }
    // A sub-block's length is one byte, so the text goes out in pieces of at most 255: 600
    // characters make 255, 255 and 90. Empty text writes the terminator alone.
    TGifBytes& Comment(const std::string& text) {
        Put("\x21\xFE");
        for (size_t at = 0; at < text.size(); at += 255) {
            size_t length = std::min<size_t>(255, text.size() - at);
            bytes_.push_back(static_cast<uint8_t>(length));
            Put(text.substr(at, length));
        }
        bytes_.push_back(0);
        return *this;
    }
    // An image that claims width x height at (left, top) and holds one pixel of index 0.
    TGifBytes& Image(int left, int top, int width = 1, int height = 1) {
        bytes_.push_back(0x2C);
        Word(left);
        Word(top);
        Word(width);
        Word(height);
        // No table of the frame's own and no interlacing.
        bytes_.push_back(0);
        // A code size of 2 makes the first codes 3 bits wide, taken from the low end of the two
        // data bytes 0x44 and 0x01: 4 clears the table, 0 is the pixel, 5 ends the data. An image
        // that claims more than one pixel therefore runs out of data.
        Put({2, 2, 0x44, 0x01, 0});
        return *this;
    }
    // The one-pixel frames go along row 0, cycling through the columns 0 to side - 1. Side must be
    // at least 1, and no more than the screen's width if the frames are to lie on the screen.
    TGifBytes& Images(int count, int side = 1) {
        for (int k = 0; k < count; ++k)
            Image(k % side, 0);
        return *this;
    }
    TGifBytes& Byte(uint8_t byte) {
        bytes_.push_back(byte);
        return *this;
    }
    // The trailer goes on a copy, so the builder itself stays open and can be added to afterwards.
    std::vector<uint8_t> End() const {
        std::vector<uint8_t> bytes = bytes_;
        bytes.push_back(0x3B);
        return bytes;
    }

  private:
    // Takes a std::string so that a braced list may hold zero bytes; a plain literal would end at
    // its first zero.
    void Put(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    // GIF numbers are 16 bits, low byte first: 4000 is 0x0FA0 and goes out as A0 0F. Higher bits
    // are dropped.
    void Word(int value) {
        bytes_.push_back(value & 0xFF);
        bytes_.push_back((value >> 8) & 0xFF);
    }
    std::vector<uint8_t> bytes_;
};

// The callback giflib writes through; it must return the full length, as giflib takes a smaller
// count for a failed write.
int AppendMemory(GifFileType* gif, const GifByteType* data, int length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

// --- The frames ---------------------------------------------------------------------------

struct FigureRow {
    const char* Name;
    TRenderInputs Inputs;
    int Scale;
    int Frames;
};

TRenderInputs Spiral() {
    TRenderInputs inputs;
    inputs.Formula = "t/3";
    inputs.T2 = "18.85";
    inputs.Segments = "800";
    return inputs; // leaves the window: its outer segments are left out
}

TRenderInputs Segments(const char* count) {
    TRenderInputs inputs;
    inputs.Segments = count;
    return inputs;
}

// The rows differ in what may go wrong: enlarged pixels, many large frames, segments outside the
// window, frames that add no point because there are more of them than points, and a single frame
// that has to be both first and last.
const FigureRow Figures[] = {
    {"rose", {}, 1, 100},
    {"rose at scale 2", {}, 2, 10},
    {"rose at scale 2, 100 MB as whole frames", {}, 2, 100},
    {"spiral leaving the window", Spiral(), 1, 37},
    {"more frames than points", Segments("10"), 1, 25},
    {"one frame", {}, 1, 1},
    {"two points", Segments("1"), 3, 4},
};

TEST(EncodeGif, EachFrameIsTheStillOfThePointsStoredSoFar) {
    for (const FigureRow& row : Figures) {
        SCOPED_TRACE(row.Name);
        TDrawn drawn(row.Inputs, row.Scale);
        ASSERT_TRUE(drawn.Outcome.Drawn);
        const int points = drawn.Outcome.CurvePoints;
        // The still is taken at the figure's scale to be compared with the last frame, the other
        // copy at scale 1 to show that encoding put the plane back.
        std::vector<uint8_t> still = PlanePixels(row.Scale), before = PlanePixels();
        // Encoding must leave this pointer alone too. It is checked right after Encode, before
        // DrawnFromScratch draws on the same plane.
        uint8_t* rowFetched = Plane->Row;

        std::vector<uint8_t> bytes = drawn.Encode(row.Frames);
        EXPECT_EQ(PlanePixels(), before) << "the plane must be left as it was";
        EXPECT_EQ(Plane->Row, rowFetched);

        TGifReader gif(bytes);
        std::string error;
        ASSERT_TRUE(gif.Open(error)) << error;
        EXPECT_EQ(gif.Width(), 500 * row.Scale);
        EXPECT_EQ(gif.Height(), 500 * row.Scale);
        std::vector<uint8_t> previous;
        // The frames are compared as they are read instead of being gathered: 100 frames of 1000 x
        // 1000 would take 100 MB.
        while (gif.Next(error)) {
            const int k = gif.FrameCount();
            ASSERT_LE(k, row.Frames);
            // The points are shared out rounding up, so the first frame has at least one if there
            // are any and the last has exactly all of them. With 2 points in 4 frames the counts
            // are 1, 1, 2, 2.
            int count = (k * points + row.Frames - 1) / row.Frames;
            ASSERT_TRUE(gif.Picture() == DrawnFromScratch(drawn.Outcome, count, row.Scale))
                << "frame " << k << " of " << row.Frames << ", " << count << " points";
            if (k > 1)
                for (size_t at = 0; at < gif.Picture().size(); ++at) {
                    // The curve grows and nothing is erased: a pixel keeps its index from the
                    // frame before or turns blue.
                    uint8_t was = previous[at], is = gif.Picture()[at];
                    ASSERT_TRUE(was == is || is == IndexBlue) << "frame " << k << " pixel " << at;
                }
            previous = gif.Picture();
        }
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(gif.FrameCount(), row.Frames);
        EXPECT_TRUE(gif.Picture() == still) << "the last frame is the still";
        EXPECT_EQ(PlanePixels(), before);
    }
}

// Three accounts of each frame must agree: the rectangle giflib finds in the file, the rows the
// reader says it changed, and the smallest box around the pixels that really differ between two
// pictures.
TEST(EncodeGif, LaterFramesStoreOnlyTheRectangleThatChanged) {
    for (const FigureRow& row : Figures) {
        SCOPED_TRACE(row.Name);
        TDrawn drawn(row.Inputs, row.Scale);
        std::vector<uint8_t> bytes = drawn.Encode(row.Frames);
        std::vector<TStoredFrame> stored = StoredFrames(bytes);
        TGifReader gif(bytes);
        std::string error;
        ASSERT_TRUE(gif.Next(error)) << error;
        EXPECT_EQ(gif.ChangedTop(), 0) << "the first frame covers the screen";
        EXPECT_EQ(gif.ChangedRows(), gif.Height());
        ASSERT_EQ(stored.size(), static_cast<size_t>(row.Frames));
        EXPECT_EQ(stored[0].Left, 0);
        EXPECT_EQ(stored[0].Top, 0);
        EXPECT_EQ(stored[0].Width, gif.Width());
        EXPECT_EQ(stored[0].Height, gif.Height());
        for (size_t k = 1; k < stored.size(); ++k) {
            // Copied before Next, which overwrites the picture in place.
            std::vector<uint8_t> previous = gif.Picture();
            ASSERT_TRUE(gif.Next(error)) << "frame " << k + 1 << ": " << error;
            EXPECT_EQ(gif.ChangedTop(), stored[k].Top) << "frame " << k + 1;
            EXPECT_EQ(gif.ChangedRows(), stored[k].Height) << "frame " << k + 1;
            // The box starts inside out, so the first differing pixel sets all four sides; right
            // stays -1 when no pixel differs.
            int left = gif.Width(), right = -1, top = gif.Height(), bottom = -1;
            for (int y = 0; y < gif.Height(); ++y)
                for (int x = 0; x < gif.Width(); ++x) {
                    size_t at = static_cast<size_t>(y) * gif.Width() + x;
                    if (gif.Picture()[at] == previous[at]) continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            const TStoredFrame& frame = stored[k];
            if (right < 0) {
                // A frame that adds nothing visible must still be there for its share of the time,
                // and an image without pixels is one the reader refuses, so a single pixel is
                // stored.
                EXPECT_EQ(frame.Width * frame.Height, 1) << "unchanged frame " << k + 1;
            } else {
                EXPECT_EQ(frame.Left, left) << "frame " << k + 1;
                EXPECT_EQ(frame.Top, top) << "frame " << k + 1;
                EXPECT_EQ(frame.Width, right - left + 1) << "frame " << k + 1;
                EXPECT_EQ(frame.Height, bottom - top + 1) << "frame " << k + 1;
            }
        }
        EXPECT_FALSE(gif.Next(error)) << "more frames read than stored";
        EXPECT_EQ(error, "");
        for (const TStoredFrame& frame : stored) {
            // Each frame has to stay on the screen, since the next one stores no more than its own
            // changes; with no transparent index, every pixel in its rectangle is painted.
            EXPECT_EQ(frame.Disposal, DISPOSE_DO_NOT);
            EXPECT_EQ(frame.Transparent, NO_TRANSPARENT_COLOR);
        }
    }
}

// Delays are whole hundredths of a second, so an even spread can differ by one: 7 frames in 1
// second share 100 as five of 14 and two of 15. For 9 frames in 0.05 seconds there are 5 to share,
// and four frames get 0.
TEST(EncodeGif, DelaysSpreadTheRunEvenlyAndHoldTheLastFrame) {
    struct Row {
        int Frames;
        double Seconds;
    };
    TDrawn drawn{TRenderInputs{}};
    for (Row row : {Row{100, 4}, Row{7, 1}, Row{3, 0.1}, Row{1, 4}, Row{30, 600}, Row{9, 0.05}}) {
        SCOPED_TRACE(std::to_string(row.Frames) + " frames in " + std::to_string(row.Seconds));
        std::vector<TStoredFrame> stored = StoredFrames(drawn.Encode(row.Frames, row.Seconds));
        ASSERT_EQ(stored.size(), static_cast<size_t>(row.Frames));
        std::vector<int> delays;
        for (const TStoredFrame& frame : stored)
            delays.push_back(frame.Delay);
        // The last frame is held for 2 seconds beyond its share; taking those 200 hundredths off
        // leaves the shares alone to be summed and compared.
        delays.back() -= 200;
        int sum = 0, shortest = delays[0], longest = delays[0];
        for (int delay : delays) {
            sum += delay;
            shortest = std::min(shortest, delay);
            longest = std::max(longest, delay);
        }
        EXPECT_EQ(sum, static_cast<int>(std::lround(row.Seconds * 100)));
        EXPECT_LE(longest - shortest, 1);
    }
}

TEST(EncodeGif, LoopsForeverAndCarriesItsInputsBeforeTheFirstImage) {
    TRenderInputs inputs;
    // The semicolon, quotation mark and percent sign are there to show that a formula holding such
    // characters comes back unchanged from the stored line.
    inputs.Formula = "sqrt(abs(cos(t)))*exp(-t/10) ; \"%";
    TDrawn drawn(inputs, 2);
    std::vector<uint8_t> bytes = drawn.Encode(20);
    auto extensions = LeadingExtensions(bytes);
    ASSERT_GE(extensions.size(), 2u);
    const std::string line = StoredLine(drawn.Figure().Texts);
    EXPECT_EQ(extensions[0], std::make_pair(0xFE, line)) << "the comment comes first";
    // The length 14 is given because the text holds zero bytes: 11 characters of name, then a 1
    // and a loop count of 0 in two bytes, which means forever.
    EXPECT_EQ(extensions[1], std::make_pair(0xFF, std::string("NETSCAPE2.0\1\0\0", 14)));

    // The inputs and the size must come out the same whether or not the frames are decoded.
    for (bool framesToo : {false, true}) {
        TReadBack gif = Read(bytes, framesToo);
        EXPECT_EQ(gif.StoredLine, line);
        EXPECT_EQ(gif.Width, 1000);
        EXPECT_EQ(gif.Height, 1000);
        EXPECT_EQ(gif.Frames.size(), framesToo ? 20u : 0u);
        TStoredTexts texts;
        std::string error;
        ASSERT_TRUE(ReadStoredLine(gif.StoredLine, texts, error)) << error;
        EXPECT_EQ(texts, drawn.Figure().Texts);
    }
    TReadBack gif = Read(bytes);
    // Compared with the live bitmap's own table, so the drawing must still be the current one
    // here.
    const TColorTable& colors = Bitmap().ColorTable();
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(gif.Palette[k].rgbRed, colors[k].rgbRed) << k;
        EXPECT_EQ(gif.Palette[k].rgbGreen, colors[k].rgbGreen) << k;
        EXPECT_EQ(gif.Palette[k].rgbBlue, colors[k].rgbBlue) << k;
    }
}

TEST(EncodeGif, TheSameFigureGivesTheSameBytes) {
    std::vector<uint8_t> first = TDrawn(Spiral()).Encode(50);
    // The first drawing was a temporary and is gone by now, so the two share nothing. Encoding
    // this one twice also shows that a run leaves nothing behind that changes the next, and the 49
    // frames show that the comparison can fail.
    TDrawn again(Spiral());
    EXPECT_EQ(again.Encode(50), first);
    EXPECT_EQ(again.Encode(50), first);
    EXPECT_NE(again.Encode(49), first);
}

TEST(EncodeGif, APlaneWithoutItsCurveGivesFramesOfThePlaneAsItIs) {
    TRenderInputs inputs;
    // The division by zero at t = 1 has to stop the curve after some samples have been taken, so
    // that there are samples but no points to draw.
    inputs.Formula = "1/(t-1)";
    inputs.T2 = "2";
    inputs.Segments = "4";
    TDrawn drawn(inputs);
    ASSERT_FALSE(drawn.Outcome.Drawn);
    ASSERT_EQ(drawn.Outcome.CurvePoints, 0);
    ASSERT_FALSE(drawn.Outcome.Samples.empty()) << "the formula must fail after some samples";
    std::vector<uint8_t> plane = PlanePixels();
    TReadBack gif = Read(drawn.Encode(5));
    ASSERT_EQ(gif.Frames.size(), 5u);
    // With no points, each of the five frames is the plane alone, and the number of frames asked
    // for is still kept.
    for (const std::vector<uint8_t>& frame : gif.Frames)
        EXPECT_TRUE(frame == plane);
    EXPECT_EQ(PlanePixels(), plane);
}

TEST(EncodeGif, RefusesWhatItCannotWriteAndLeavesThePlane) {
    TDrawn drawn{TRenderInputs{}};
    std::vector<uint8_t> plane = PlanePixels();
    TPlaneCopy longInputs = drawn.Figure();
    // 70000 characters are more than the 64 KiB that the reader accepts in a comment, so such a
    // file could not be read back.
    longInputs.Texts = {{"polarcurve.formula", std::string(70000, 't')}};
    EXPECT_THROW(EncodeGif(longInputs, {10, 4.0}), std::invalid_argument);
    EXPECT_THROW(EncodeGif(drawn.Figure(), {0, 4.0}), std::invalid_argument);
    EXPECT_THROW(EncodeGif(drawn.Figure(), {10, -1.0}), std::invalid_argument);
    EXPECT_EQ(PlanePixels(), plane);
}

// --- Reading ------------------------------------------------------------------------------

TEST(GifReader, ComposesEachFrameOverTheOneBefore) {
    // Interlaced rows and a transparent index, as other writers use them.
    std::vector<uint8_t> bytes;
    int status = 0;
    GifFileType* file = EGifOpen(&bytes, AppendMemory, &status);
    ASSERT_TRUE(file);
    EGifSetGifVersion(file, true);
    GifColorType colors[256] = {};
    ColorMapObject map{256, 8, false, colors};
    ASSERT_EQ(EGifPutScreenDesc(file, 3, 10, 8, 0, &map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(file, 0, 0, 3, 10, true, nullptr), GIF_OK);
    // Interlaced rows are stored in four passes: every eighth from 0, every eighth from 4, every
    // fourth from 2, then the odd ones. giflib writes lines in the order given, so the order is
    // spelled out here, and each row holds its own number to show where it lands.
    for (int row : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}) {
        GifPixelType line[3] = {static_cast<uint8_t>(row), static_cast<uint8_t>(row),
                                static_cast<uint8_t>(row)};
        ASSERT_EQ(EGifPutLine(file, line, 3), GIF_OK);
    }
    // Index 7 is transparent in the second frame, and the delay is 10 hundredths of a second.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, 10, 7};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ASSERT_EQ(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(file, 1, 4, 2, 2, false, nullptr), GIF_OK);
    GifPixelType top[2] = {7, 50}, bottom[2] = {60, 7};
    ASSERT_EQ(EGifPutLine(file, top, 2), GIF_OK);
    ASSERT_EQ(EGifPutLine(file, bottom, 2), GIF_OK);
    ASSERT_EQ(EGifCloseFile(file, &status), GIF_OK);

    TReadBack gif = Read(bytes);
    ASSERT_EQ(gif.Frames.size(), 2u);
    std::vector<uint8_t> first, second;
    for (int row = 0; row < 10; ++row)
        first.insert(first.end(), 3, static_cast<uint8_t>(row));
    second = first;
    // The second image covers columns 1 and 2 of rows 4 and 5. Its 7s let the first frame through,
    // so just two pixels change: 50 at row 4, column 2, and 60 at row 5, column 1.
    second[4 * 3 + 2] = 50;
    second[5 * 3 + 1] = 60;
    EXPECT_EQ(gif.Frames[0], first);
    EXPECT_EQ(gif.Frames[1], second);
    EXPECT_TRUE(gif.StoredLine.empty());

    TGifReader reader(bytes);
    std::string error;
    ASSERT_TRUE(reader.Next(error)) << error;
    EXPECT_EQ(std::make_pair(reader.ChangedTop(), reader.ChangedRows()), std::make_pair(0, 10));
    ASSERT_TRUE(reader.Next(error)) << error;
    EXPECT_EQ(std::make_pair(reader.ChangedTop(), reader.ChangedRows()), std::make_pair(4, 2));
}

// A picture of one byte a pixel can name no more than the global table's colours. When a frame
// brings in another colour the reader must go over to wider numbers that index its own list of
// colours, without losing what the earlier frame showed.
TEST(GifReader, AFrameWithATableOfItsOwnShowsItsColours) {
    // Global: index k is grey k. The second frame's own table names grey 9 at index 0, a
    // colour the global table lacks at index 1, and makes index 2 transparent.
    std::vector<uint8_t> bytes;
    int status = 0;
    GifFileType* file = EGifOpen(&bytes, AppendMemory, &status);
    ASSERT_TRUE(file);
    EGifSetGifVersion(file, true);
    GifColorType greys[256];
    for (int k = 0; k < 256; ++k)
        greys[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k), static_cast<uint8_t>(k)};
    ColorMapObject global{256, 8, false, greys};
    ASSERT_EQ(EGifPutScreenDesc(file, 3, 1, 8, 0, &global), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(file, 0, 0, 3, 1, false, nullptr), GIF_OK);
    GifPixelType first[3] = {5, 5, 5};
    ASSERT_EQ(EGifPutLine(file, first, 3), GIF_OK);
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, 10, 2};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ASSERT_EQ(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
    GifColorType own[4] = {{9, 9, 9}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}};
    ColorMapObject local{4, 2, false, own};
    ASSERT_EQ(EGifPutImageDesc(file, 0, 0, 3, 1, false, &local), GIF_OK);
    GifPixelType second[3] = {0, 1, 2};
    ASSERT_EQ(EGifPutLine(file, second, 3), GIF_OK);
    ASSERT_EQ(EGifCloseFile(file, &status), GIF_OK);

    TGifReader reader(bytes);
    std::string error;
    ASSERT_TRUE(reader.Next(error)) << error;
    EXPECT_FALSE(reader.Wide()) << "global colours only: a byte a pixel";
    EXPECT_EQ(reader.Picture(), std::vector<uint8_t>(3, 5));
    ASSERT_TRUE(reader.Next(error)) << error;
    ASSERT_TRUE(reader.Wide());
    // The numbers themselves are the reader's affair, so the test looks up their colours, opaque
    // alpha in the top byte and then red, green and blue. The third pixel is transparent and keeps
    // the first frame's grey 5.
    std::vector<uint32_t> shown;
    for (uint16_t number : reader.WidePicture())
        shown.push_back(reader.Colours()[number]);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0xFF090909, 0xFF010203, 0xFF050505}));
    EXPECT_FALSE(reader.Next(error));
    EXPECT_EQ(error, "");
}

TEST(GifOutline, WalksTheBlocksAsTheToolWritesThem) {
    TDrawn drawn{TRenderInputs{}};
    const TAnimation animation{7, 1.5};
    std::vector<uint8_t> bytes = drawn.Encode(animation.Frames, animation.Seconds);
    TGifOutline outline;
    std::string error;
    ASSERT_TRUE(ReadGifOutline(bytes, outline, error)) << error;
    EXPECT_EQ(outline.Width, 500);
    EXPECT_EQ(outline.GlobalColours, 256);
    EXPECT_EQ(outline.Loops, 0);
    EXPECT_EQ(outline.StoredLine, StoredLine(drawn.Figure().Texts));
    std::vector<TStoredFrame> frames = StoredFrames(bytes);
    ASSERT_EQ(outline.Frames.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        const TGifFrameOutline& frame = outline.Frames[k];
        EXPECT_EQ(std::make_tuple(frame.Left, frame.Top, frame.Width, frame.Height, frame.Delay),
                  std::make_tuple(frames[k].Left, frames[k].Top, frames[k].Width, frames[k].Height,
                                  frames[k].Delay));
        // GifDelay counts frames from 1, whereas the outline's list starts at 0.
        EXPECT_EQ(frame.Delay, GifDelay(static_cast<int>(k) + 1, animation));
    }

    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ReadGifOutline(longer, outline, error));
    EXPECT_EQ(error, "1 byte after the GIF's end (its trailer)");
    // The cuts fall inside the 13 bytes of the header, soon after the colour table that ends at
    // byte 781, in the middle of the file, and just before the trailer.
    for (size_t cut : {size_t{12}, size_t{800}, bytes.size() / 2, bytes.size() - 1}) {
        EXPECT_FALSE(
            ReadGifOutline({bytes.begin(), bytes.begin() + static_cast<long>(cut)}, outline, error))
            << cut;
        EXPECT_EQ(error, "the file is truncated") << cut;
    }
    // The last argument is the largest number of frames allowed, so the third image is refused
    // though the file is otherwise whole.
    EXPECT_FALSE(ReadGifOutline(TGifBytes(1, 1).Images(3).End(), outline, error, 2));
    EXPECT_EQ(error, "more than 2 frames");
}

TEST(GifReader, EndsOnceAndRefusesForGood) {
    std::vector<uint8_t> good = TGifBytes(2, 2).Images(2, 2).End();
    TGifReader reader(good);
    // Filled beforehand to show that success clears it instead of leaving an old message, which a
    // caller would take for a refusal.
    std::string error = "left from before";
    ASSERT_TRUE(reader.Open(error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(reader.Picture().empty()) << "Open reads no image";
    EXPECT_EQ(reader.FrameCount(), 0);
    ASSERT_TRUE(reader.Open(error)) << "a second Open changes nothing";
    ASSERT_TRUE(reader.Next(error)) << error;
    ASSERT_TRUE(reader.Next(error)) << error;
    EXPECT_EQ(reader.Picture(), std::vector<uint8_t>(4, 0));
    for (int again = 0; again < 3; ++again) {
        error = "left from before";
        EXPECT_FALSE(reader.Next(error));
        EXPECT_EQ(error, "") << "the end is no refusal";
        EXPECT_EQ(reader.FrameCount(), 2);
        EXPECT_EQ(reader.ChangedRows(), 0);
    }

    // The second image starts at column 2 of a screen whose columns are 0 and 1, so it is refused.
    // The good image after it shows that the reader does not carry on past the bad one.
    std::vector<uint8_t> bad = TGifBytes(2, 2).Image(0, 0).Image(2, 0).Image(0, 0).End();
    TGifReader refused(bad);
    ASSERT_TRUE(refused.Next(error)) << "Next opens the file itself: " << error;
    EXPECT_EQ(refused.Width(), 2);
    EXPECT_FALSE(refused.Next(error));
    // Kept as a copy, since error is cleared and refilled in the loop: the same reason has to come
    // back from Next and from Open, however often they are asked.
    const std::string reason = error;
    EXPECT_FALSE(reason.empty());
    for (int again = 0; again < 3; ++again) {
        error.clear();
        EXPECT_FALSE(refused.Next(error)) << "no frame is read past a refusal";
        EXPECT_EQ(error, reason);
        EXPECT_FALSE(refused.Open(error));
        EXPECT_EQ(error, reason);
        EXPECT_EQ(refused.FrameCount(), 1);
    }
}

TEST(GifReader, HoldsOnePictureWhateverTheCountOfFrames) {
    struct Row {
        std::string Name;
        std::vector<uint8_t> Bytes;
        // The limits handed to the reader. Frames, below, is how many it must deliver before it
        // ends or refuses: 1001 images under a limit of 1000 give 1000 and then a refusal, while
        // too large a screen gives none.
        int LargestSide, LargestFrames;
        int Frames;
        bool Refused;
    };
    const Row rows[] = {
        {"1000 one-pixel frames on a 4000 x 4000 screen",
         TGifBytes(4000, 4000).Images(1000, 7).End(), 4000, 1000, 1000, false},
        {"1001 one-pixel frames", TGifBytes(1, 1).Images(1001).End(), 4000, 1000, 1000, true},
        {"as many frames as allowed", TGifBytes(3, 3).Images(3, 3).End(), 4000, 3, 3, false},
        {"a frame more than allowed", TGifBytes(3, 3).Images(4, 3).End(), 4000, 3, 3, true},
        {"a screen as wide as allowed", TGifBytes(10, 4).Images(2, 10).End(), 10, 1000, 2, false},
        {"a screen as tall as allowed", TGifBytes(4, 10).Images(2, 4).End(), 10, 1000, 2, false},
        {"a screen wider than allowed", TGifBytes(11, 4).Images(2).End(), 10, 1000, 0, true},
        {"a screen taller than allowed", TGifBytes(4, 11).Images(2).End(), 10, 1000, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TGifReader reader(row.Bytes, row.LargestSide, row.LargestFrames);
        std::string error;
        const uint8_t* picture = nullptr;
        while (reader.Next(error)) {
            ASSERT_EQ(reader.Picture().size(),
                      static_cast<size_t>(reader.Width()) * reader.Height());
            if (!picture) picture = reader.Picture().data();
            // The same address for each frame shows that the picture is drawn over in place, so
            // memory follows the size of the screen and not the number of frames.
            ASSERT_EQ(reader.Picture().data(), picture)
                << "frame " << reader.FrameCount() << " is drawn where the one before it was";
        }
        EXPECT_EQ(reader.FrameCount(), row.Frames);
        EXPECT_EQ(error.empty(), !row.Refused) << error;
    }
}

TEST(GifReader, TakesTheFirstCommentThatHoldsInputs) {
    const std::string mark = StoredLineMark;
    // The longest comment accepted, exactly 65536 bytes with the mark counted in.
    const std::string longest = mark + std::string((64 << 10) - mark.size(), 'x');
    struct Row {
        std::vector<std::string> Comments;
        std::string Line;
        // Comments after the first image, which are not read for the inputs.
        std::vector<std::string> Later = {};
    };
    // A comment without the mark is passed over, and of two with it the first wins. One that comes
    // after an image is ignored even when none came before.
    for (const Row& row :
         {Row{{"made by hand", mark + "a=1;", mark + "a=2;"}, mark + "a=1;"},
          Row{{"made by hand"}, ""}, Row{{longest}, longest}, Row{{}, "", {mark + "a=3;"}},
          Row{{mark + "a=1;"}, mark + "a=1;", {mark + "a=3;"}}}) {
        TGifBytes file(2, 2);
        for (const std::string& comment : row.Comments)
            file.Comment(comment);
        file.Image(1, 1);
        for (const std::string& comment : row.Later)
            file.Comment(comment).Image(0, 0);
        std::vector<uint8_t> bytes = file.End();
        for (bool framesToo : {false, true})
            EXPECT_EQ(Read(bytes, framesToo).StoredLine, row.Line);
    }
}

TEST(GifReader, WithoutFramesNoImageDataIsDecoded) {
    // The file ends with the code size 2, the length 2, 0x44, 0x01, the terminator 0 and the
    // trailer, so the sixth byte from the end is the code size.
    std::vector<uint8_t> bytes =
        TGifBytes(4, 4).Comment(std::string(StoredLineMark) + "a=b;").Image(0, 0).End();
    // The image's data made into garbage: a code size of 13 bits.
    bytes[bytes.size() - 6] = 13;
    TReadBack gif;
    std::string error;
    EXPECT_TRUE(ReadBack(bytes, gif, error, false)) << error;
    EXPECT_EQ(gif.StoredLine, std::string(StoredLineMark) + "a=b;");
    EXPECT_EQ(gif.Width, 4);
    // The same bytes fail once the frames are wanted, which proves that the data really is
    // unusable and that the success above came from not looking at it.
    EXPECT_FALSE(ReadBack(bytes, gif, error, true));
}

TEST(GifReader, RefusesHostileFilesQuickly) {
    std::vector<uint8_t> good = TDrawn{TRenderInputs{}}.Encode(100);
    size_t firstImage = 0;
    LeadingExtensions(good, &firstImage);
    struct Row {
        std::string Name;
        std::vector<uint8_t> Bytes;
        // Whether Open alone must refuse the file. When false the fault lies in or after the first
        // image, so the inputs can still be read and the refusal comes from Next.
        bool RefusedWithoutFrames;
    };
    std::vector<Row> rows = {
        {"nothing", {}, true},
        {"not a GIF", {0x89, 'P', 'N', 'G', '\r', '\n', 26, '\n', 0, 0, 0, 13}, true},
        {"a screen of 65535 x 65535", TGifBytes(65535, 65535).Image(0, 0).End(), true},
        {"a screen one pixel too wide", TGifBytes(4001, 10).Image(0, 0).End(), true},
        {"a screen without pixels", TGifBytes(0, 10).Image(0, 0).End(), true},
        {"5000 one-pixel frames", TGifBytes(1, 1).Images(5000).End(), false},
        {"one-pixel frames on a large screen", TGifBytes(4000, 4000).Images(5000).End(), false},
        {"a comment of 64 KiB and a byte",
         TGifBytes(1, 1).Comment(std::string(65537, 'c')).Image(0, 0).End(), true},
        {"a frame right of the screen", TGifBytes(10, 10).Image(10, 0).End(), false},
        {"a frame below the screen", TGifBytes(10, 10).Image(0, 10).End(), false},
        {"a frame wider than the screen", TGifBytes(10, 10).Image(5, 5, 6, 1).End(), false},
        {"a frame of 65535 x 65535 pixels", TGifBytes(10, 10).Image(0, 0, 65535, 65535).End(),
         false},
        {"a frame without pixels", TGifBytes(10, 10).Image(0, 0, 0, 1).End(), false},
        {"no global colour table", TGifBytes(1, 1, false).Image(0, 0).End(), true},
        {"no image", TGifBytes(1, 1).End(), true},
        {"an unknown record", TGifBytes(1, 1).Byte(0x42).End(), true},
    };
    // The cuts around firstImage mark the border: a file cut right before the image's 0x2C has no
    // image and Open refuses it, while one byte more is enough for Open to succeed and leaves the
    // refusal to Next.
    for (size_t cut : {size_t{5}, size_t{12}, size_t{500}, firstImage - 3, firstImage,
                       firstImage + 1, firstImage + 40, good.size() / 2, good.size() - 1})
        rows.push_back({"cut to " + std::to_string(cut) + " bytes",
                        {good.begin(), good.begin() + cut},
                        cut <= firstImage});

    for (const Row& row : rows)
        for (bool framesToo : {false, true}) {
            SCOPED_TRACE(row.Name + (framesToo ? ", frames too" : ", inputs only"));
            // Frame by frame, as --check reads: gathering thousands of large frames would
            // measure the test's memory rather than the reader.
            TGifReader gif(row.Bytes);
            std::string error;
            // The steady clock cannot be set back or forward during the run, so the measured time
            // is never negative or stretched by a change of the system time.
            auto start = std::chrono::steady_clock::now();
            bool read = gif.Open(error);
            if (read && framesToo) {
                while (gif.Next(error)) {
                }
                // Next ends the loop for a good file as well, so the error decides whether the
                // file was read or refused.
                read = error.empty();
            }
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(seconds, 5.0) << "a hang";
            // Here the fault lies beyond what Open reads, so it must succeed, and it must not have
            // decoded a picture on the way.
            if (!framesToo && !row.RefusedWithoutFrames) {
                EXPECT_TRUE(read) << error;
                EXPECT_TRUE(gif.Picture().empty());
                EXPECT_EQ(gif.FrameCount(), 0);
                continue;
            }
            EXPECT_FALSE(read);
            EXPECT_FALSE(error.empty());
            // The reason must fit on one line.
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
}

} // namespace
