// Runs polarcurve-render, the program the tests were built with, in a scratch folder.
#pragma once

#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline const std::string Tool = RENDER_TOOL_PATH;

inline TProgramRun Render(const TScratchFolder& folder, std::vector<std::string> arguments) {
    return RunProgram(Tool, arguments, folder.Path());
}

// What the tool's process is given beyond its arguments, set in the child before the exec.
struct TToolStart {
    // Each resource limited to its value, soft and hard.
    std::vector<std::pair<int, rlim_t>> Limits;
    std::optional<mode_t> Umask;
    // Run as this user and group (needs root).
    std::optional<uid_t> User;
    // Where the standard output goes; empty: kept in the run's Output.
    std::string OutputTo;
    // Variables set beside those of the test, NAME=value.
    std::vector<std::string> Environment;
};

// The exit status of a run whose tool could not be started as asked.
inline constexpr int CouldNotStart = 97;

// Runs the tool in `folder` as `start` says; its standard error, and its output unless
// `start` sends it elsewhere, go through files there.
inline TProgramRun RenderStarted(const TScratchFolder& folder,
                                 const std::vector<std::string>& arguments,
                                 const TToolStart& start) {
    std::string outputPath = folder / ".stdout", errorPath = folder / ".stderr";
    std::string output = start.OutputTo.empty() ? outputPath : start.OutputTo;
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    auto began = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(CouldNotStart);
        close(out);
        close(err);
        if (chdir(folder.Path().c_str()) != 0) _exit(CouldNotStart);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (const std::string& variable : start.Environment)
            putenv(const_cast<char*>(variable.c_str()));
        if (start.Umask) umask(*start.Umask);
        if (start.User &&
            (setgroups(0, nullptr) != 0 || setgid(*start.User) != 0 || setuid(*start.User) != 0))
            _exit(CouldNotStart);
        for (const auto& [resource, limit] : start.Limits) {
            rlimit both{limit, limit};
            if (setrlimit(resource, &both) != 0) _exit(CouldNotStart);
        }
        execv(Tool.c_str(), argv.data());
        _exit(CouldNotStart);
    }
    TProgramRun run;
    int status = 0;
    rusage usage{};
    while (pid > 0 && wait4(pid, &status, 0, &usage) < 0) {
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.PeakKilobytes = usage.ru_maxrss;
    if (start.OutputTo.empty()) run.Output = ReadWholeFile(outputPath);
    run.Errors = ReadWholeFile(errorPath);
    unlink(outputPath.c_str());
    unlink(errorPath.c_str());
    return run;
}
