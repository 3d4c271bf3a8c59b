// Runs polarcurve-render, the program the tests were built with, in a scratch folder.
#pragma once

#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

inline const std::string Tool = RENDER_TOOL_PATH;

inline TProgramRun Render(const TScratchFolder& folder, std::vector<std::string> arguments) {
    return RunProgram(Tool, arguments, folder.Path());
}
