// polarcurve-render: the Draw command of the control panel run without a display, its plane
// written to a picture file. The inputs go into the panel's edits as if typed, so the picture
// is the window's bitmap, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Exit codes of the program.
enum TRenderExit : int {
    ExitWritten = 0,
    ExitDrawMessage = 1,
    ExitUsage = 2,
    ExitCannotWrite = 3,
};

// What one run says and writes.
struct TRunResult {
    int Exit = ExitWritten;
    // For the standard output (a --check's verdict, --version) and the standard error.
    std::string Output;
    std::string Errors;
    // The files written, in order.
    std::vector<std::string> Written;

    // A write left for later (see RenderRun), with how much of the above had been said and
    // written when it was asked for.
    struct TDeferredWrite {
        std::string Path;
        std::vector<uint8_t> Bytes;
        size_t OutputSize, ErrorsSize, WrittenCount;
    };
    std::vector<TDeferredWrite> Deferred;
};

// One run of the program on the words after its name. A picture or table asked for as "-"
// goes to the standard output at once; in a batch line that is refused, as are --batch, -j,
// --help and --version.
TRunResult RenderRun(const std::vector<std::string>& arguments, bool inBatch = false);

// A batch line's run with its files encoded but not yet written: FinishWrites then writes
// them, so that a batch can draw the next line meanwhile. The result is the same as the run
// that writes at once: the first write that fails ends the run there, with what it would
// have said, and nothing the run did after it counts.
TRunResult RenderRunDeferringWrites(const std::vector<std::string>& arguments);
void FinishWrites(TRunResult& run);

// The whole program.
int RenderMain(int argc, char** argv);
