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

// One run of the program on the words after its name; returns the exit code. What it has to
// say goes to the standard error, a picture asked for as "-" to the standard output.
int RenderRun(const std::vector<std::string>& arguments);

// The whole program.
int RenderMain(int argc, char** argv);
