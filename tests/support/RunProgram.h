// Runs a program of ours as a separate process and keeps what it said: for tests of whole
// programs (exit codes, standard error, files written).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct TProgramRun {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
    // The largest resident set the program reached, how long it ran, and the processor time
    // it took (user and system), which a busy machine does not stretch as it does the first.
    long PeakKilobytes = 0;
    double Seconds = 0.0;
    double CpuSeconds = 0.0;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs `program` with `arguments`, without DISPLAY and WAYLAND_DISPLAY, in `folder`; the
// standard output and error go through files there, so that neither can block the other.
inline TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        environment.push_back(text);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string outputPath = folder + "/.stdout", errorPath = folder + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    TProgramRun run;
    pid_t pid = 0;
    auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        while (wait4(pid, &status, 0, &usage) < 0) {
        }
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.PeakKilobytes = usage.ru_maxrss;
        auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
        run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    run.Output = ReadWholeFile(outputPath);
    run.Errors = ReadWholeFile(errorPath);
    unlink(outputPath.c_str());
    unlink(errorPath.c_str());
    return run;
}

// A fresh folder for one test, removed with everything in it when the value goes.
class TScratchFolder {
  public:
    TScratchFolder() {
        char pattern[] = "/tmp/polarcurve-test-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~TScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};
