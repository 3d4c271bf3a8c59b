/*
 * Takes one command line to a finished run: the line becomes options, the inputs come from those
 * options or from a stored file, and each requested file is encoded from one drawn outcome.
 * ReadCommandLine goes first and gives no options when the run is already over; RenderRun works on
 * what it gives, and RenderBatchLine chains the two. Text, exit status and files gather in one
 * TRunResult, while the sink settles when bytes reach the disk. Failures travel up as exceptions
 * to the two outer functions, where ReportFailure turns them into a message and a status.
 */
#include "render/RenderTool.h"

#include "render/Check.h"
#include "render/Draw.h"
#include "render/FigureRun.h"
#include "render/Formats.h"
#include "render/MeasureLines.h"
#include "render/Messages.h"
#include "render/StoredFile.h"

#include "platform/core/RunTime.h"

#include <exception>
#include <stdexcept>

namespace {

void Write(TFormat format, const std::string& path, const TRenderOutcome& outcome,
           const TOptions& options, TRun& run) {
    const char* name = EntryOf(format).Name;
    // Set before the work starts, because RenderRun's handler reads the stage after the exception:
    // running out of memory here ends as "out of memory while encoding the PNG for a.png".
    run.Stage = std::string("encoding the ") + name + " for " + path;
    std::vector<uint8_t> bytes = Encode(format, outcome, options);
    // Every file of ours holds at least its inputs: nothing at all is an encoder that failed
    // without saying so.
    if (bytes.empty()) throw std::runtime_error(std::string("an empty ") + name);
    run.Stage = "writing " + path;
    run.Write(path, std::move(bytes));
}

int Render(TOptions& options, TRun& run) {
    if (options.Figure) {
        std::optional<TStoredFile> from;
        if (!options.From.empty()) {
            run.Stage = "reading " + options.From;
            from = ReadStoredFile(options.From);
        }
        return RenderFigure(options, run, from ? &*from : nullptr);
    }
    // A name only a figure is written as (.tex) waits for the file given to --from, which
    // may hold a figure; every other name is refused before any file is read.
    auto figureOnly = [](const std::string& path) {
        // One extension may belong to several entries, so both kinds are gathered before deciding.
        // An unknown extension leaves both false and goes on to OutputFormat like a plane's name.
        bool figure = false, plane = false;
        for (const TFormatEntry& entry : Formats())
            if (entry.Extension && LowerExtension(path) == entry.Extension)
                (entry.Figure ? figure : plane) = true;
        return figure && !plane;
    };
    // With --from this list can be shorter than Outputs: a.tex and b.png give one entry. It must
    // not be indexed beside Outputs until it is rebuilt below.
    std::vector<TFormat> formats;
    for (const std::string& output : options.Outputs)
        if (options.From.empty() || !figureOnly(output)) formats.push_back(OutputFormat(output));
    const char* gif = EntryOf(TFormat::Gif).Extension;
    if (!options.Animate.empty() && LowerExtension(options.Animate) != gif)
        throw TUsageError(std::string("--animate writes a GIF: give a ") + gif + " name, not '" +
                          Visible(options.Animate) + "'");
    if (!options.From.empty()) {
        run.Stage = "reading " + options.From;
        TStoredFile stored = ReadStoredFile(options.From);
        if (EntryOf(stored.Format).Figure) {
            RefusePlaneOptions(options);
            return RenderFigure(options, run, &stored);
        }
        if (!options.FigureOnly.empty())
            throw TUsageError(options.FigureOnly + " goes with --figure, and " +
                              Visible(options.From) + " holds a copy of the plane");
        if (options.Angles && options.Table.empty())
            throw TUsageError("--angles goes with --table or --figure, and " +
                              Visible(options.From) + " holds a copy of the plane");
        // Fills only what the command line left unset, so typed options win over stored ones. The
        // names passed over earlier then go through OutputFormat too, and formats[k] again belongs
        // to Outputs[k].
        TakeInputsFrom(stored, options);
        formats.clear();
        for (const std::string& output : options.Outputs)
            formats.push_back(OutputFormat(output));
    }
    NoteReadings(options, options.From, run);
    // Has to follow TakeInputsFrom, which sets Axes from the file when the command line did not;
    // copied earlier, the stored choice would be lost.
    if (options.Axes) options.Inputs.Axes = *options.Axes;
    if (!options.Table.empty()) CheckTableColumns(options, false);

    run.Stage = "drawing";
    TRenderOutcome outcome = RenderDraw(options.Inputs, !options.Animate.empty());
    if (options.Measure) {
        run.Stage = "measuring";
        // The t range as the Draw command reads it, also where it stopped before sampling.
        try {
            const double t1 = StoreDouble(EditTextToFloat(options.Inputs.T1));
            const double t2 = StoreDouble(EditTextToFloat(options.Inputs.T2));
            run.Say(MeasureLine(options.Inputs.Formula, t1, t2));
        } catch (const Exception& fault) {
            // The fault costs only the measure line and the run goes on to its files, so the
            // floating-point state is reset first.
            ResetFloatingPointState();
            run.Say("r = " + Visible(options.Inputs.Formula) + ": not measured (" + fault.what() +
                    " reading t1 and t2)");
        }
    }
    if (!outcome.Drawn)
        ReportOutcome(outcome, run);
    else if (!outcome.Cause.empty())
        run.Warn("polarcurve-render: " + outcome.Cause);
    // The table shows where sampling stopped, which is its point when Draw ends in a box.
    if (!options.Table.empty() && outcome.Sampled)
        Write(TableFormat(options.Table, false), options.Table, outcome, options, run);
    // By now a requested table may already be written. With Keep set the pictures follow as well,
    // yet the exit status is still 1.
    if (!outcome.Drawn && !options.Keep) return ExitDrawMessage;
    for (size_t k = 0; k < formats.size(); ++k)
        Write(formats[k], options.Outputs[k], outcome, options, run);
    if (!options.Animate.empty()) Write(TFormat::Gif, options.Animate, outcome, options, run);
    return outcome.Drawn ? ExitWritten : ExitDrawMessage;
}

} // namespace

std::optional<TOptions> ReadCommandLine(const std::vector<std::string>& arguments, bool inBatch,
                                        TRunResult& result) {
    try {
        TOptions options = ParseOptions(arguments);
        if (inBatch) {
            if (!options.Batch.empty() || options.Jobs)
                throw TUsageError("--batch and -j cannot appear in a batch line");
            if (options.Help || options.Version)
                throw TUsageError("--help and --version cannot appear in a batch line");
            for (const std::string& output : options.Outputs)
                if (output == "-")
                    throw TUsageError("in a batch the standard output carries the manifest: "
                                      "-o - cannot be used");
            if (options.Table == "-")
                throw TUsageError("in a batch the standard output carries the manifest: "
                                  "--table - cannot be used");
        }
        // Help is tested first, so a line with both options prints only the help. Exit keeps its
        // initial 0.
        if (options.Help) {
            result.Output += HelpText();
            return std::nullopt;
        }
        if (options.Version) {
            result.Output += VersionLine() + "\n";
            return std::nullopt;
        }
        return options;
    } catch (...) {
        result.Exit = ReportFailure(std::current_exception(), result, "reading the command line");
        return std::nullopt;
    }
}

// The run is built outside the try block so that its stage is still there for the handler;
// whatever was said before a failure stays in the result.
void RenderRun(TOptions& options, TRunResult& result, TWriteSink sink) {
    TRun run(result, sink);
    run.Stage = "reading the command line";
    try {
        result.Exit = options.Check.empty() ? Render(options, run) : Check(options, run);
    } catch (...) {
        result.Exit = ReportFailure(std::current_exception(), result, run.Stage);
    }
}

TRunResult RenderBatchLine(const std::vector<std::string>& arguments) {
    TRunResult result;
    // Without options the result already holds its text and exit status, and no write is waiting.
    if (std::optional<TOptions> options = ReadCommandLine(arguments, true, result))
        RenderRun(*options, result, WriteLater);
    return result;
}
