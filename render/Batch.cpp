#include "render/Batch.h"

#include "platform/core/RunTime.h"
#include "render/Files.h"
#include "render/Messages.h"
#include "render/RenderTool.h"
#include "render/Run.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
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
    // An editor may save the file with a byte-order mark, which nobody sees in it.
    static constexpr uint8_t ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    size_t at = 0;
    if (bytes.size() >= 3 && std::equal(ByteOrderMark, ByteOrderMark + 3, bytes.begin())) at = 3;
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
    return Visible(text.substr(0, text.find('\n')));
}

// A line's run with its files encoded, or its refusal when its words do not split.
TRunResult StartLine(const TBatchLine& line) {
    std::vector<std::string> words;
    std::string error;
    // A NUL would end a file name at the system call, not where the line shows it ending:
    // "notes.txt\0.png" would replace notes.txt.
    size_t nul = line.Text.find('\0');
    if (nul != std::string::npos)
        error = "line " + std::to_string(line.Number) + " holds a NUL byte (at byte " +
                std::to_string(nul + 1) + ")";
    if (!error.empty() || !SplitWords(line.Text, words, error)) {
        TRunResult refused;
        refused.Exit = ExitUsage;
        refused.Errors = "polarcurve-render: " + error + "\n";
        return refused;
    }
    return RenderBatchLine(words);
}

// What a line did, once its files are written. `file` is the batch file's name as shown.
TLineResult Conclude(const TBatchLine& line, const TRunResult& run, const std::string& file) {
    TLineResult result;
    result.Exit = run.Exit;
    if (!run.Written.empty()) result.FirstWritten = run.Written.front();
    result.Message = FirstLine(run.Errors.empty() ? run.Output : run.Errors);
    // The whole of what the line said, for whoever reads the standard error.
    const std::string& said = run.Errors;
    for (size_t at = 0; at < said.size();) {
        size_t end = std::min(said.find('\n', at), said.size());
        result.Said += file + ":" + std::to_string(line.Number) + ": " +
                       Visible(std::string_view(said).substr(at, end - at)) + "\n";
        at = end + 1;
    }
    return result;
}

TLineResult RunLine(const TBatchLine& line, const std::string& file) {
    TRunResult run = StartLine(line);
    FinishWrites(run);
    return Conclude(line, run, file);
}

// Writes one line's files on a thread of its own while the next line draws: what the file
// system does for a replaced file (the new one's data sent to the disk before the rename,
// the old one's blocks freed) takes longer than drawing and encoding the picture.
class TWriter {
  public:
    TWriter() {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            // No thread to be had (a limit on processes counts threads): each line's files
            // are then written before the next line draws.
        }
    }
    ~TWriter() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Hand(TRunResult run) {
        if (!thread_.joinable()) {
            run_ = std::move(run);
            Write();
            return;
        }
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
            Write(); // the other thread leaves run_ alone while busy_
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }
    void Write() {
        try {
            FinishWrites(run_);
        } catch (...) {
            run_.Errors += "polarcurve-render: out of memory while writing\n";
            run_.Exit = ExitCannotWrite;
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    TRunResult run_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_; // started once the members above are
};

// No field can hold a tab or a line break: each is shown escaped.
std::string ManifestLine(int number, const TLineResult& result) {
    std::string written = result.FirstWritten.empty() ? "-" : Visible(result.FirstWritten);
    return std::to_string(number) + "\t" + written + "\t" + std::to_string(result.Exit) + "\t" +
           Visible(result.Message) + "\n";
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
            Print(stderr, "\r\033[K");
            Flush(stderr);
        }
        Print(stderr, result.Said);
        Print(stdout, ManifestLine(number, result));
        if (manifestShown_) Flush(stdout);
        ++done_;
        if (shown_) Draw();
    }

  private:
    using Clock = std::chrono::steady_clock;
    void Draw() {
        double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        char line[128];
        std::snprintf(line, sizeof line, "\r%zu of %zu pictures, %.0f a second\033[K%s", done_,
                      total_, seconds > 0 ? static_cast<double>(done_) / seconds : 0.0,
                      done_ == total_ ? "\n" : "");
        Print(stderr, line);
        Flush(stderr);
    }
    size_t total_;
    bool shown_;
    bool manifestShown_;
    size_t done_ = 0;
    Clock::time_point start_ = Clock::now();
};

// --- Worker processes ------------------------------------------------------------------
//
// The Draw command's state is one per process: each worker takes the next line not yet
// taken, from a counter all of them share, and sends its results back as records of
// length-prefixed fields. So the workers that did start run every line, however many did.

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

using TNextLine = std::atomic<size_t>;
static_assert(TNextLine::is_always_lock_free); // so that it works between processes

[[noreturn]] void Work(const std::vector<TBatchLine>& lines, TNextLine& next, int fd,
                       const std::string& file) {
    for (size_t k; (k = next.fetch_add(1)) < lines.size();) {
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

// The shared counter of the lines taken, in memory the workers share with this process.
class TSharedCounter {
  public:
    TSharedCounter() {
        void* memory = mmap(nullptr, sizeof(TNextLine), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) next_ = new (memory) TNextLine(0);
    }
    ~TSharedCounter() {
        if (next_) munmap(next_, sizeof(TNextLine));
    }
    TSharedCounter(const TSharedCounter&) = delete;
    TSharedCounter& operator=(const TSharedCounter&) = delete;
    TNextLine* Get() const { return next_; }

  private:
    TNextLine* next_ = nullptr;
};

std::string Failed(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

// Runs the lines in up to `jobs` worker processes; false, having run none, when not one of
// them could be started. A worker that cannot be started (a limit on processes or on open
// files) is said on the standard error, and the others run its lines.
bool RunInWorkers(const std::vector<TBatchLine>& lines, int jobs, const std::string& file,
                  TReports& reports, int& highest) {
    std::vector<std::optional<TLineResult>> results(lines.size());
    struct TWorker {
        pid_t Pid;
        int Fd;
        std::string Buffer;
    };
    std::vector<TWorker> workers;
    Flush(stdout);
    Flush(stderr);
    TSharedCounter next;
    std::string failure = next.Get() ? "" : Failed("mmap");
    for (int w = 0; w < jobs && failure.empty(); ++w) {
        int ends[2];
        if (pipe(ends) != 0) {
            failure = Failed("pipe");
            break;
        }
        pid_t pid = fork();
        if (pid < 0) {
            failure = Failed("fork");
            close(ends[0]);
            close(ends[1]);
            break;
        }
        if (pid == 0) {
            close(ends[0]);
            for (const TWorker& other : workers)
                close(other.Fd);
            Work(lines, *next.Get(), ends[1], file);
        }
        close(ends[1]);
        workers.push_back({pid, ends[0], {}});
    }
    if (!failure.empty())
        Print(stderr, "polarcurve-render: started " + std::to_string(workers.size()) + " of " +
                          std::to_string(jobs) + " workers: " + failure +
                          (workers.empty() ? "; the lines run in this process\n" : "\n"));
    if (workers.empty()) return false;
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
        Flush(stdout);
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
    return true;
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
    std::string shown = file == "-" ? "stdin" : Visible(file);
    if (jobs == 0) jobs = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    jobs = std::max(1, std::min<int>(jobs, static_cast<int>(lines.size())));
    TReports reports(lines.size());
    int highest = ExitWritten;
    RememberSinCos(true); // workers are forked after this, and remember too
    if (jobs > 1 && RunInWorkers(lines, jobs, shown, reports, highest)) return highest;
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
        TRunResult run = StartLine(lines[k]);
        if (writing != None) report(writing, Conclude(lines[writing], writer.Take(), shown));
        writer.Hand(std::move(run));
        writing = k;
    }
    if (writing != None) report(writing, Conclude(lines[writing], writer.Take(), shown));
    SetBeforeReading(nullptr);
    return highest;
}
