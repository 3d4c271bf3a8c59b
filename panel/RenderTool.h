// polarcurve-render: the Draw command of the control panel run without a display, its plane
// written to a picture file. The inputs go into the panel's edits as if typed, so the picture
// is the window's bitmap, byte for byte.
#pragma once

#include <cstdint>
#include <string>

// What the eight edits and the check box hold; the defaults are the panel's own.
struct TRenderInputs {
    std::string Formula = "3*sin(6*t)";
    std::string X1 = "-4";
    std::string X2 = "4";
    std::string Y1 = "-4";
    std::string Y2 = "4";
    std::string T1 = "0";
    std::string T2 = "6.28";
    std::string Segments = "500";
    bool Axes = true;
};

// How the Draw command ended: drawn, or with the text of the box it showed and, for a
// formula message during sampling, where.
struct TRenderOutcome {
    bool Drawn = false;
    std::string Message;
    // "at sample 3 of 502, t = 0.025..." for a message of the formula at one sample.
    std::string Where;
};

// Exit codes of the program.
enum TRenderExit : int {
    ExitWritten = 0,
    ExitDrawMessage = 1,
    ExitUsage = 2,
    ExitCannotWrite = 3,
};

// Runs Draw on the headless panel with these inputs; the plane's bitmap then holds the
// picture. Creates the panel on first use.
TRenderOutcome RenderDraw(const TRenderInputs& inputs);

// The whole command line; returns the exit code.
int RenderMain(int argc, char** argv);
