// The command line of polarcurve-render.
#pragma once

#include "render/Inputs.h"
#include "render/Run.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct TOptions {
    TRenderInputs Inputs;
    // The inputs the command line gave, so that they win over a file's.
    std::vector<TInputField> Given;
    std::optional<bool> Axes;
    std::optional<int> Scale;
    bool Keep = false;
    // A text that an edit reads otherwise than it shows is an error, not a note.
    bool Strict = false;
    std::string From;
    std::string Check;
    std::vector<std::string> Outputs;
    // The table of samples, and the curve being traced with its frames and length.
    std::string Table;
    std::string Animate;
    std::optional<int> Frames;
    std::optional<double> Seconds;
    // Many runs in one process: the file of their command lines, and the worker processes.
    std::string Batch;
    std::optional<int> Jobs;
    bool Help = false;
    bool Version = false;
};

inline constexpr int LargestFrames = 1000;

// A number of frames, 1 to LargestFrames, or nothing for any other text.
std::optional<int> FramesOf(const std::string& text);

// Whether the command line gave this input, so that it wins over a file's.
bool Given(const TOptions& options, TInputField field);

// Says how a number box reads a text that it reads otherwise than the text shows, once per
// option, naming the file it came from when the command line did not give it; under --strict
// that is a usage error.
void NoteReadings(const TOptions& options, const std::string& from, TRun& run);

// Reads the words after the program's name. Throws TUsageError.
TOptions ParseOptions(const std::vector<std::string>& arguments);

// What --help prints.
std::string HelpText();
