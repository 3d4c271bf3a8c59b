// The command line of polarcurve-render.
#pragma once

#include "render/Inputs.h"
#include "render/Run.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The words that shape a figure, as (option, value) with the option's long name: the ones
// before its first --formula, which hold for the whole figure and set every curve's own
// options, and each curve's, its --formula first.
struct TFigureWord {
    std::string Option;
    std::string Value;
    bool operator==(const TFigureWord&) const = default;
};
struct TFigureWords {
    std::vector<TFigureWord> Shared;
    std::vector<std::vector<TFigureWord>> Curves;
    bool Empty() const { return Shared.empty() && Curves.empty(); }
};

// Whether an option is a curve's own in a figure (--t1, --t2, --segments, --label, --colour,
// --dash), which given before the first --formula holds for every curve.
bool CurveOption(const std::string& option);

// Puts one word where it belongs: a --formula begins a curve, a curve's option goes to the
// last curve begun, anything else to the figure.
void AddFigureWord(TFigureWords& words, const std::string& option, const std::string& value);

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
    // The area and length of each curve, on the standard output and in the table.
    bool Measure = false;
    std::optional<int> Frames;
    std::optional<double> Seconds;
    // Many runs in one process: the file of their command lines, and the worker processes.
    std::string Batch;
    std::optional<int> Jobs;
    bool Help = false;
    bool Version = false;
    // A figure to hand out in place of a copy of the plane (--figure), and the words that
    // shape it; the inputs' options are among them too whether or not --figure is given.
    bool Figure = false;
    TFigureWords FigureWords;
    // The first option given that only a figure takes, for the message when it is not one.
    std::string FigureOnly;
    // The table to hand out (--columns, --decimals, --every; --angles for the plane's table,
    // where a figure takes it from its own --angles), as given or else as the file read by
    // --from or --check stores it; the first of them given, for the message when no table
    // goes with it.
    std::optional<std::string> Columns;
    std::optional<int> Decimals;
    std::optional<int> Every;
    std::optional<std::string> Angles;
    std::string TableOnly;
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

// Throws TUsageError for an option that only a copy of the plane takes.
void RefusePlaneOptions(const TOptions& options);

// Reads the words after the program's name. Throws TUsageError.
TOptions ParseOptions(const std::vector<std::string>& arguments);

// What --help prints.
std::string HelpText();
