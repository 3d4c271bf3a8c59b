// polarcurve-render: the Draw command run without a display, on a plane of its own, its plane
// and samples written to files that carry their inputs.
#pragma once

#include "render/Options.h"
#include "render/Run.h"

#include <optional>
#include <string>
#include <vector>

// Reads a command line into options, or ends the run there: a usage error, --help or
// --version (their text in `result`). A batch line (inBatch) may not hold --batch, -j, --help,
// --version, nor write to the standard output, which carries the manifest.
std::optional<TOptions> ReadCommandLine(const std::vector<std::string>& arguments, bool inBatch,
                                        TRunResult& result);

// One picture's run: draws, then writes its files through `sink` (a PNG or table asked for as
// "-" goes to the standard output at once), or checks a file.
void RenderRun(TOptions& options, TRunResult& result, TWriteSink sink);

// A batch line's run with its files encoded but not yet written: FinishWrites then writes
// them, so that a batch can draw the next line meanwhile.
TRunResult RenderBatchLine(const std::vector<std::string>& arguments);
