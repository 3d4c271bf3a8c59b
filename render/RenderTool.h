// polarcurve-render: the Draw command of the control panel run without a display, its plane
// written to a picture file. The inputs go into the panel's edits as if typed, so the picture
// is the window's bitmap, byte for byte.
#pragma once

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
};

// One run of the program on the words after its name. A picture or table asked for as "-"
// goes to the standard output at once; in a batch line that is refused, as are --batch, -j,
// --help and --version.
TRunResult RenderRun(const std::vector<std::string>& arguments, bool inBatch = false);

// The whole program.
int RenderMain(int argc, char** argv);
