// The curve being traced as a looping GIF, drawn by the plane's own raster polyline, and GIFs
// read back within bounds.
#include "render/Outputs.h"

#include "plane/Draw2D.h"

#include "render/GifLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// A comment holds one stored line; anything longer is not one of ours.
constexpr size_t LargestComment = size_t{64} << 10;
// The last frame stays up this much longer before the loop starts again, so that the whole
// curve can be seen.
constexpr int HeldCentiseconds = 200;
// A frame's delay is stored in a GIF as an unsigned 16-bit count of centiseconds.
constexpr int LargestDelay = 0xFFFF;

// giflib gives null for a code it has no text for, so the number itself then stands as the reason.
std::string GifReason(int code) {
    const char* reason = Gif().GifErrorString(code);
    return reason ? reason : "giflib error " + std::to_string(code);
}

// --- Writing ----------------------------------------------------------------------------

// giflib is C: nothing may be thrown through it, so a failed append is reported as a short
// write, which giflib turns into its own error.
int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
    // UserData is the pointer handed to EGifOpen, here EncodeGif's `output`, which must therefore
    // outlive the gif handle.
    auto* output = static_cast<std::vector<uint8_t>*>(gif->UserData);
    try {
        output->insert(output->end(), data, data + length);
    } catch (...) {
        return 0;
    }
    return length;
}

// Closes the handle when encoding ends in an exception. Any error of the close itself is dropped,
// as one is already on its way; a successful encoding releases the handle and closes it itself to
// see the status.
struct CloseWriter {
    void operator()(GifFileType* gif) const { Gif().EGifCloseFile(gif, nullptr); }
};
using GifWriter = std::unique_ptr<GifFileType, CloseWriter>;

// Turns giflib's status into an exception. It has to be called while the handle is open, since the
// error code is read from it.
void Check(GifFileType* gif, int status) {
    if (status != GIF_OK)
        throw std::runtime_error("Cannot write the GIF: " + GifReason(gif->Error));
}

// Writes one extension: its leader with the code, the data, then the zero-length block that ends
// it. A sub-block's length is a single byte, so a 600-byte string goes out as 255, 255 and 90. An
// empty string adds no sub-block, because a length of zero would read as the end.
void PutBlocks(GifFileType* gif, int code, const std::vector<std::string>& blocks) {
    Check(gif, Gif().EGifPutExtensionLeader(gif, code));
    for (const std::string& block : blocks)
        for (size_t at = 0; at < block.size(); at += 255) {
            size_t length = std::min<size_t>(255, block.size() - at);
            Check(gif,
                  Gif().EGifPutExtensionBlock(gif, static_cast<int>(length), block.data() + at));
        }
    Check(gif, Gif().EGifPutExtensionTrailer(gif));
}

// A rectangle of plane pixels.
struct TArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The plane's bitmap and how the frames are cut from it: `shown` holds the picture the GIF
// shows so far, so that each frame can keep only what differs from it.
class TFrameWriter {
  public:
    // `shown_` starts as zeros and not as anything the GIF shows, so the first Put must be told it
    // is the first and write the whole plane. `row_` has room for a full row after scaling.
    TFrameWriter(GifFileType* gif, const TBitmap& bitmap, int scale)
        : gif_(gif), bitmap_(bitmap), scale_(scale), width_(bitmap.Width()),
          height_(bitmap.Height()), shown_(static_cast<size_t>(width_) * height_),
          row_(static_cast<size_t>(width_) * scale) {}

    // Writes one frame. The changed area is first copied into `shown_`, and the image is then
    // written from there, so `shown_` keeps matching what a viewer has on screen. The control
    // block has to precede the image, as it applies to the next image in the file.
    void Put(int delay, bool first) {
        TArea area = first ? TArea{0, 0, width_, height_} : Changed();
        for (int row = area.Top; row < area.Top + area.Height; ++row)
            std::copy_n(bitmap_.ScanLine(row) + area.Left, area.Width,
                        &shown_[static_cast<size_t>(row) * width_ + area.Left]);

        GraphicsControlBlock control{};
        // The picture must stay standing between frames, because a later frame holds no more than
        // the rectangle that differs from it.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        size_t length = Gif().EGifGCBToExtension(&control, extension);
        Check(gif_, Gif().EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                           extension));

        // An unchanged frame still needs an image to carry its delay: one pixel, as it is.
        bool unchanged = area.Width == 0;
        if (unchanged) area = {0, 0, 1, 1};
        int width = unchanged ? 1 : area.Width * scale_;
        int height = unchanged ? 1 : area.Height * scale_;
        int left = unchanged ? 0 : area.Left * scale_;
        int top = unchanged ? 0 : area.Top * scale_;
        Check(gif_, Gif().EGifPutImageDesc(gif_, left, top, width, height, false, nullptr));
        // Each plane row is widened once into `row_` by repeating its pixels, and then put
        // `scale_` times to stretch it downwards too.
        for (int row = area.Top; row < area.Top + area.Height; ++row) {
            const uint8_t* source = &shown_[static_cast<size_t>(row) * width_ + area.Left];
            for (int column = 0; column < area.Width; ++column)
                std::fill_n(&row_[static_cast<size_t>(column) * scale_], unchanged ? 1 : scale_,
                            source[column]);
            for (int copy = 0; copy < (unchanged ? 1 : scale_); ++copy)
                Check(gif_, Gif().EGifPutLine(gif_, row_.data(), width));
        }
    }

    // True when the frames put so far add up to the bitmap as it now is. EncodeGif uses it as a
    // last check on the cutting of rectangles.
    bool ShowsBitmap() const {
        for (int row = 0; row < height_; ++row)
            if (std::memcmp(bitmap_.ScanLine(row), &shown_[static_cast<size_t>(row) * width_],
                            width_) != 0)
                return false;
        return true;
    }

  private:
    // The bounding rectangle of the pixels that differ from what is shown; empty when none.
    TArea Changed() const {
        // `left` and `right` start beyond the opposite edges, so that the first differing row sets
        // both through min and max.
        int top = -1, bottom = -1, left = width_, right = -1;
        for (int row = 0; row < height_; ++row) {
            const uint8_t* now = bitmap_.ScanLine(row);
            const uint8_t* before = &shown_[static_cast<size_t>(row) * width_];
            // Skipping equal rows is also what keeps the two scans below in bounds: a row that
            // gets past here has a differing pixel, which stops them from either side.
            if (std::memcmp(now, before, width_) == 0) continue;
            if (top < 0) top = row;
            bottom = row;
            int column = 0;
            while (now[column] == before[column])
                ++column;
            left = std::min(left, column);
            column = width_ - 1;
            while (now[column] == before[column])
                --column;
            right = std::max(right, column);
        }
        if (top < 0) return {};
        return {left, top, right - left + 1, bottom - top + 1};
    }

    GifFileType* gif_;
    // A reference, so that Put sees whatever has been drawn on the plane since the last frame.
    const TBitmap& bitmap_;
    int scale_, width_, height_;
    std::vector<uint8_t> shown_;
    std::vector<GifPixelType> row_;
};

// The plane as it was found, put back however the encoding ends; the frames are drawn on the
// plane itself so that they are the Draw's own pixels.
class TPlaneKeeper {
  public:
    // Copies the pixels at once, so it must be made before anything is drawn over the finished
    // picture. `bitmap_` is declared ahead of `pixels_`, whose size is taken from it.
    explicit TPlaneKeeper(TDraw2D& plane)
        : plane_(plane), bitmap_(*plane.Image1->Bitmap()), row_(plane.Row),
          pixels_(static_cast<size_t>(bitmap_.Width()) * bitmap_.Height()) {
        for (int row = 0; row < bitmap_.Height(); ++row)
            std::copy_n(Row(row), bitmap_.Width(), &pixels_[Offset(row)]);
    }
    TPlaneKeeper(const TPlaneKeeper&) = delete;
    TPlaneKeeper& operator=(const TPlaneKeeper&) = delete;
    // Runs on the exception path as well. Rows that already match are not written to.
    ~TPlaneKeeper() {
        for (int row = 0; row < bitmap_.Height(); ++row)
            if (!IsKept(row))
                std::copy_n(&pixels_[Offset(row)], bitmap_.Width(), bitmap_.ScanLine(row));
        plane_.Row = row_;
    }

    // Whether the plane again holds exactly the pixels it was found with, which the last frame
    // must reach.
    bool IsKept() const {
        for (int row = 0; row < bitmap_.Height(); ++row)
            if (!IsKept(row)) return false;
        return true;
    }

  private:
    const uint8_t* Row(int row) const { return std::as_const(bitmap_).ScanLine(row); }
    size_t Offset(int row) const { return static_cast<size_t>(row) * bitmap_.Width(); }
    bool IsKept(int row) const {
        return std::memcmp(Row(row), &pixels_[Offset(row)], bitmap_.Width()) == 0;
    }

    TDraw2D& plane_;
    TBitmap& bitmap_;
    uint8_t* row_;
    std::vector<uint8_t> pixels_;
};

// Centiseconds from the start to the end of frame k of n, rounded to nearest, so that the
// frames' delays add up to the whole exactly.
int64_t EndOfFrame(int64_t k, int64_t n, int64_t total) {
    // Adding half the divisor before dividing rounds to nearest. With 3 frames over 400
    // centiseconds the ends are 133, 267 and 400, so the delays of 133, 134 and 133 sum to 400;
    // rounding each delay on its own would give 399.
    return (2 * k * total + n) / (2 * n);
}

// --- Reading ----------------------------------------------------------------------------

std::string ReadReason(int code) {
    // ReadBytes hands giflib fewer bytes than asked at the end of the data, and that comes back as
    // a failed read; here it can mean nothing but a file that stops early.
    if (code == D_GIF_ERR_READ_FAILED) return "the file is truncated";
    if (code == D_GIF_ERR_NOT_GIF_FILE) return "not a GIF file";
    return "a damaged GIF: " + GifReason(code);
}

// A count of bytes as a reason says it.
std::string Bytes(size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// A table's colour as TGifReader::Colours gives it.
uint32_t ShownColour(const GifColorType& colour) {
    // The top byte is set for any real colour, black included, which leaves 0 free to mark a
    // number that has no colour.
    return 0xFF000000u | uint32_t{colour.Red} << 16 | uint32_t{colour.Green} << 8 | colour.Blue;
}

// The rows of an image in the order its data holds them.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (int row = 0; row < height; ++row)
            rows.push_back(row);
        return rows;
    }
    // The four interlace passes, each as first row and step. For a height of 10 the data holds
    // rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    constexpr std::pair<int, int> Passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (auto [start, step] : Passes)
        for (int row = start; row < height; row += step)
            rows.push_back(row);
    return rows;
}

} // namespace

// Checks the inputs, writes the header, the stored line and the loop block, then draws the curve
// again bit by bit on the plane itself and puts a frame after each part. The plane is restored on
// return and on a throw alike. Unsuitable arguments throw std::invalid_argument before anything is
// written.
std::vector<uint8_t> EncodeGif(const TPlaneCopy& figure, const TAnimation& animation) {
    TDraw2D& plane = figure.Plane;
    TBitmap& bitmap = *plane.Image1->Bitmap();
    const int width = bitmap.Width(), height = bitmap.Height(), scale = figure.Scale;
    const int frames = animation.Frames;
    const int32_t points = figure.Outcome.CurvePoints;
    if (scale < 1 || scale > 8) throw std::invalid_argument("The scale must be 1 to 8.");
    // The sides of a GIF are 16-bit fields, so the limit applies to the size after scaling.
    if (width <= 0 || height <= 0 || width * scale > 0xFFFF || height * scale > 0xFFFF)
        throw std::invalid_argument("The plane does not fit a GIF.");
    if (frames < 1) throw std::invalid_argument("An animation needs at least one frame.");
    // The frames copy this many entries out of `plane.Points`, so the count must not run past its
    // end.
    if (points < 0 || points > static_cast<int32_t>(plane.Points.size()))
        throw std::invalid_argument("The figure's count of points is out of range.");
    // The plane before the curve is read only when there is a curve to draw, so without points its
    // size does not matter.
    if (points > 0 && figure.Outcome.PlaneBeforeCurve.size() != static_cast<size_t>(width) * height)
        throw std::invalid_argument("The plane before the curve does not match the plane.");
    // Leaves room for the hold: at most 65335 centiseconds may be asked for, so that even a single
    // frame, which carries the whole length plus 200, fits its 16-bit delay.
    if (!std::isfinite(animation.Seconds) || animation.Seconds < 0 ||
        animation.Seconds * 100 > LargestDelay - HeldCentiseconds)
        throw std::invalid_argument("An animation's length must be 0 to 653 seconds.");
    // The readers below refuse a comment over this same limit, so a longer line would give a file
    // that could not be read back.
    const std::string line = StoredLine(figure.Texts);
    if (line.size() > LargestComment)
        throw std::invalid_argument("The inputs are too long for a GIF comment (" +
                                    std::to_string(line.size()) + " bytes, at most " +
                                    std::to_string(LargestComment) + ").");

    // Declared before `gif` so that it is destroyed after it: closing the handle during an
    // exception still writes through AppendToVector.
    std::vector<uint8_t> output;
    int status = 0;
    GifWriter gif(Gif().EGifOpen(&output, AppendToVector, &status));
    if (!gif) throw std::runtime_error("Cannot write the GIF: " + GifReason(status));
    // Comments and control blocks belong to GIF89a. The version has to be set before the screen
    // descriptor, as the file's signature is written along with that.
    Gif().EGifSetGifVersion(gif.get(), true);
    GifColorType colors[256];
    const TColorTable& table = bitmap.ColorTable();
    // The bitmap's whole table is copied in order, so its 8-bit pixels serve as GIF indices
    // without any mapping.
    for (int k = 0; k < 256; ++k)
        colors[k] = {table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue};
    ColorMapObject colorMap{256, 8, false, colors};
    Check(gif.get(), Gif().EGifPutScreenDesc(gif.get(), width * scale, height * scale, 8,
                                             IndexWhite, &colorMap));
    // Ahead of every image, so that reading the inputs back stops before any image data.
    PutBlocks(gif.get(), COMMENT_EXT_FUNC_CODE, {line});
    // A loop count of 0: without this block most viewers play the frames once.
    PutBlocks(gif.get(), APPLICATION_EXT_FUNC_CODE, {"NETSCAPE2.0", std::string("\1\0\0", 3)});

    // Made while the plane still shows the finished curve and before the older pixels are laid
    // over it; the other way round it would keep the wrong picture.
    TPlaneKeeper keeper(plane);
    // Without points the plane is left as it is, and the frames all show the finished picture.
    if (points > 0)
        for (int row = 0; row < height; ++row)
            std::copy_n(&figure.Outcome.PlaneBeforeCurve[static_cast<size_t>(row) * width], width,
                        bitmap.ScanLine(row));
    TFrameWriter writer(gif.get(), bitmap, scale);
    // Each frame joins the points the one before it ended on to its own; the segments are
    // drawn independently and only ever set pixels, so this gives the same pixels as drawing
    // the whole polyline again.
    TPointList part;
    // The number of points reached so far, counted from the start of the curve.
    int64_t drawn = 0;
    for (int k = 1; k <= frames; ++k) {
        // The share of points due by frame k, rounded up, so the last frame reaches them all. With
        // 5 points in 2 frames the first draws points 0 to 2 and the second points 2 to 4.
        int64_t upTo = (int64_t{k} * points + frames - 1) / frames;
        // A segment needs two points and something new. With 5 points in 10 frames the first two
        // frames reach just one point and draw nothing; the third draws the first segment.
        if (upTo > std::max<int64_t>(drawn, 1)) {
            int64_t from = std::max<int64_t>(drawn - 1, 0);
            std::copy(plane.Points.begin() + from, plane.Points.begin() + upTo, part.begin());
            plane.RasterPolyline(part, static_cast<uint16_t>(upTo - from), IndexBlue);
        }
        drawn = std::max(drawn, upTo);
        // Compared before the last frame is put: if drawing in parts gave other pixels than the
        // picture the plane was found with, no GIF is returned.
        if (k == frames && !keeper.IsKept())
            throw std::logic_error("The animation's last frame is not the still picture.");
        writer.Put(GifDelay(k, animation), k == 1);
    }
    if (!writer.ShowsBitmap())
        throw std::logic_error("The animation does not end on the still picture.");

    // The handle is released first because closing frees it; left in the unique_ptr it would be
    // closed a second time.
    if (Gif().EGifCloseFile(gif.release(), &status) != GIF_OK)
        throw std::runtime_error("Cannot write the GIF: " + GifReason(status));
    // giflib does not report a failure to write the trailer.
    if (output.empty() || output.back() != ';')
        throw std::runtime_error("Cannot write the GIF: its end was not written.");
    return output;
}

// The delay of frame k, counted from 1, as the difference of two rounded ends. For 4 seconds in
// 100 frames this gives 4 centiseconds each and 204 for the last, which includes the hold.
int GifDelay(int k, const TAnimation& animation) {
    const int64_t total = std::llround(animation.Seconds * 100);
    int64_t delay =
        EndOfFrame(k, animation.Frames, total) - EndOfFrame(k - 1, animation.Frames, total);
    if (k == animation.Frames) delay += HeldCentiseconds;
    return static_cast<int>(delay);
}

// The pixels of all frames together, a measure of the decoding work that is known without
// decoding. It is summed in 64 bits, as a single frame of the largest size would overflow an int.
int64_t TGifOutline::Area() const {
    int64_t area = 0;
    for (const TGifFrameOutline& frame : Frames)
        area += int64_t{frame.Width} * frame.Height;
    return area;
}

// Walks the records by their lengths without giflib and steps over the image data undecoded. It
// returns true only at a trailer that is the file's last byte; on false, `outline` may hold what
// was found up to that point.
bool ReadGifOutline(const std::vector<uint8_t>& bytes, TGifOutline& outline, std::string& error,
                    int largestFrames) {
    outline = {};
    size_t at = 0;
    auto fail = [&error](std::string reason) {
        error = std::move(reason);
        return false;
    };
    // `at` never passes the end, so this subtraction cannot wrap, whereas adding `count` to `at`
    // could.
    auto has = [&](size_t count) { return bytes.size() - at >= count; };
    // Reads a little-endian 16-bit number without a bounds check; `has` must have covered both
    // bytes.
    auto word = [&](size_t from) { return bytes[from] | bytes[from + 1] << 8; };
    // The data sub-blocks that follow a block's start, each its length then its bytes; `take`
    // sees each one's bytes.
    auto subBlocks = [&](auto take) {
        for (;;) {
            if (!has(1)) return false;
            size_t length = bytes[at++];
            if (length == 0) return true;
            if (!has(length)) return false;
            take(&bytes[at], length);
            at += length;
        }
    };
    // Fewer than six bytes fall through to the next check and are reported as truncated. The 13
    // bytes asked for there are the signature's 6 and the screen descriptor's 7.
    if (has(6) && std::memcmp(bytes.data(), "GIF87a", 6) && std::memcmp(bytes.data(), "GIF89a", 6))
        return fail("not a GIF file");
    if (!has(13)) return fail("the file is truncated");
    outline.Width = word(6);
    outline.Height = word(8);
    uint8_t flags = bytes[10];
    at = 13;
    if (flags & 0x80) {
        // The low three bits give the table's size as a power of two: 7 stands for 256 colours,
        // which take 768 bytes.
        outline.GlobalColours = 2 << (flags & 7);
        if (!has(3 * size_t(outline.GlobalColours))) return fail("the file is truncated");
        at += 3 * size_t(outline.GlobalColours);
    }
    // Gathers one frame across records: a control block fills in the delay, disposal and
    // transparency, and the image that follows adds the rest. It is reset once stored, so those
    // values do not carry over to the next frame.
    TGifFrameOutline next;
    for (;;) {
        if (!has(1)) return fail("the file is truncated");
        uint8_t record = bytes[at++];
        if (record == 0x3B) {
            if (at != bytes.size())
                return fail(Bytes(bytes.size() - at) + " after the GIF's end (its trailer)");
            return true;
        }
        if (record == 0x2C) {
            // Checked before the frame is read, so the list cannot grow past the limit. A negative
            // limit counts as none allowed.
            if (outline.Frames.size() >= static_cast<size_t>(std::max(largestFrames, 0)))
                return fail("more than " + std::to_string(largestFrames) + " frames");
            // The descriptor's nine bytes and at least one after it, as image data must follow.
            if (!has(10)) return fail("the file is truncated");
            next.Left = word(at);
            next.Top = word(at + 2);
            next.Width = word(at + 4);
            next.Height = word(at + 6);
            uint8_t imageFlags = bytes[at + 8];
            at += 9;
            // With the size subtracted on the right, a frame wider or higher than the picture
            // gives a negative bound and is refused by the same test.
            if (next.Width <= 0 || next.Height <= 0 || next.Left > outline.Width - next.Width ||
                next.Top > outline.Height - next.Height)
                return fail("a frame that does not lie inside the picture");
            next.LocalTable = imageFlags & 0x80;
            if (next.LocalTable) {
                size_t table = 3 * (size_t{2} << (imageFlags & 7));
                if (!has(table)) return fail("the file is truncated");
                at += table;
            }
            if (!has(1)) return fail("the file is truncated");
            ++at; // the smallest code size, which only decoding needs
            if (!subBlocks([](const uint8_t*, size_t) {})) return fail("the file is truncated");
            outline.Frames.push_back(next);
            next = {};
            continue;
        }
        if (record != 0x21) return fail("a damaged GIF: an unknown record");
        if (!has(1)) return fail("the file is truncated");
        uint8_t label = bytes[at++];
        if (label == 0x01) return fail("a plain text block, text drawn over the frames");
        std::string comment, application;
        // Counts the sub-blocks, since what one means depends on its place: the control values and
        // the application's name come first, the loop count second.
        int block = 0;
        bool overlong = false;
        bool sound = subBlocks([&](const uint8_t* data, size_t length) {
            // The first byte packs the flags: 0x05 means disposal 1 with a transparent index. The
            // delay follows, low byte first, and then the index, which is kept as -1 when the flag
            // is off.
            if (label == 0xF9 && block == 0 && length >= 4) {
                next.Disposal = (data[0] >> 2) & 7;
                next.Delay = data[1] | data[2] << 8;
                next.Transparent = (data[0] & 1) ? data[3] : -1;
            } else if (label == 0xFE) {
                // The walk cannot be stopped from in here, so the excess is noted and reported
                // after it, while `comment` itself stays within the limit.
                if (comment.size() + length > LargestComment)
                    overlong = true;
                else
                    comment.append(reinterpret_cast<const char*>(data), length);
            } else if (label == 0xFF && block == 0) {
                application.assign(reinterpret_cast<const char*>(data), length);
            } else if (label == 0xFF && block == 1 && length == 3 && data[0] == 1 &&
                       (application == "NETSCAPE2.0" || application == "ANIMEXTS1.0")) {
                // The sub-block is a 1 and then the count, low byte first; EncodeGif's own block
                // reads as 0.
                outline.Loops = data[1] | data[2] << 8;
            }
            ++block;
        });
        if (!sound) return fail("the file is truncated");
        if (overlong)
            return fail("a comment of more than " + std::to_string(LargestComment) + " bytes");
        // The first marked comment ahead of all images is taken and later ones are ignored, the
        // same rule as in TGifReader::ReadExtension.
        if (label == 0xFE && outline.Frames.empty() && outline.StoredLine.empty() &&
            comment.starts_with(StoredLineMark))
            outline.StoredLine = std::move(comment);
    }
}

TGifReader::TGifReader(const std::vector<uint8_t>& bytes, int largestSide, int largestFrames)
    : bytes_(bytes), largestSide_(largestSide), largestFrames_(std::max(largestFrames, 0)) {}

// `file_` is null when Open was never called or giflib refused the data.
TGifReader::~TGifReader() {
    if (file_) Gif().DGifCloseFile(file_, nullptr);
}

// Gives what is left when giflib asks for more, which it reports as a failed read.
int TGifReader::ReadBytes(GifFileType* file, GifByteType* into, int length) {
    auto* reader = static_cast<TGifReader*>(file->UserData);
    // giflib's length is an int, so a negative one is taken as zero. `at_` counts the bytes handed
    // over, which is how Next can tell whether anything follows the trailer.
    size_t count =
        std::min(static_cast<size_t>(std::max(length, 0)), reader->bytes_.size() - reader->at_);
    if (count > 0) std::memcpy(into, reader->bytes_.data() + reader->at_, count);
    reader->at_ += count;
    return static_cast<int>(count);
}

// Makes a refusal final: the reason is kept, and later calls to Open or Next give it again instead
// of reading on from a broken place. It returns false so that callers can return its result
// directly, and reports no rows as changed.
bool TGifReader::Fail(std::string& error, std::string reason) {
    state_ = TState::Refused;
    refusal_ = std::move(reason);
    error = refusal_;
    changedRows_ = 0;
    return false;
}

// Reads up to the first image's descriptor, which settles the size, colours and stored line.
// Calling it again does no more reading: it repeats the refusal or returns true.
bool TGifReader::Open(std::string& error) {
    error.clear();
    if (state_ == TState::Refused) {
        error = refusal_;
        return false;
    }
    if (state_ != TState::Closed) return true;
    int status = 0;
    // giflib keeps `this` as its UserData, so the reader must not move in memory while the file is
    // open.
    file_ = Gif().DGifOpen(this, ReadBytes, &status);
    if (!file_) return Fail(error, ReadReason(status));
    const int width = file_->SWidth, height = file_->SHeight;
    if (width <= 0 || height <= 0) return Fail(error, "a GIF without pixels");
    if (width > largestSide_ || height > largestSide_)
        return Fail(error, "a GIF of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels, more than " + std::to_string(largestSide_) + " a side");
    const ColorMapObject* colors = file_->SColorMap;
    if (!colors || !colors->Colors) return Fail(error, "a GIF without a global colour table");
    width_ = width;
    height_ = height;
    // Numbers past the table show nothing, which no pixel may name.
    colours_.assign(256, 0);
    for (int k = 0; k < colors->ColorCount && k < 256; ++k) {
        const GifColorType& colour = colors->Colors[k];
        palette_[k] = {colour.Blue, colour.Green, colour.Red, 0};
        colours_[k] = ShownColour(colour);
    }

    for (;;) {
        GifRecordType type;
        if (Gif().DGifGetRecordType(file_, &type) != GIF_OK)
            return Fail(error, ReadReason(file_->Error));
        if (type == TERMINATE_RECORD_TYPE) return Fail(error, "a GIF without an image");
        if (type == IMAGE_DESC_RECORD_TYPE) {
            // Our files keep their comment before the first image: what Open promises is known
            // here, before any image data.
            state_ = TState::BeforeImage;
            return true;
        }
        if (type != EXTENSION_RECORD_TYPE) return Fail(error, "a damaged GIF: an unknown record");
        if (!ReadExtension(error)) return false;
    }
}

// Draws one more frame over the picture. False has two meanings told apart by `error`: empty after
// the last frame, a reason when the file is refused. It opens the file itself if Open was not
// called.
bool TGifReader::Next(std::string& error) {
    error.clear();
    if (state_ == TState::Closed && !Open(error)) return false;
    for (;;) {
        switch (state_) {
        case TState::Closed:
        case TState::Refused:
            error = refusal_;
            return false;
        case TState::Ended:
            changedRows_ = 0;
            return false;
        case TState::BeforeImage:
            return ReadImage(error);
        case TState::BetweenImages:
            break;
        }
        // Between images, records are read until one changes the state; the loop then goes round
        // and the switch acts on it, reading the image or reporting the end.
        GifRecordType type;
        if (Gif().DGifGetRecordType(file_, &type) != GIF_OK)
            return Fail(error, ReadReason(file_->Error));
        if (type == TERMINATE_RECORD_TYPE) {
            // Whatever follows the trailer is no part of the picture, but may be another file.
            if (at_ != bytes_.size())
                return Fail(error,
                            Bytes(bytes_.size() - at_) + " after the GIF's end (its trailer)");
            state_ = TState::Ended;
        } else if (type == IMAGE_DESC_RECORD_TYPE)
            state_ = TState::BeforeImage;
        else if (type != EXTENSION_RECORD_TYPE)
            return Fail(error, "a damaged GIF: an unknown record");
        else if (!ReadExtension(error))
            return false;
    }
}

// Reads one extension to its end, keeping the transparent index for the next image and the stored
// line. giflib's blocks begin with their length, so the data starts at block[1], one place further
// on than in ReadGifOutline.
bool TGifReader::ReadExtension(std::string& error) {
    int code = 0;
    GifByteType* block = nullptr;
    if (Gif().DGifGetExtension(file_, &code, &block) != GIF_OK)
        return Fail(error, ReadReason(file_->Error));
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparent_ = (block[1] & 1) ? block[4] : -1;
    std::string comment;
    while (block) {
        if (code == COMMENT_EXT_FUNC_CODE) {
            if (comment.size() + block[0] > LargestComment)
                return Fail(error,
                            "a comment of more than " + std::to_string(LargestComment) + " bytes");
            comment.append(reinterpret_cast<const char*>(block + 1), block[0]);
        }
        if (Gif().DGifGetExtensionNext(file_, &block) != GIF_OK)
            return Fail(error, ReadReason(file_->Error));
    }
    // The state is still Closed only while Open runs, so a comment after the first image's
    // descriptor is never taken for the stored line.
    if (state_ == TState::Closed && storedLine_.empty() && comment.starts_with(StoredLineMark))
        storedLine_ = std::move(comment);
    return true;
}

// Decodes one image into the picture. Pixels are kept as colour numbers, not as the frame's own
// indices, so frames with different tables can share a picture. The limit, the frame's place and
// its colours are checked before any pixel is written.
bool TGifReader::ReadImage(std::string& error) {
    if (frames_ >= largestFrames_)
        return Fail(error, "more than " + std::to_string(largestFrames_) + " frames");
    if (Gif().DGifGetImageDesc(file_) != GIF_OK) return Fail(error, ReadReason(file_->Error));
    const GifImageDesc& image = file_->Image;
    if (image.Width <= 0 || image.Height <= 0 || image.Left < 0 || image.Top < 0 ||
        image.Left > width_ - image.Width || image.Top > height_ - image.Height)
        return Fail(error, "a frame that does not lie inside the picture");
    // The number of the colour each index of this frame shows: the global table's own
    // indices, or numbers given to the colours of the frame's own table.
    constexpr uint32_t NoColour = 0xFFFFFFFF;
    uint32_t numbers[256];
    std::fill_n(numbers, 256, NoColour);
    bool wider = false;
    if (const ColorMapObject* local = image.ColorMap) {
        for (int k = 0; k < local->ColorCount && k < 256; ++k) {
            uint32_t colour = ShownColour(local->Colors[k]);
            // Filled when the first frame with its own table comes. Where the global table repeats
            // a colour, the lowest number is kept, as emplace leaves an existing entry alone.
            if (numberOf_.empty())
                for (int global = 0; global < 256; ++global)
                    numberOf_.emplace(colours_[global], global);
            auto known = numberOf_.find(colour);
            if (known == numberOf_.end()) {
                // Numbers must fit the 16 bits of `wide_`; once 0 to 65535 are all given out, a
                // new colour is refused.
                if (colours_.size() > 0xFFFF)
                    return Fail(error, "more than 65536 colours in its frames");
                known = numberOf_.emplace(colour, static_cast<uint32_t>(colours_.size())).first;
                colours_.push_back(colour);
            }
            numbers[k] = known->second;
            wider = wider || numbers[k] > 0xFF;
        }
    } else {
        // Entries past the global table hold 0 and keep NoColour, so a pixel that names one is
        // refused below.
        for (int k = 0; k < 256; ++k)
            if (colours_[k] != 0) numbers[k] = static_cast<uint32_t>(k);
    }
    // Every disposal is taken as "do not dispose", the only one our files use: each frame is
    // drawn over the one before it as it stands, the first over the screen's background.
    if (picture_.empty() && wide_.empty()) {
        picture_.assign(static_cast<size_t>(width_) * height_,
                        static_cast<uint8_t>(file_->SBackGroundColor));
        // The first frame counts as changing the whole picture even if it is smaller, because the
        // background was filled in around it.
        changedTop_ = 0;
        changedRows_ = height_;
    } else {
        changedTop_ = image.Top;
        changedRows_ = image.Height;
    }
    // A number above 255 does not fit `picture_`, so the picture moves to 16 bits before this
    // frame's pixels are written. The numbers already there stay the same. The swap frees the old
    // memory and leaves `picture_` empty; after that `wide_` alone is in use.
    if (wider && wide_.empty()) {
        wide_.assign(picture_.begin(), picture_.end());
        std::vector<uint8_t>().swap(picture_);
    }
    line_.resize(image.Width);
    // Lines come in the order the data holds them, and RowOrder says where each belongs.
    for (int row : RowOrder(image.Height, image.Interlace)) {
        if (Gif().DGifGetLine(file_, line_.data(), image.Width) != GIF_OK)
            return Fail(error, ReadReason(file_->Error));
        size_t at = static_cast<size_t>(image.Top + row) * width_ + image.Left;
        for (int column = 0; column < image.Width; ++column) {
            int index = line_[column];
            // Tested before the colour is looked up, so a transparent index may lie past the
            // table; the pixel underneath stays.
            if (index == transparent_) continue;
            uint32_t number = numbers[index];
            if (number == NoColour)
                return Fail(error, "a pixel whose index is past its colour table");
            if (wide_.empty())
                picture_[at + column] = static_cast<uint8_t>(number);
            else
                wide_[at + column] = static_cast<uint16_t>(number);
        }
    }
    // A control block applies to one image, so its transparent index must not reach the next.
    transparent_ = -1;
    ++frames_;
    state_ = TState::BetweenImages;
    return true;
}
