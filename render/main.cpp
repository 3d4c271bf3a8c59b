// polarcurve-render: draws a polar curve as polarcurve's Draw does, with no display, into
// files; one run, or a batch of runs.
#include "render/Batch.h"
#include "render/Files.h"
#include "render/Messages.h"
#include "render/RenderTool.h"

#include <exception>

namespace {

TRunResult RunCommandLine(const std::vector<std::string>& arguments) {
    TRunResult result;
    std::optional<TOptions> options = ReadCommandLine(arguments, false, result);
    if (!options) return result;
    if (options->Batch.empty()) {
        RenderRun(*options, result, WriteNow);
        return result;
    }
    try {
        result.Exit = RunBatch(options->Batch, *options->Jobs);
    } catch (...) {
        result.Exit = ReportFailure(std::current_exception(), result, "running the batch");
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    InstallWriteCleanup();
    TRunResult result = RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Each message quotes what it was given escaped already; this is for whatever else a
    // library or a file may have put into one.
    Print(stdout, VisibleLines(result.Output));
    Flush(stdout);
    Print(stderr, VisibleLines(result.Errors));
    // A manifest, a verdict or a version that did not reach its reader is a failed run.
    std::string reason;
    if (!CloseStandardOutput(reason)) {
        Print(stderr, "polarcurve-render: cannot write the standard output: " + reason + "\n");
        return ExitCannotWrite;
    }
    return result.Exit;
}
