/*
 * Draws a polar curve from the command line by filling the control panel's edits and clicking its
 * Draw button, then writes the plane's bitmap or compares it with a stored picture. Options are
 * parsed first, a picture given with --from or --check then fills the inputs they left open, and
 * the draw follows. The panel and the plane are process-wide objects, so the bitmap has to be read
 * after the draw and before another one. Failures travel as exceptions, which RenderMain turns
 * into exit statuses; a message from the draw itself is returned as an outcome instead.
 */
#include "RenderTool.h"

#include "ControlPanel.h"
#include "Dialogs.h"
#include "Draw2D.h"
#include "Forms.h"
#include "ImageFile.h"
#include "RunTime.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#ifndef POLARCURVE_VERSION
// Used when the build defines no version; the text then also goes into the pictures' Software
// entry.
#define POLARCURVE_VERSION "unknown"
#endif

namespace {

constexpr const char* ProgramName = "polarcurve-render";

// The inputs travel in the PNG's text chunks under these keywords, so that a picture can be
// drawn again from itself.
struct TInputKey {
    const char* Keyword;
    // A pointer to the member, so that one table serves to write the texts, to read them back and
    // to tell which inputs the command line gave.
    std::string TRenderInputs::*Field;
};
// TextsOf writes these keywords and TakeInputsFrom looks them up: after a change to one, pictures
// written before it are refused.
constexpr TInputKey InputKeys[] = {
    {"polarcurve.formula", &TRenderInputs::Formula},
    {"polarcurve.x1", &TRenderInputs::X1},
    {"polarcurve.x2", &TRenderInputs::X2},
    {"polarcurve.y1", &TRenderInputs::Y1},
    {"polarcurve.y2", &TRenderInputs::Y2},
    {"polarcurve.t1", &TRenderInputs::T1},
    {"polarcurve.t2", &TRenderInputs::T2},
    {"polarcurve.segments", &TRenderInputs::Segments},
};
// The axes and the scale stand outside the table because they are not text fields of
// TRenderInputs. Unlike the table's keys they may be absent from a picture, which then counts as
// axes on and scale 1.
constexpr const char* AxesKeyword = "polarcurve.axes";
constexpr const char* ScaleKeyword = "polarcurve.scale";
constexpr const char* SoftwareKeyword = "Software";

std::string VersionLine() {
    return std::string(ProgramName) + " " + POLARCURVE_VERSION;
}

// Makes the panel on the first call and keeps it for later ones. Its creation handler makes
// Draw2D, which the rest of this code relies on.
void EnsurePanel() {
    if (Control_Panel) return;
    Application->Initialize();
    Application->CreateForm(Control_Panel);
}

// Compares the stored bytes, so 0.0 and -0.0 differ and a NaN equals itself when its bits are the
// same; == would say the opposite in both cases.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Replays the Draw command's samples, t(0) = Fi1 and t(k + 1) = t(k) + DFi rounded to a
// double while the unrounded bound Fi2 + DFi is not below it, to tell at which of them the
// formula failed (VarT still holds that sample's t) and how many there would have been.
std::string WhereSamplingStopped(const TDraw2D& plane) {
    // One more than the point list holds: reaching it proves that there are too many samples and
    // also ends a replay whose step never gets to the bound.
    constexpr int32_t Limit = static_cast<int32_t>(std::tuple_size_v<TPointList>) + 1;
    int32_t failed = -1, count = 0;
    try {
        double t = plane.Fi1;
        for (;;) {
            // Keeps the first match, should a tiny or zero step give the same t more than once.
            if (failed < 0 && SameBits(t, plane.VarT)) failed = count;
            ++count;
            // This step and the test below must round and compare exactly as NextSampleT does, or
            // the count would drift from what the draw did. With t from 0 to 6.28 and 4 segments,
            // DFi is 1.57 and the count ends at 5.
            t = StoreDouble(FAdd(t, plane.DFi));
            Extended bound = FAdd(plane.Fi2, plane.DFi);
            if (!(bound >= t) || count == Limit) break;
        }
    } catch (const std::exception&) {
        // A fault in the replay costs the location only; the caller still has the message.
        return "";
    }
    ResetFloatingPointState();
    if (failed < 0) return "";
    char where[128];
    // Samples are shown counted from 1. With 5 samples and a failure at index 2 the text is "at
    // sample 3 of 5, t = 3.1400000000000001"; 17 digits are enough to give back the same double.
    std::snprintf(where, sizeof where, "at sample %d of %s%d, t = %.17g", failed + 1,
                  count == Limit ? "more than " : "", count == Limit ? Limit - 1 : count,
                  plane.VarT);
    return where;
}

} // namespace

// Goes through the controls and the button's handler, so the inputs take the same path as in the
// window. The panel is reused between calls, so each of the nine inputs is set here and none is
// left from an earlier draw.
TRenderOutcome RenderDraw(const TRenderInputs& inputs) {
    EnsurePanel();
    TControl_Panel& panel = *Control_Panel;
    panel.EditEq->SetText(inputs.Formula);
    panel.EditX1->SetText(inputs.X1);
    panel.EditX2->SetText(inputs.X2);
    panel.EditY1->SetText(inputs.Y1);
    panel.EditY2->SetText(inputs.Y2);
    panel.EditFi1->SetText(inputs.T1);
    panel.EditFi2->SetText(inputs.T2);
    panel.EditSeg->SetText(inputs.Segments);
    panel.CheckBox1->SetChecked(inputs.Axes);

    std::vector<TBoxShown> boxes;
    // The hook refers to the local vector, so it has to be taken off before this function returns.
    SetBoxHook([&boxes](const TBoxShown& box) { boxes.push_back(box); });
    panel.Button1->Click();
    SetBoxHook(nullptr);

    TRenderOutcome outcome;
    // Both a formula's message and a fault reach the user as a box, so no box means that the curve
    // was drawn.
    if (boxes.empty()) {
        outcome.Drawn = true;
        return outcome;
    }
    // The first box tells why the draw ended; later ones are not reported.
    outcome.Message = boxes.front().Text;
    // A message of the formula itself, as opposed to a fault's box, a formula that did not
    // compile, or the refusal of too many samples.
    bool atOneSample = outcome.Message == panel.ErrorText && !IsSentinelText(panel.ErrorText) &&
                       panel.ErrorText != TextTooManyPoints;
    // Reads the range, step and VarT that the click left in the plane, so it has to come before
    // another draw.
    if (atOneSample) outcome.Where = WhereSamplingStopped(*Draw2D);
    return outcome;
}

namespace {

// What the command line asked for. The optional members tell "not given" from a given value, so
// that a picture's value, or else a default, can fill the gap later.
struct TOptions {
    TRenderInputs Inputs;
    // Which inputs the command line gave, so that they win over a picture's.
    std::vector<std::string TRenderInputs::*> Given;
    // The command line can only set this to false, so axes stored as off in a picture cannot be
    // switched on by an option.
    std::optional<bool> Axes;
    bool Keep = false;
    std::optional<int> Scale;
    std::string From;
    std::string Check;
    std::string Output;
};

// A mistake in the command line: RenderMain adds the hint about --help and returns ExitUsage.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read, written or understood: RenderMain returns ExitCannotWrite, for
// reading as well.
class TFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text is a printf format, so a literal percent sign in it would have to be doubled. The
// defaults are plain text here and have to be changed along with the real ones.
void PrintHelp() {
    std::printf(
        "Usage: %s [options] -o FILE\n"
        "Runs the Draw command of polarcurve with no display and writes the plane's picture.\n"
        "Each text goes into its box exactly as if typed there.\n"
        "\n"
        "  -r, --formula TEXT   r as a formula of t           (default 3*sin(6*t))\n"
        "      --x1 TEXT        left end of the x window       (default -4)\n"
        "      --x2 TEXT        right end of the x window      (default 4)\n"
        "      --y1 TEXT        bottom of the y window         (default -4)\n"
        "      --y2 TEXT        top of the y window            (default 4)\n"
        "      --t1 TEXT        first t                        (default 0)\n"
        "      --t2 TEXT        last t                         (default 6.28)\n"
        "  -n, --segments TEXT  number of segments             (default 500)\n"
        "      --no-axes        leave Show Axes unchecked      (default: axes shown)\n"
        "      --keep           on an error, still write the plane as the window shows it\n"
        "      --scale N        enlarge each pixel to N x N, 1 to 8 (default 1)\n"
        "      --from PNG       take every input from a picture this program wrote;\n"
        "                       options given as well override it\n"
        "      --check PNG      draw from the inputs stored in PNG and compare: prints the\n"
        "                       number of differing pixels, exit 0 when there are none\n"
        "  -o, --output FILE    .png (8-bit indexed, the plane's 256 colours) or .bmp;\n"
        "                       \"-\" writes PNG to the standard output\n"
        "  -h, --help           this text\n"
        "  -V, --version        the program's version\n"
        "\n"
        "Exit status: 0 picture written (or --check: equal), 1 Draw ended with a message or\n"
        "a fault (or --check: pixels differ), 2 usage error, 3 a file cannot be read or written.\n",
        ProgramName);
}

// Takes the length of each sequence from its lead byte, then wants the bits 10 at the top of each
// byte that follows. For C3 A9, C3 >> 5 is 6, so the length is 2, and A9 >> 6 is 2, so the pair is
// accepted. It tests the form of the sequences, not the characters they encode.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80         ? 1
                     : (byte >> 5) == 6  ? 2
                     : (byte >> 4) == 14 ? 3
                     : (byte >> 3) == 30 ? 4
                                         : 0;
        // Length 0 is a byte that cannot start a sequence. The second test catches a sequence cut
        // off by the end of the text and keeps the loop below inside it.
        if (length == 0 || i + length > text.size()) return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// Also reads the scale stored in a picture, where TakeInputsFrom turns the usage error into a file
// error.
int ParseScale(const char* text) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    // An empty text leaves end at its start and "3x" leaves it at the x, so both are refused; "3"
    // leaves it at the terminating zero.
    if (errno || end == text || *end || value < 1 || value > 8)
        throw TUsageError(std::string("--scale takes a whole number from 1 to 8, not '") + text +
                          "'");
    return static_cast<int>(value);
}

// Sets exitNow when the help or the version was printed; the returned options are then incomplete
// and must not be used.
TOptions ParseOptions(int argc, char** argv, bool& exitNow) {
    enum {
        // Starts above the range of a char, so that no long option collides with a letter such as
        // 'r' or 'n'.
        OptX1 = 256,
        OptX2,
        OptY1,
        OptY2,
        OptT1,
        OptT2,
        OptNoAxes,
        OptKeep,
        OptScale,
        OptFrom,
        OptCheck
    };
    static const option Long[] = {
        {"formula", required_argument, nullptr, 'r'},
        {"x1", required_argument, nullptr, OptX1},
        {"x2", required_argument, nullptr, OptX2},
        {"y1", required_argument, nullptr, OptY1},
        {"y2", required_argument, nullptr, OptY2},
        {"t1", required_argument, nullptr, OptT1},
        {"t2", required_argument, nullptr, OptT2},
        {"segments", required_argument, nullptr, 'n'},
        {"no-axes", no_argument, nullptr, OptNoAxes},
        {"keep", no_argument, nullptr, OptKeep},
        {"scale", required_argument, nullptr, OptScale},
        {"from", required_argument, nullptr, OptFrom},
        {"check", required_argument, nullptr, OptCheck},
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    TOptions options;
    // Stores the text and notes the field as given. When an option is repeated the last text wins;
    // the field then stands twice in Given, which is only searched.
    auto input = [&options](std::string TRenderInputs::*field, const char* text) {
        if (!IsUtf8(text))
            throw TUsageError(std::string("a text that is not UTF-8: '") + text + "'");
        options.Inputs.*field = text;
        options.Given.push_back(field);
    };
    // getopt's own messages are switched off because the errors are thrown below, and its global
    // position is set back to the first argument.
    opterr = 0;
    optind = 1;
    int option;
    // The leading colon makes getopt return ':' for a missing value, which tells it from an
    // unknown option.
    while ((option = getopt_long(argc, argv, ":r:n:o:hV", Long, nullptr)) != -1) {
        switch (option) {
        case 'r':
            input(&TRenderInputs::Formula, optarg);
            break;
        case OptX1:
            input(&TRenderInputs::X1, optarg);
            break;
        case OptX2:
            input(&TRenderInputs::X2, optarg);
            break;
        case OptY1:
            input(&TRenderInputs::Y1, optarg);
            break;
        case OptY2:
            input(&TRenderInputs::Y2, optarg);
            break;
        case OptT1:
            input(&TRenderInputs::T1, optarg);
            break;
        case OptT2:
            input(&TRenderInputs::T2, optarg);
            break;
        case 'n':
            input(&TRenderInputs::Segments, optarg);
            break;
        case OptNoAxes:
            options.Axes = false;
            break;
        case OptKeep:
            options.Keep = true;
            break;
        case OptScale:
            options.Scale = ParseScale(optarg);
            break;
        case OptFrom:
            options.From = optarg;
            break;
        case OptCheck:
            options.Check = optarg;
            break;
        case 'o':
            options.Output = optarg;
            break;
        case 'h':
            PrintHelp();
            // Returns at once, before the tests after the loop, so --help needs no output file.
            exitNow = true;
            return options;
        case 'V':
            std::printf("%s\n", VersionLine().c_str());
            exitNow = true;
            return options;
        case ':':
            throw TUsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            throw TUsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // getopt has stopped at the first argument that is no option, if there is one.
    if (optind < argc) throw TUsageError(std::string("unexpected argument '") + argv[optind] + "'");
    if (!options.From.empty() && !options.Check.empty())
        throw TUsageError("--from and --check take the inputs from one picture each: give one");
    // --check only prints its result, so it is the one mode that needs no output name.
    if (options.Check.empty() && options.Output.empty())
        throw TUsageError("no output: give -o FILE");
    return options;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw TFileError("cannot read " + path + ": " + std::strerror(errno));
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (file.bad()) throw TFileError("cannot read " + path);
    return bytes;
}

// Fills the inputs the command line left open from a picture this program wrote; returns the
// picture.
TIndexedImage TakeInputsFrom(const std::string& path, TOptions& options) {
    TIndexedImage picture;
    std::string error;
    if (!DecodePng(ReadFile(path), picture, error)) throw TFileError(path + ": " + error);
    // Returns a pointer into picture.Texts, or null when the keyword is absent; with a repeated
    // keyword the first entry counts.
    auto text = [&picture](const char* keyword) -> const std::string* {
        for (const auto& [key, value] : picture.Texts)
            if (key == keyword) return &value;
        return nullptr;
    };
    for (const TInputKey& key : InputKeys) {
        const std::string* value = text(key.Keyword);
        // Tested before the command line's inputs are considered, so a missing key is refused even
        // when an option would override it.
        if (!value)
            throw TFileError(path + ": no " + key.Keyword + " in the picture; was it made by " +
                             ProgramName + "?");
        bool given = false;
        for (auto field : options.Given)
            given |= field == key.Field;
        if (!given) options.Inputs.*key.Field = *value;
    }
    if (!options.Axes) {
        const std::string* axes = text(AxesKeyword);
        // Only the exact text "off" hides the axes. From here on options.Axes holds a value, which
        // Check depends on.
        options.Axes = !axes || *axes != "off";
    }
    // A scale given as an option wins: with --scale 2 a picture stored at 4 is drawn at 2.
    if (!options.Scale) {
        const std::string* scale = text(ScaleKeyword);
        options.Scale = 1;
        if (scale) {
            try {
                options.Scale = ParseScale(scale->c_str());
            } catch (const TUsageError&) {
                // The bad value comes from the picture and not from the command line, so it is
                // reported as a file error, without the usage hint.
                throw TFileError(path + ": a scale it cannot hold: '" + *scale + "'");
            }
        }
    }
    return picture;
}

// Returns the extension with its dot, in lower case for ASCII letters: "out/Rose.PNG" gives
// ".png". A dot before the last slash belongs to a folder, so "a.b/rose" gives an empty text.
std::string LowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Writes beside the target under a temporary name and renames it into place, so that a
// failed run leaves neither a half-written picture nor a damaged old one.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file lies in the target's folder because rename cannot cross file systems. For
    // "out/a.png" the pattern is "out/.a.png.XXXXXX", and mkstemp replaces the six X in place.
    std::string temporary = (slash == std::string::npos ? "" : folder) + "." + name + ".XXXXXX";
    auto fail = [&path](const std::string& reason) {
        throw TFileError("cannot write " + path + ": " + reason);
    };
    int fd = mkstemp(temporary.data());
    if (fd < 0) fail(std::strerror(errno));
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process.
    mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes the file readable by its owner alone; this gives it the rights of an ordinary
    // new file, 0644 with a mask of 022.
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    size_t written = 0;
    while (ok && written < bytes.size()) {
        ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        // A call interrupted by a signal wrote nothing and is simply repeated.
        if (count < 0 && errno == EINTR) continue;
        // write may take fewer bytes than offered, so the loop goes on from where it stopped; a
        // count of 0 ends it as a failure.
        ok = count > 0;
        if (ok) written += static_cast<size_t>(count);
    }
    // Saved now, because close and unlink below may overwrite errno.
    int error = ok ? 0 : errno;
    // close comes first in the condition so that it runs after a failure too. It can itself report
    // a write error, which counts only when there was none before.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename replaces an existing target in one step, so a reader finds either the old picture or
    // the complete new one.
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        // EIO stands in when the failing call left no error number, as a write of 0 bytes may.
        fail(std::strerror(error ? error : EIO));
    }
}

// Repeats partial and interrupted writes as the file writer does, but bytes already sent cannot be
// taken back when a later write fails.
void WriteStandardOutput(const std::vector<uint8_t>& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0)
            throw TFileError(std::string("cannot write the standard output: ") +
                             std::strerror(errno));
        written += static_cast<size_t>(count);
    }
}

// The inputs a picture carries, so that --from and --check can draw it again.
TImageTexts TextsOf(const TOptions& options) {
    TImageTexts texts;
    for (const TInputKey& key : InputKeys)
        texts.emplace_back(key.Keyword, options.Inputs.*key.Field);
    // Reads the axes from Inputs, so the callers first copy options.Axes there.
    texts.emplace_back(AxesKeyword, options.Inputs.Axes ? "on" : "off");
    texts.emplace_back(ScaleKeyword, std::to_string(options.Scale.value_or(1)));
    texts.emplace_back(SoftwareKeyword, VersionLine());
    return texts;
}

// Takes the plane as the last draw left it, so RenderDraw has to run first.
TIndexedImage PictureOf(const TOptions& options) {
    TIndexedImage picture = IndexedImageOf(*Draw2D->Image1->Bitmap(), options.Scale.value_or(1));
    picture.Texts = TextsOf(options);
    return picture;
}

// Goes to the standard error because the standard output may be carrying the PNG.
void ReportOutcome(const TRenderOutcome& outcome) {
    std::fprintf(stderr, "%s\n", outcome.Message.c_str());
    if (!outcome.Where.empty()) std::fprintf(stderr, "%s\n", outcome.Where.c_str());
}

int Check(TOptions& options) {
    TIndexedImage stored = TakeInputsFrom(options.Check, options);
    // TakeInputsFrom has filled options.Axes, so it can be read without a test.
    options.Inputs.Axes = *options.Axes;
    TRenderOutcome outcome = RenderDraw(options.Inputs);
    // A message does not end the check: the plane is compared as the draw left it, so a picture
    // written with --keep can still turn out equal.
    if (!outcome.Drawn) ReportOutcome(outcome);
    TIndexedImage drawn = PictureOf(options);
    long differing = 0;
    if (drawn.Width != stored.Width || drawn.Height != stored.Height) {
        // Pictures of different sizes cannot be compared pixel by pixel, so the larger pixel count
        // stands for the difference: 250000 against 1000000 gives 1000000.
        differing = static_cast<long>(std::max(drawn.Pixels.size(), stored.Pixels.size()));
        std::printf("%s is %dx%d, the drawing %dx%d\n", options.Check.c_str(), stored.Width,
                    stored.Height, drawn.Width, drawn.Height);
    } else {
        for (size_t i = 0; i < drawn.Pixels.size(); ++i) {
            const RGBQUAD& a = drawn.Palette[drawn.Pixels[i]];
            const RGBQUAD& b = stored.Palette[stored.Pixels[i]];
            // Adds 1 when the index or the colour behind it differs, so two palette entries of the
            // same colour still count as different.
            differing += drawn.Pixels[i] != stored.Pixels[i] || a.rgbRed != b.rgbRed ||
                         a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue;
        }
    }
    std::printf("%ld pixels differ\n", differing);
    return differing == 0 ? ExitWritten : ExitDrawMessage;
}

// Tests the output name before any file is read or anything drawn, so a wrong name fails without
// side effects.
int Render(TOptions& options) {
    bool toStandardOutput = options.Output == "-";
    std::string extension = LowerExtension(options.Output);
    if (!toStandardOutput && extension != ".png" && extension != ".bmp")
        throw TUsageError("cannot tell the format of '" + options.Output +
                          "': give a .png or .bmp name");
    if (toStandardOutput && isatty(STDOUT_FILENO))
        throw TUsageError(
            "will not write a PNG to a terminal: redirect the standard output or give -o FILE");
    // Only the inputs are wanted here; the returned picture is dropped.
    if (!options.From.empty()) TakeInputsFrom(options.From, options);
    // Without --no-axes and --from nothing was chosen, and Inputs.Axes keeps its default.
    if (options.Axes) options.Inputs.Axes = *options.Axes;

    TRenderOutcome outcome = RenderDraw(options.Inputs);
    if (!outcome.Drawn) {
        ReportOutcome(outcome);
        // Leaves before anything is written, so a file already at the target stays as it was.
        if (!options.Keep) return ExitDrawMessage;
    }
    // Encoded from the plane's own rows: a copy would take a quarter of a megabyte of fresh
    // memory, about as long to touch as the whole encoding.
    const TBitmap& plane = *Draw2D->Image1->Bitmap();
    int scale = options.Scale.value_or(1);
    // The name "-" has no extension, so it falls to PNG here. Only the PNG gets the texts of
    // TextsOf passed along.
    std::vector<uint8_t> bytes =
        extension == ".bmp" ? EncodeBmp(plane, scale) : EncodePng(plane, scale, TextsOf(options));
    if (toStandardOutput)
        WriteStandardOutput(bytes);
    else
        WriteFileAtomically(options.Output, bytes);
    // With --keep the picture has been written, yet the status still tells that the draw ended
    // with a message.
    return outcome.Drawn ? ExitWritten : ExitDrawMessage;
}

} // namespace

// The two error classes derive from std::exception, so their handlers have to stand before the
// general one, which takes what is left, such as a failed allocation.
int RenderMain(int argc, char** argv) {
    try {
        bool exitNow = false;
        TOptions options = ParseOptions(argc, argv, exitNow);
        if (exitNow) return ExitWritten;
        return options.Check.empty() ? Render(options) : Check(options);
    } catch (const TUsageError& error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", ProgramName,
                     error.what(), ProgramName);
        return ExitUsage;
    } catch (const TFileError& error) {
        std::fprintf(stderr, "%s: %s\n", ProgramName, error.what());
        return ExitCannotWrite;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", ProgramName, error.what());
        return ExitCannotWrite;
    }
}
