#include "render/Batch.h"

#include "platform/core/RunTime.h"
#include "render/Files.h"
#include "render/RenderTool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// A batch file larger than this is no list of command lines.
constexpr size_t LargestBatch = size_t{64} << 20;

struct TBatchLine {
    int Number = 0;
    std::string Text;
};

struct TLineResult {
    int Exit = 0;
    std::string FirstWritten;
    std::string Message;
    // All the line's run wrote on its standard error, each line headed by FILE:LINE.
    std::string Said;
};

std::vector<uint8_t> ReadStandardInput() {
    std::vector<uint8_t> bytes;
    char buffer[65536];
    for (;;) {
        ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0)
            throw TFileError(std::string("cannot read the standard input: ") +
                             std::strerror(errno));
        if (count == 0) return bytes;
        if (bytes.size() + static_cast<size_t>(count) > LargestBatch)
            throw TFileError("cannot read the standard input: more than " +
                             std::to_string(LargestBatch) + " bytes");
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

std::vector<TBatchLine> LinesOf(const std::vector<uint8_t>& bytes) {
    std::vector<TBatchLine> lines;
    size_t at = 0;
    for (int number = 1; at < bytes.size(); ++number) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text[first] != '#')
            lines.push_back({number, std::move(text)});
        at = end + 1;
    }
    return lines;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    std::replace(line.begin(), line.end(), '\t', ' ');
    return line;
}

// A line's run with its files encoded; none when its words do not split, which `refused`
// then says.
std::optional<TRunResult> StartLine(const TBatchLine& line, TLineResult& refused) {
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(line.Text, words, error)) {
        refused.Exit = ExitUsage;
        refused.Message = "polarcurve-render: " + error;
        return std::nullopt;
    }
    return RenderRunDeferringWrites(words);
}

// What a line did, once its files are written.
TLineResult Conclude(const TBatchLine& line, const TRunResult& run, const std::string& file) {
    TLineResult result;
    result.Exit = run.Exit;
    if (!run.Written.empty()) result.FirstWritten = run.Written.front();
    result.Message = FirstLine(run.Errors.empty() ? run.Output : run.Errors);
    // The whole of what the line said, for whoever reads the standard error.
    const std::string& said = run.Errors;
    for (size_t at = 0; at < said.size();) {
        size_t end = std::min(said.find('\n', at), said.size());
        result.Said +=
            file + ":" + std::to_string(line.Number) + ": " + said.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return result;
}

TLineResult RunLine(const TBatchLine& line, const std::string& file) {
    TLineResult refused;
    std::optional<TRunResult> run = StartLine(line, refused);
    if (!run) return refused;
    FinishWrites(*run);
    return Conclude(line, *run, file);
}

// Writes one line's files on a thread of its own while the next line draws: what the file
// system does for a replaced file (the new one's data sent to the disk before the rename,
// the old one's blocks freed) takes longer than drawing and encoding the picture.
class TWriter {
  public:
    TWriter() : thread_([this] { Loop(); }) {}
    ~TWriter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Hand(TRunResult run) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        run_ = std::move(run);
        busy_ = true;
        changed_.notify_all();
    }
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
    }
    TRunResult Take() {
        WaitIdle();
        return std::move(run_);
    }

  private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return busy_ || stopping_; });
            if (!busy_) return;
            lock.unlock();
            try {
                FinishWrites(run_); // the other thread leaves run_ alone while busy_
            } catch (...) {
                run_.Errors += "polarcurve-render: out of memory while writing\n";
                run_.Exit = ExitCannotWrite;
            }
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    TRunResult run_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_; // last: it starts on the members above
};

std::string ManifestLine(int number, const TLineResult& result) {
    std::string written = result.FirstWritten.empty() ? "-" : result.FirstWritten;
    std::replace(written.begin(), written.end(), '\t', ' ');
    std::replace(written.begin(), written.end(), '\n', ' ');
    return std::to_string(number) + "\t" + written + "\t" + std::to_string(result.Exit) + "\t" +
           result.Message + "\n";
}

// What the lines report, in their order: each one's messages on the standard error and its
// manifest line on the standard output; and, while the standard error is a terminal, a
// progress line below them, which makes way for what the lines say there (and for the
// manifest when it goes to a terminal too).
class TReports {
  public:
    explicit TReports(size_t total)
        : total_(total), shown_(isatty(STDERR_FILENO)),
          manifestShown_(shown_ && isatty(STDOUT_FILENO)) {}
    void Report(int number, const TLineResult& result) {
        bool drawn = shown_ && done_ > 0 && done_ < total_;
        if (drawn && (!result.Said.empty() || manifestShown_)) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
        std::fputs(result.Said.c_str(), stderr);
        std::fputs(ManifestLine(number, result).c_str(), stdout);
        if (manifestShown_) std::fflush(stdout);
        ++done_;
        if (shown_) Draw();
    }

  private:
    using Clock = std::chrono::steady_clock;
    void Draw() {
        double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        std::fprintf(stderr, "\r%zu of %zu pictures, %.0f a second\033[K", done_, total_,
                     seconds > 0 ? static_cast<double>(done_) / seconds : 0.0);
        if (done_ == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    size_t total_;
    bool shown_;
    bool manifestShown_;
    size_t done_ = 0;
    Clock::time_point start_ = Clock::now();
};

// --- Worker processes ------------------------------------------------------------------
//
// The Draw command's state is one per process: each worker takes every jobs-th line and
// sends its results back as records of length-prefixed fields.

void PutField(std::string& record, const std::string& field) {
    uint32_t size = static_cast<uint32_t>(field.size());
    record.append(reinterpret_cast<const char*>(&size), sizeof size);
    record += field;
}

bool TakeField(std::string& buffer, size_t& at, std::string& field) {
    uint32_t size;
    if (buffer.size() - at < sizeof size) return false;
    std::memcpy(&size, buffer.data() + at, sizeof size);
    if (buffer.size() - at - sizeof size < size) return false;
    field = buffer.substr(at + sizeof size, size);
    at += sizeof size + size;
    return true;
}

void WriteAllTo(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) _exit(ExitCannotWrite);
        written += static_cast<size_t>(count);
    }
}

[[noreturn]] void Work(const std::vector<TBatchLine>& lines, size_t first, size_t step, int fd,
                       const std::string& file) {
    for (size_t k = first; k < lines.size(); k += step) {
        TLineResult result = RunLine(lines[k], file);
        std::string record;
        PutField(record, std::to_string(k));
        PutField(record, std::to_string(result.Exit));
        PutField(record, result.FirstWritten);
        PutField(record, result.Message);
        PutField(record, result.Said);
        WriteAllTo(fd, record);
    }
    std::fflush(stderr);
    _exit(0);
}

std::vector<std::optional<TLineResult>> RunInWorkers(const std::vector<TBatchLine>& lines, int jobs,
                                                     const std::string& file, TReports& reports,
                                                     int& highest) {
    std::vector<std::optional<TLineResult>> results(lines.size());
    struct TWorker {
        pid_t Pid;
        int Fd;
        std::string Buffer;
    };
    std::vector<TWorker> workers;
    std::fflush(stdout);
    std::fflush(stderr);
    for (int w = 0; w < jobs; ++w) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("cannot start a worker process");
        pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("cannot start a worker process");
        if (pid == 0) {
            close(ends[0]);
            for (const TWorker& other : workers)
                close(other.Fd);
            Work(lines, static_cast<size_t>(w), static_cast<size_t>(jobs), ends[1], file);
        }
        close(ends[1]);
        workers.push_back({pid, ends[0], {}});
    }
    size_t printed = 0;
    size_t open = workers.size();
    while (open > 0) {
        std::vector<pollfd> polled;
        for (const TWorker& worker : workers)
            polled.push_back({worker.Fd, POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot hear from the worker processes");
        }
        for (size_t w = 0; w < workers.size(); ++w) {
            if (workers[w].Fd < 0 || !(polled[w].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            ssize_t count = read(workers[w].Fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                close(workers[w].Fd);
                workers[w].Fd = -1;
                polled[w].fd = -1;
                --open;
                continue;
            }
            std::string& pending = workers[w].Buffer;
            pending.append(buffer, static_cast<size_t>(count));
            for (;;) {
                size_t at = 0;
                std::string index, exit, written, message, said;
                if (!TakeField(pending, at, index) || !TakeField(pending, at, exit) ||
                    !TakeField(pending, at, written) || !TakeField(pending, at, message) ||
                    !TakeField(pending, at, said))
                    break;
                pending.erase(0, at);
                results[std::stoul(index)] = TLineResult{std::stoi(exit), written, message, said};
            }
        }
        // The manifest keeps the lines' order, whichever worker finishes first; so do the
        // messages and the count of the progress line.
        while (printed < lines.size() && results[printed]) {
            highest = std::max(highest, results[printed]->Exit);
            reports.Report(lines[printed].Number, *results[printed]);
            ++printed;
        }
        std::fflush(stdout);
    }
    for (const TWorker& worker : workers) {
        int status = 0;
        waitpid(worker.Pid, &status, 0);
    }
    // A worker that died took its remaining lines with it: each is reported, not skipped.
    for (; printed < lines.size(); ++printed) {
        TLineResult lost{ExitCannotWrite, "", "polarcurve-render: the worker process died", ""};
        if (results[printed]) lost = *results[printed];
        highest = std::max(highest, lost.Exit);
        reports.Report(lines[printed].Number, lost);
    }
    return results;
}

} // namespace

bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false;
    for (size_t k = 0; k < line.size(); ++k) {
        char c = line[k];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '\'') {
            size_t end = line.find('\'', k + 1);
            if (end == std::string::npos) {
                error = "a ' quote that is not closed";
                return false;
            }
            word += line.substr(k + 1, end - k - 1);
            inWord = true;
            k = end;
        } else if (c == '"') {
            inWord = true;
            for (++k;; ++k) {
                if (k >= line.size()) {
                    error = "a \" quote that is not closed";
                    return false;
                }
                if (line[k] == '"') break;
                if (line[k] == '\\' && k + 1 < line.size() &&
                    std::strchr("$`\"\\", line[k + 1]) != nullptr)
                    ++k;
                word += line[k];
            }
        } else if (c == '\\') {
            if (k + 1 >= line.size()) {
                error = "a backslash at the end of the line";
                return false;
            }
            word += line[++k];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return true;
}

int RunBatch(const std::string& file, int jobs) {
    std::vector<TBatchLine> lines =
        LinesOf(file == "-" ? ReadStandardInput() : ReadRegularFile(file, LargestBatch));
    std::string shown = file == "-" ? "stdin" : file;
    if (jobs == 0) jobs = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    jobs = std::max(1, std::min<int>(jobs, static_cast<int>(lines.size())));
    TReports reports(lines.size());
    int highest = ExitWritten;
    RememberSinCos(true); // workers are forked after this, and remember too
    if (jobs > 1) {
        RunInWorkers(lines, jobs, shown, reports, highest);
        return highest;
    }
    auto report = [&](size_t k, const TLineResult& result) {
        highest = std::max(highest, result.Exit);
        reports.Report(lines[k].Number, result);
    };
    // Line k draws while the files of line k - 1 are written; a line that reads a file waits
    // for them first.
    TWriter writer;
    SetBeforeReading([&writer] { writer.WaitIdle(); });
    constexpr size_t None = SIZE_MAX;
    size_t writing = None;
    for (size_t k = 0; k < lines.size(); ++k) {
        TLineResult refused;
        std::optional<TRunResult> run = StartLine(lines[k], refused);
        if (writing != None) report(writing, Conclude(lines[writing], writer.Take(), shown));
        writing = None;
        if (run) {
            writer.Hand(std::move(*run));
            writing = k;
        } else {
            report(k, refused);
        }
    }
    if (writing != None) report(writing, Conclude(lines[writing], writer.Take(), shown));
    SetBeforeReading(nullptr);
    return highest;
}
