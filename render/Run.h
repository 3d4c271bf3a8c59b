// One run of polarcurve-render: what it says, the files it writes and where they go, and what
// it is doing, for the line that says what could not be done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A command line the program cannot follow; the message says what is wrong with it.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Exit codes of the program.
enum TRenderExit : int {
    ExitWritten = 0,
    ExitDrawMessage = 1,
    ExitUsage = 2,
    ExitCannotWrite = 3,
};

// What one run says and writes.
struct TRunResult {
    int Exit = ExitWritten;
    // For the standard output (a --check's verdict, --version) and the standard error.
    std::string Output;
    std::string Errors;
    // The files written, in order.
    std::vector<std::string> Written;

    // A write left for later (see WriteLater), with how much of the above had been said and
    // written when it was asked for.
    struct TDeferredWrite {
        std::string Path;
        std::vector<uint8_t> Bytes;
        size_t OutputSize, ErrorsSize, WrittenCount;
    };
    std::vector<TDeferredWrite> Deferred;
};

// Where a run's files go: into place at once, or kept in the result for FinishWrites.
using TWriteSink = void (*)(TRunResult& run, const std::string& path, std::vector<uint8_t>&& bytes);
void WriteNow(TRunResult& run, const std::string& path, std::vector<uint8_t>&& bytes);
void WriteLater(TRunResult& run, const std::string& path, std::vector<uint8_t>&& bytes);

// Writes what WriteLater kept. The result is then the same as the run that writes at once:
// the first write that fails ends the run there, with what it would have said, and nothing
// the run did after it counts.
void FinishWrites(TRunResult& run);

// A run under way.
class TRun {
  public:
    TRun(TRunResult& result, TWriteSink sink) : Result(result), sink_(sink) {}
    // A line for the standard output, and one for the standard error.
    void Say(const std::string& line) { Result.Output += line + "\n"; }
    void Warn(const std::string& line) { Result.Errors += line + "\n"; }
    void Write(const std::string& path, std::vector<uint8_t>&& bytes) {
        sink_(Result, path, std::move(bytes));
    }

    TRunResult& Result;
    // What the run is doing, for the one line that says what could not be done when memory
    // runs out.
    std::string Stage = "starting";

  private:
    TWriteSink sink_;
};

// What `run` says of the failure that ends it while `doing`, and its exit status.
int ReportFailure(std::exception_ptr failure, TRunResult& run, const std::string& doing);
