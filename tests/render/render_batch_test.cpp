// --batch: many runs in one process, each writing exactly what a run of its own writes, with
// a manifest of what each did.
#include "tests/render/RenderToolRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct BatchLine {
    // As the line is written in the batch file, and the same words for a run of its own.
    std::string Text;
    std::vector<std::string> Words;
    int ExitCode;
    std::string FirstWritten;
};

// Lines that read a file read one written before the batch: with worker processes, lines run
// at the same time, so no line may wait for another's file.
void Seed(const TScratchFolder& folder) {
    ASSERT_EQ(
        RunProgram(Tool, {"-r", "1+t/4", "--t2", "9", "-o", "seed.png"}, folder.Path()).ExitCode,
        0);
}

// Good and bad lines in an order that lets anything one leaves behind show in the next: a
// drawn plane before a command that ends before clearing it, a fault before a formula, a
// failed write between two good ones.
const std::vector<BatchLine> Lines = {
    {"-o a.png", {"-o", "a.png"}, 0, "a.png"},
    {"--y2 1e400 --keep -o kept.png", {"--y2", "1e400", "--keep", "-o", "kept.png"}, 1, "kept.png"},
    {"-r 'ln(t)' -o b.png", {"-r", "ln(t)", "-o", "b.png"}, 1, "-"},
    {"--colour red -o c.png", {"--colour", "red", "-o", "c.png"}, 2, "-"},
    {"-o missing/d.png", {"-o", "missing/d.png"}, 3, "-"},
    {"-r \"1/(t-1.5)\" --t2 3 -n 6 --table e.csv --keep -o e.png",
     {"-r", "1/(t-1.5)", "--t2", "3", "-n", "6", "--table", "e.csv", "--keep", "-o", "e.png"},
     1,
     "e.csv"},
    {"-r t --t2 18.85 -n 600 --x1 -20 --x2 20 --y1 -20 --y2 20 -o f.svg -o f.pdf --animate "
     "f.gif --frames 10",
     {"-r",   "t",     "--t2",      "18.85", "-n",       "600", "--x1", "-20",
      "--x2", "20",    "--y1",      "-20",   "--y2",     "20",  "-o",   "f.svg",
      "-o",   "f.pdf", "--animate", "f.gif", "--frames", "10"},
     0,
     "f.svg"},
    {"--from seed.png -n 50 --no-axes --scale 2 -o g.bmp",
     {"--from", "seed.png", "-n", "50", "--no-axes", "--scale", "2", "-o", "g.bmp"},
     0,
     "g.bmp"},
    {"-r '2*t' --t2 '2*pi' -o 'h i.png'",
     {"-r", "2*t", "--t2", "2*pi", "-o", "h i.png"},
     0,
     "h i.png"},
    {"--check seed.png", {"--check", "seed.png"}, 0, "-"},
    {"-o j.png --batch other", {"-o", "j.png", "--batch", "other"}, 2, "-"},
    // A write that fails after the run has said something, and one that fails before
    // another file of the same line: nothing after the failure counts.
    {"--t2 '2*pi' -o missing/k.png", {"--t2", "2*pi", "-o", "missing/k.png"}, 3, "-"},
    {"-o missing/l.png -o l.svg --table l.csv",
     {"-o", "missing/l.png", "-o", "l.svg", "--table", "l.csv"},
     3,
     "l.csv"},
};

std::map<std::string, std::string> FilesIn(const TScratchFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    return files;
}

std::vector<std::vector<std::string>> Manifest(const std::string& output) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line)) {
        std::vector<std::string> fields;
        size_t at = 0;
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, tab - at));
        fields.push_back(line.substr(at));
        rows.push_back(fields);
    }
    return rows;
}

TProgramRun RunBatch(const TScratchFolder& folder, const std::string& jobs) {
    Seed(folder);
    std::ofstream batch(folder / "lines.txt");
    batch << "# a worksheet\n\n";
    for (const BatchLine& line : Lines)
        batch << line.Text << "\n   # indented comment\n";
    batch.close();
    return RunProgram(Tool, {"--batch", "lines.txt", "-j", jobs}, folder.Path());
}

TEST(Batch, EachLineWritesWhatARunOfItsOwnWrites) {
    TScratchFolder single, batched;
    Seed(single);
    std::vector<int> singleExits;
    std::string singleSaid; // what the batch's standard error holds of the single runs
    for (size_t k = 0; k < Lines.size(); ++k) {
        TProgramRun alone = RunProgram(Tool, Lines[k].Words, single.Path());
        singleExits.push_back(alone.ExitCode);
        std::istringstream said(alone.Errors);
        for (std::string line; std::getline(said, line);)
            singleSaid += "lines.txt:" + std::to_string(3 + 2 * k) + ": " + line + "\n";
    }

    TProgramRun run = RunBatch(batched, "1");
    EXPECT_EQ(run.ExitCode, 3) << run.Errors; // the highest of the lines'
    std::map<std::string, std::string> expected = FilesIn(single), got = FilesIn(batched);
    got.erase("lines.txt");
    ASSERT_EQ(expected.size(), got.size());
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(got.count(name)) << name;
        EXPECT_TRUE(got[name] == bytes) << name << " differs from a run of its own";
    }

    auto manifest = Manifest(run.Output);
    ASSERT_EQ(manifest.size(), Lines.size()) << run.Output;
    for (size_t k = 0; k < Lines.size(); ++k) {
        const auto& row = manifest[k];
        ASSERT_EQ(row.size(), 4u) << run.Output;
        // Two lines of comments before the first, one after each.
        EXPECT_EQ(row[0], std::to_string(3 + 2 * k));
        EXPECT_EQ(row[1], Lines[k].FirstWritten) << Lines[k].Text;
        EXPECT_EQ(row[2], std::to_string(Lines[k].ExitCode)) << Lines[k].Text;
        EXPECT_EQ(singleExits[k], Lines[k].ExitCode) << Lines[k].Text;
    }
    EXPECT_EQ(manifest[2][3],
              "Nepřípustný argument logaritmu (the logarithm of a number that is not positive)");
    EXPECT_EQ(manifest[3][3], "polarcurve-render: unknown option '--colour'");
    EXPECT_EQ(manifest[8][3], "polarcurve-render: --t2 '2*pi' is read as 2");
    EXPECT_EQ(manifest[9][3], "0 pixels differ");
    EXPECT_EQ(manifest[0][3], "");
    EXPECT_EQ(run.Errors, singleSaid);
}

TEST(Batch, WorkerProcessesGiveTheSameFilesAndManifest) {
    TScratchFolder one, two;
    TProgramRun first = RunBatch(one, "1");
    TProgramRun second = RunBatch(two, "2");
    EXPECT_EQ(first.ExitCode, second.ExitCode);
    EXPECT_EQ(first.Output, second.Output);
    EXPECT_TRUE(FilesIn(one) == FilesIn(two));
}

TEST(Batch, ABadBatchFileOrCommandLine) {
    TScratchFolder folder;
    TProgramRun missing = RunProgram(Tool, {"--batch", "none.txt"}, folder.Path());
    EXPECT_EQ(missing.ExitCode, 3);
    EXPECT_EQ(missing.Errors.rfind("polarcurve-render: cannot read none.txt: ", 0), 0u);
    TProgramRun extra = RunProgram(Tool, {"--batch", "none.txt", "-r", "t"}, folder.Path());
    EXPECT_EQ(extra.ExitCode, 2);
    std::ofstream(folder / "quotes.txt") << "-r 'sin(t) -o x.png\n-o y.png -o -\n";
    TProgramRun quotes = RunProgram(Tool, {"--batch", "quotes.txt"}, folder.Path());
    EXPECT_EQ(quotes.ExitCode, 2);
    auto manifest = Manifest(quotes.Output);
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[0][2], "2");
    EXPECT_EQ(manifest[1][2], "2");
    EXPECT_FALSE(std::filesystem::exists(folder / "y.png"));
}

// A line that reads a file finds what the lines before it wrote, although a batch writes a
// line's files while it draws the next.
TEST(Batch, ALineReadsWhatTheLinesBeforeWrote) {
    TScratchFolder folder, alone;
    std::ofstream(folder / "lines.txt") << "-r t -o x.png\n"
                                           "--from x.png -o y.png\n"
                                           "-r t/2 -o x.png\n"
                                           "--from x.png -o z.png\n"
                                           "--check x.png\n";
    TProgramRun run = RunProgram(Tool, {"--batch", "lines.txt"}, folder.Path());
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    ASSERT_EQ(RunProgram(Tool, {"-r", "t", "-o", "t.png"}, alone.Path()).ExitCode, 0);
    ASSERT_EQ(RunProgram(Tool, {"-r", "t/2", "-o", "half.png"}, alone.Path()).ExitCode, 0);
    EXPECT_TRUE(ReadWholeFile(folder / "y.png") == ReadWholeFile(alone / "t.png"));
    EXPECT_TRUE(ReadWholeFile(folder / "z.png") == ReadWholeFile(alone / "half.png"));
    EXPECT_EQ(Manifest(run.Output).back().back(), "0 pixels differ");
}

// What a terminal shows of `stream`: a carriage return goes back to the line's start, ESC [ K
// erases to its end, a newline ends it.
std::vector<std::string> ScreenLines(const std::string& stream) {
    std::vector<std::string> lines;
    std::string line;
    size_t cursor = 0;
    for (size_t k = 0; k < stream.size(); ++k) {
        if (stream[k] == '\r') {
            cursor = 0;
        } else if (stream[k] == '\n') {
            lines.push_back(line);
            line.clear();
            cursor = 0;
        } else if (stream.compare(k, 3, "\033[K") == 0) {
            line.resize(cursor);
            k += 2;
        } else {
            if (cursor < line.size())
                line[cursor] = stream[k];
            else
                line += stream[k];
            ++cursor;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Runs a batch with its standard error on a terminal, and its output there too or thrown
// away; gives what the terminal received.
std::string OnATerminal(const TScratchFolder& folder, const std::vector<std::string>& arguments,
                        bool outputToo, int& status) {
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return "forkpty failed";
    if (pid == 0) {
        int sink = open("/dev/null", O_WRONLY);
        if (chdir(folder.Path().c_str()) != 0 || sink < 0 ||
            (!outputToo && dup2(sink, STDOUT_FILENO) < 0))
            _exit(127);
        execv(Tool.c_str(), argv.data());
        _exit(127);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<size_t>(count));
        else if (count < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program has closed its side
    }
    close(terminal);
    waitpid(pid, &status, 0);
    return received;
}

// The progress line counts the pictures on a terminal; what the lines say goes above it on
// lines of their own, in the order of the lines, whichever worker ran them. Elsewhere the
// standard error holds just what the lines say.
TEST(Batch, ProgressOnATerminalMakesWayForWhatTheLinesSay) {
    const std::string said = "lines.txt:2: Chybny vyraz (the formula is not well formed)\n"
                             "lines.txt:3: polarcurve-render: unknown option '--bogus'\n"
                             "lines.txt:3: Try 'polarcurve-render --help' for the options.\n";
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TScratchFolder folder;
        std::ofstream(folder / "lines.txt") << "-o a.png\n-r 'sin(' -o b.png\n--bogus\n-o c.png\n";
        int status = -1;
        std::vector<std::string> screen =
            ScreenLines(OnATerminal(folder, {"--batch", "lines.txt", "-j", jobs}, false, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
        ASSERT_EQ(screen.size(), 4u);
        EXPECT_EQ(screen[0] + "\n" + screen[1] + "\n" + screen[2] + "\n", said);
        EXPECT_TRUE(std::regex_match(screen[3], std::regex("4 of 4 pictures, [0-9]+ a second")))
            << screen[3];

        TProgramRun plain = RunProgram(Tool, {"--batch", "lines.txt", "-j", jobs}, folder.Path());
        EXPECT_EQ(plain.Errors, said);

        // The manifest on the same terminal: each line's report in turn, the count below.
        screen =
            ScreenLines(OnATerminal(folder, {"--batch", "lines.txt", "-j", jobs}, true, status));
        const std::vector<std::string> reports = {
            "1\ta.png\t0\t",
            "lines.txt:2: Chybny vyraz (the formula is not well formed)",
            "2\t-\t1\tChybny vyraz (the formula is not well formed)",
            "lines.txt:3: polarcurve-render: unknown option '--bogus'",
            "lines.txt:3: Try 'polarcurve-render --help' for the options.",
            "3\t-\t2\tpolarcurve-render: unknown option '--bogus'",
            "4\tc.png\t0\t"};
        ASSERT_EQ(screen.size(), reports.size() + 1);
        EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.end() - 1), reports);
        EXPECT_TRUE(std::regex_match(screen.back(), std::regex("4 of 4 pictures, [0-9]+ a second")))
            << screen.back();
    }
}

} // namespace
