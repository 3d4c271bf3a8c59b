// --check: a file polarcurve-render wrote against what its stored inputs draw now.
#pragma once

#include "render/Options.h"
#include "render/Run.h"

// Reads the file options.Check names, draws again from its inputs (the command line's
// winning) and says on the standard output whether the two agree; returns ExitWritten when
// they do, ExitDrawMessage when they do not. Throws as a run does for a file it refuses.
int Check(TOptions& options, TRun& run);
