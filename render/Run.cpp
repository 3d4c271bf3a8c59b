#include "render/Run.h"

#include "render/Files.h"
#include "render/Messages.h"

#include <new>

void WriteNow(TRunResult& run, const std::string& path, std::vector<uint8_t>&& bytes) {
    WriteFileAtomically(path, bytes);
    run.Written.push_back(path);
}

void WriteLater(TRunResult& run, const std::string& path, std::vector<uint8_t>&& bytes) {
    run.Deferred.push_back(
        {path, std::move(bytes), run.Output.size(), run.Errors.size(), run.Written.size()});
    run.Written.push_back(path);
}

void FinishWrites(TRunResult& run) {
    std::vector<TRunResult::TDeferredWrite> writes = std::move(run.Deferred);
    run.Deferred.clear();
    for (TRunResult::TDeferredWrite& write : writes) {
        try {
            WriteFileAtomically(write.Path, write.Bytes);
        } catch (...) {
            // The run as if it had stopped at this write: what it said and wrote before.
            run.Output.resize(write.OutputSize);
            run.Errors.resize(write.ErrorsSize);
            run.Written.resize(write.WrittenCount);
            run.Exit = ReportFailure(std::current_exception(), run, "writing " + write.Path);
            return;
        }
    }
}

// Touches no state of the running program: a batch's writes finish beside the next line's run.
int ReportFailure(std::exception_ptr failure, TRunResult& run, const std::string& doing) {
    auto warn = [&run](const std::string& line) { run.Errors += line + "\n"; };
    // The stage may name a file as typed.
    const std::string stage = Visible(doing);
    try {
        std::rethrow_exception(failure);
    } catch (const TUsageError& error) {
        warn(std::string("polarcurve-render: ") + error.what());
        warn("Try 'polarcurve-render --help' for the options.");
        return ExitUsage;
    } catch (const TFileError& error) {
        warn(std::string("polarcurve-render: ") + error.what());
        return ExitCannotWrite;
    } catch (const std::bad_alloc&) {
        warn("polarcurve-render: out of memory while " + stage);
        return ExitCannotWrite;
    } catch (const std::exception& error) {
        warn(std::string("polarcurve-render: ") + error.what() + " while " + stage);
        return ExitCannotWrite;
    }
}
