// polarcurve-render against files and targets that are not what they seem: pictures that
// claim more than they hold, things that are not files, interrupted writes, links and long
// names. Every refusal must be quick, small and name the file.
#include "tests/render/RenderToolRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using test_support::PrintTo;
using test_support::RowName;

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FolderEntries(const TScratchFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- PNG files made by hand ------------------------------------------------------------

std::string BigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A chunk with the length it really has, or a claimed one.
std::string Chunk(const std::string& type, const std::string& data, int64_t claimed = -1) {
    std::string typeAndData = type + data;
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size()));
    return BigEndian(claimed < 0 ? static_cast<uint32_t>(data.size())
                                 : static_cast<uint32_t>(claimed)) +
           typeAndData + BigEndian(crc);
}

std::string Deflated(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    out.resize(size);
    return out;
}

std::string Header(uint32_t width, uint32_t height) {
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", BigEndian(width) + BigEndian(height) +
                                                   std::string("\x08\x03\x00\x00\x00", 5));
}

// A 1x1 indexed picture's palette and pixel data.
std::string OnePixel() {
    return Chunk("PLTE", std::string(3, '\xff')) + Chunk("IDAT", Deflated(std::string(2, '\0')));
}

std::string Text(const std::string& keyword, const std::string& value) {
    return Chunk("tEXt", keyword + '\0' + value);
}

// The eight inputs, so that a file passes every check but the one a row breaks.
std::string Inputs(const std::string& formula = "t") {
    return Text("polarcurve.formula", formula) + Text("polarcurve.x1", "-4") +
           Text("polarcurve.x2", "4") + Text("polarcurve.y1", "-4") + Text("polarcurve.y2", "4") +
           Text("polarcurve.t1", "0") + Text("polarcurve.t2", "6.28") +
           Text("polarcurve.segments", "50");
}

std::string End() {
    return Chunk("IEND", "");
}

struct HostileRow {
    const char* Name;
    // Made in the folder under the name "hostile".
    std::function<void(const std::string& path)> Make;
    // What the message must say after "cannot read hostile: ".
    std::string Reason;
    bool CheckToo = true;
};

void PrintTo(const HostileRow& row, std::ostream* out) {
    *out << row.Name;
}

const HostileRow HostileRows[] = {
    {"TextChunkClaimingTwoGigabytes",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) + Chunk("tEXt", "a\0b", 0x7FFFFFFF).substr(0, 11));
     },
     "the file is truncated"},
    {"CompressedTextInflatingFar",
     [](const std::string& path) {
         std::string zText = Chunk("zTXt", std::string("polarcurve.x1\0\0", 15) +
                                               Deflated(std::string(7'900'000, '4')));
         std::string file = Header(1, 1);
         for (int k = 0; k < 100; ++k)
             file += zText;
         WriteBytes(path, file + OnePixel() + End());
     },
     "a compressed text chunk inflates to more than"},
    {"TooManyTextChunks",
     [](const std::string& path) {
         std::string file = Header(1, 1);
         for (int k = 0; k < 65; ++k)
             file += Text("k" + std::to_string(k), "v");
         WriteBytes(path, file + OnePixel() + End());
     },
     "more than 64 text chunks"},
    {"TextChunkTooLong",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) + Text("polarcurve.formula", std::string(2 << 20, 't')) +
                              OnePixel() + End());
     },
     "a tEXt chunk of"},
    {"DamagedCrc",
     [](const std::string& path) {
         std::string file = Header(1, 1) + Inputs() + OnePixel() + End();
         file[40] ^= 1;
         WriteBytes(path, file);
     },
     "(its CRC does not match)"},
    {"InvalidUtf8InInternationalText",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) +
                              Chunk("iTXt", std::string("polarcurve.t2\0\0\0\0\0", 18) + "\xC3(") +
                              Inputs() + OnePixel() + End());
     },
     "polarcurve.t2 holds a text that is not UTF-8"},
    {"NulInsideAValue",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1) + Text("polarcurve.formula", std::string("t\0+1", 4)) +
                              Inputs() + OnePixel() + End());
     },
     "polarcurve.formula holds a text with a NUL byte"},
    {"LargerThanAnyFileOfOurs",
     [](const std::string& path) {
         WriteBytes(path, Header(1, 1));
         std::filesystem::resize_file(path, std::uintmax_t{33} << 20);
     },
     "more than any file this program writes"},
    {"AFolder", [](const std::string& path) { std::filesystem::create_directory(path); },
     "it is a folder"},
    {"AFifoWithNoWriter", [](const std::string& path) { mkfifo(path.c_str(), 0600); },
     "not a regular file"},
    {"ALinkToTheEndlessZeros",
     [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
     "not a regular file"},
    {"NotAFileOfOurs", [](const std::string& path) { WriteBytes(path, "GIF? no: plain text"); },
     "not a file polarcurve-render writes"},
    {"AHugeBmpHeader",
     [](const std::string& path) {
         std::string bmp(1078, '\0');
         bmp[0] = 'B';
         bmp[1] = 'M';
         bmp[14] = 40;
         bmp[19] = bmp[23] = 0x40; // 16384 x 16384
         bmp[26] = 1;
         bmp[28] = 8;
         WriteBytes(path, bmp);
     },
     "a BMP without stored inputs"},
};

class Hostile : public testing::TestWithParam<HostileRow> {};

// Far under what the reproductions took (seconds, and up to 2 GB), with room for the
// sanitizers' own memory.
constexpr long LargestKilobytes = 100 * 1024;
constexpr double LongestSeconds = 5.0;

TEST_P(Hostile, RefusedQuicklyWithTheFileAndTheReason) {
    const HostileRow& row = GetParam();
    TScratchFolder folder;
    row.Make(folder / "hostile");
    for (const char* option : {"--from", "--check"}) {
        std::vector<std::string> arguments = {option, "hostile"};
        if (std::string(option) == "--from") arguments.insert(arguments.end(), {"-o", "out.png"});
        TProgramRun run = Render(folder, arguments);
        EXPECT_EQ(run.ExitCode, 3) << option << ": " << run.Errors;
        std::string start = "polarcurve-render: cannot read hostile: ";
        EXPECT_EQ(run.Errors.rfind(start, 0), 0u) << option << ": " << run.Errors;
        EXPECT_NE(run.Errors.find(row.Reason), std::string::npos) << option << ": " << run.Errors;
        EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
        EXPECT_LT(run.PeakKilobytes, LargestKilobytes) << option;
        EXPECT_LT(run.Seconds, LongestSeconds) << option;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(RenderTool, Hostile, testing::ValuesIn(HostileRows), RowName());

TEST(RenderTool, FromReadsNoPixelsAndCheckDecodesOnlySizesItWrites) {
    TScratchFolder folder;
    // 16384 x 16384 pixels claimed, a few bytes of pixel data: --from takes the inputs
    // without touching them, --check refuses the size before decoding.
    WriteBytes(folder / "huge.png", Header(16384, 16384) + Inputs("2") + OnePixel() + End());
    TProgramRun from = Render(folder, {"--from", "huge.png", "-o", "out.png"});
    EXPECT_EQ(from.ExitCode, 0) << from.Errors;
    EXPECT_LT(from.PeakKilobytes, LargestKilobytes);
    TProgramRun check = Render(folder, {"--check", "huge.png"});
    EXPECT_EQ(check.ExitCode, 3);
    EXPECT_EQ(check.Errors, "polarcurve-render: cannot read huge.png: 16384x16384 pixels, not "
                            "the 500x500 its scale 1 gives\n");
    EXPECT_LT(check.PeakKilobytes, LargestKilobytes);
}

TEST(RenderTool, AValueFromAFileIsReadAsTheSameValueOnTheCommandLine) {
    TScratchFolder folder;
    WriteBytes(folder / "stored.png", Header(1, 1) + Text("polarcurve.formula", "t") +
                                          Text("polarcurve.x1", "-4") + Text("polarcurve.x2", "4") +
                                          Text("polarcurve.y1", "-4") + Text("polarcurve.y2", "4") +
                                          Text("polarcurve.t1", "0") +
                                          Text("polarcurve.t2", "2*pi") +
                                          Text("polarcurve.segments", "50") + OnePixel() + End());
    TProgramRun noted = Render(folder, {"--from", "stored.png", "-o", "out.png"});
    EXPECT_EQ(noted.ExitCode, 0);
    EXPECT_EQ(noted.Errors, "polarcurve-render: --t2 '2*pi' is read as 2 (stored in stored.png)\n");
    TProgramRun strict = Render(folder, {"--from", "stored.png", "--strict", "-o", "strict.png"});
    EXPECT_EQ(strict.ExitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "strict.png"));
    // Given on the command line, the same text is noted the same way, and overrides the file.
    TProgramRun given = Render(folder, {"--from", "stored.png", "--t2", "6,28", "-o", "out.png"});
    EXPECT_EQ(given.Errors, "polarcurve-render: --t2 '6,28' is read as 6\n");
}

// --- Writing ---------------------------------------------------------------------------

TEST(RenderTool, WritesThroughALinkAndKeepsAFilesMode) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-n", "10", "-o", "real.png"}).ExitCode, 0);
    chmod((folder / "real.png").c_str(), 0640);
    std::filesystem::create_symlink("real.png", folder / "link.png");
    ASSERT_EQ(Render(folder, {"-o", "link.png"}).ExitCode, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
    struct stat status;
    ASSERT_EQ(stat((folder / "real.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    TProgramRun check = Render(folder, {"--check", "link.png"});
    EXPECT_EQ(check.Output, "0 pixels differ\n");
    EXPECT_EQ(check.ExitCode, 0);

    // A link to a file not there yet names the file to make.
    std::filesystem::create_symlink("later.png", folder / "dangling.png");
    ASSERT_EQ(Render(folder, {"-o", "dangling.png"}).ExitCode, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "later.png"));
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{"dangling.png", "later.png", "link.png", "real.png"}));
}

TEST(RenderTool, AnyNameTheFileSystemTakesWorks) {
    TScratchFolder folder;
    std::string longest = std::string(251, 'n') + ".png";
    ASSERT_EQ(longest.size(), 255u);
    TProgramRun first = Render(folder, {"-o", longest});
    EXPECT_EQ(first.ExitCode, 0) << first.Errors;
    // Replacing it goes through a temporary name, which must be short too.
    TProgramRun again = Render(folder, {"-n", "20", "-o", longest});
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{longest});
}

TEST(RenderTool, ADeviceIsWrittenIntoNotReplaced) {
    TScratchFolder folder;
    std::filesystem::create_symlink("/dev/null", folder / "null.png");
    TProgramRun device = Render(folder, {"-o", "null.png"});
    EXPECT_EQ(device.ExitCode, 0) << device.Errors;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// Starts the tool in `folder` with its standard error going to `errors` there (to nothing
// when empty), under a limit of one resource when `resource` is not negative.
pid_t StartTool(const TScratchFolder& folder, const std::vector<std::string>& arguments,
                const std::string& errors, int resource = -1, rlim_t limit = 0) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (resource >= 0) {
        rlimit both{limit, limit};
        setrlimit(resource, &both);
    }
    if (chdir(folder.Path().c_str()) != 0) _exit(99);
    int sink = errors.empty() ? open("/dev/null", O_WRONLY)
                              : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(sink, 2);
    if (errors.empty()) dup2(sink, 1);
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(Tool.c_str(), argv.data());
    _exit(98);
}

// Starts the tool, stops it with `signal` after a moment, and returns whether it was still
// running then.
bool Interrupt(const TScratchFolder& folder, const std::vector<std::string>& arguments, int signal,
               int microseconds) {
    pid_t pid = StartTool(folder, arguments, "");
    usleep(static_cast<useconds_t>(microseconds));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

TEST(RenderTool, NoSignalLeavesAFileBehind) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-o", "old.png"}).ExitCode, 0);
    ASSERT_EQ(Render(folder, {"--scale", "8", "-o", "whole.bmp"}).ExitCode, 0);
    std::string old = ReadWholeFile(folder / "old.png");
    std::string whole = ReadWholeFile(folder / "whole.bmp");
    std::mt19937 random(12345);
    int interrupted = 0;
    const int signals[] = {SIGINT, SIGTERM, SIGKILL, SIGHUP};
    for (int run = 0; run < 40; ++run) {
        int signal = signals[run % 4];
        std::filesystem::remove(folder / "new.png");
        // A new file is linked in whole from an unnamed one: nothing to leave even on
        // SIGKILL. Replacing a file passes through a name for the moment of the rename,
        // which the signals that can be caught remove; SIGKILL cannot be caught, so it is
        // sent only while no file is replaced.
        std::vector<std::string> arguments = {"--scale", "8", "-o", "new.png", "-o", "new.bmp"};
        if (signal != SIGKILL) arguments.insert(arguments.end(), {"-o", "old.png"});
        interrupted += Interrupt(folder, arguments, signal, static_cast<int>(random() % 40000));
        // Whatever was interrupted, each target is whole: absent, the old file or a new one.
        for (const std::string& name : FolderEntries(folder))
            ASSERT_TRUE(name == "old.png" || name == "new.png" || name == "new.bmp" ||
                        name == "whole.bmp")
                << name << " after signal " << signal;
        std::string now = ReadWholeFile(folder / "old.png");
        ASSERT_TRUE(now == old || now.size() > old.size()) << "old.png is damaged";
        if (std::filesystem::exists(folder / "new.bmp")) {
            ASSERT_TRUE(ReadWholeFile(folder / "new.bmp") == whole) << "new.bmp is not whole";
        }
        std::filesystem::remove(folder / "new.bmp");
    }
    // The runs must have been stopped at work, not only after it.
    EXPECT_GT(interrupted, 0);
}

// The same in a batch, which writes a line's files on a thread of its own while the next
// line draws: the signal may reach either thread.
TEST(RenderTool, NoSignalLeavesAFileBehindInABatch) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--scale", "4", "-o", "whole.png"}).ExitCode, 0);
    const std::string whole = ReadWholeFile(folder / "whole.png");
    const std::vector<std::string> targets = {"p0.png", "p1.png", "p2.png"};
    {
        std::ofstream batch(folder / "lines.txt");
        for (int k = 0; k < 200; ++k)
            batch << "--scale 4 -o " << targets[k % 3] << "\n";
    }
    for (const std::string& target : targets) // so that every write replaces a file
        std::filesystem::copy_file(folder / "whole.png", folder / target);
    std::mt19937 random(54321);
    int interrupted = 0;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int run = 0; run < 12; ++run) {
        int signal = signals[run % 3];
        interrupted += Interrupt(folder, {"--batch", "lines.txt"}, signal,
                                 static_cast<int>(random() % 100000));
        for (const std::string& name : FolderEntries(folder))
            ASSERT_TRUE(name == "whole.png" || name == "lines.txt" || name == "p0.png" ||
                        name == "p1.png" || name == "p2.png")
                << name << " after signal " << signal;
        for (const std::string& target : targets)
            ASSERT_TRUE(ReadWholeFile(folder / target) == whole) << target << " is not whole";
    }
    EXPECT_GT(interrupted, 0);
}

// Runs the tool in `folder` under a limit of one resource; returns its exit status (-1 when
// a signal ended it) and what it said on the standard error.
std::pair<int, std::string> RunLimited(const TScratchFolder& folder, int resource, rlim_t limit,
                                       const std::vector<std::string>& arguments) {
    pid_t pid = StartTool(folder, arguments, ".errors", resource, limit);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string errors = ReadWholeFile(folder / ".errors");
    std::filesystem::remove(folder / ".errors");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

TEST(RenderTool, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
    TScratchFolder folder;
    auto [exit, errors] =
        RunLimited(folder, RLIMIT_FSIZE, 100'000, {"--scale", "8", "-o", "big.bmp"});
    EXPECT_EQ(exit, 3);
    EXPECT_EQ(errors, "polarcurve-render: cannot write big.bmp: File too large\n");
    EXPECT_TRUE(FolderEntries(folder).empty());
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POLARCURVE_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define POLARCURVE_UNDER_ASAN 1
#endif

TEST(RenderTool, RunningOutOfMemorySaysWhatCouldNotBeDone) {
#ifdef POLARCURVE_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--scale", "8", "-o", "big.png"}).ExitCode, 0);
    // Room to start (about 10 MB), not to hold a picture of 4000 x 4000 twice (32 MB).
    auto [exit, errors] = RunLimited(folder, RLIMIT_AS, 28 << 20, {"--check", "big.png"});
    EXPECT_EQ(exit, 3);
    EXPECT_EQ(errors, "polarcurve-render: out of memory while comparing with big.png\n");
#endif
}

// --- A standard output that cannot be written ------------------------------------------

// Whatever goes to the standard output, a manifest, a verdict, the version, the help, a
// picture or a table, is lost on a full device: the run says so and fails, not in silence.
TEST(RenderTool, AStandardOutputThatCannotBeWrittenFailsTheRun) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-n", "20", "-o", "rose.png"}).ExitCode, 0);
    std::ofstream(folder / "ok.txt") << "-n 20 -o a.png\n";
    const std::vector<std::vector<std::string>> runs = {{"--batch", "ok.txt"},
                                                        {"--batch", "ok.txt", "-j", "2"},
                                                        {"--check", "rose.png"},
                                                        {"--version"},
                                                        {"--help"},
                                                        {"-n", "20", "-o", "-"},
                                                        {"--table", "-"}};
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments[0] + (arguments.size() > 2 ? " " + arguments[2] : ""));
        TToolStart start;
        start.OutputTo = "/dev/full";
        TProgramRun run = RenderStarted(folder, arguments, start);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_EQ(run.Errors,
                  "polarcurve-render: cannot write the standard output: No space left on device\n");
    }
    // The batch still wrote its pictures: only the manifest was lost.
    EXPECT_TRUE(std::filesystem::exists(folder / "a.png"));
}

// A name as typed may hold a line break or a terminal's escape: the message stays one line
// and shows it escaped.
TEST(RenderTool, AMessageShowsWhatWasTypedEscaped) {
    TScratchFolder folder;
    struct {
        std::vector<std::string> Arguments;
        std::string Errors;
    } const rows[] = {
        {{"-o", "missing/a\nb.png"},
         "polarcurve-render: cannot write missing/a\\nb.png: No such file or directory\n"},
        {{"--from", "x\x1b]0;title\a.png", "-o", "y.png"},
         "polarcurve-render: cannot read x\\x1B]0;title\\x07.png: No such file or directory\n"},
        {{"--check", "\xEF\xBB\xBFrose.png"},
         "polarcurve-render: cannot read \\u{FEFF}rose.png: No such file or directory\n"},
    };
    for (const auto& row : rows) {
        TProgramRun run = Render(folder, row.Arguments);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_EQ(run.Errors, row.Errors);
    }
}

// --- A signal while a file is replaced -------------------------------------------------

#if defined(__x86_64__)
// Runs the tool under ptrace until a linkat succeeds, which with an existing target is the
// replacement's temporary name being made, sends the process `signal` at that moment and
// lets it go on to its end. Returns its wait status, and whether the moment came.
int SignalWhileReplacing(const TScratchFolder& folder, const std::vector<std::string>& arguments,
                         int signal, bool& sent) {
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int sink = open("/dev/null", O_WRONLY);
        rlimit none{0, 0}; // no core file in the folder
        if (chdir(folder.Path().c_str()) != 0 || sink < 0 || dup2(sink, 1) < 0 ||
            dup2(sink, 2) < 0 || setrlimit(RLIMIT_CORE, &none) != 0 ||
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(CouldNotStart);
        execv(Tool.c_str(), argv.data());
        _exit(CouldNotStart);
    }
    sent = false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return status; // at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    for (;;) {
        pid_t thread = waitpid(-1, &status, __WALL);
        if (thread < 0) return -1;
        if (!WIFSTOPPED(status)) {
            if (thread == pid) return status;
            continue;
        }
        int stop = WSTOPSIG(status);
        long deliver = 0;
        if (stop == (SIGTRAP | 0x80)) {
            user_regs_struct registers{};
            ptrace(PTRACE_GETREGS, thread, nullptr, &registers);
            // At a call's exit its result has replaced -ENOSYS.
            if (!sent && registers.orig_rax == SYS_linkat && registers.rax == 0) {
                kill(pid, signal);
                sent = true;
            }
        } else if ((status >> 16) == 0 && stop != SIGSTOP) {
            deliver = stop; // a signal for the tool; SIGSTOP starts a new thread
        }
        ptrace(sent ? PTRACE_CONT : PTRACE_SYSCALL, thread, nullptr,
               reinterpret_cast<void*>(deliver));
    }
}
#endif

// Any signal that ends the process and can be caught, arriving while an existing file has
// its second name for the rename, removes that name: alone, and in a batch, where the name
// is made on the writing thread and the signal may reach the other one.
TEST(RenderTool, NoSignalThatCanBeCaughtLeavesATemporaryName) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "reads the system call's registers as on x86-64";
#else
    std::vector<int> signals = {SIGXCPU, SIGRTMIN, SIGRTMAX, SIGUSR2, SIGPWR,
                                SIGSYS,  SIGABRT,  SIGTERM,  SIGHUP};
#ifndef POLARCURVE_UNDER_ASAN
    signals.push_back(SIGSEGV); // AddressSanitizer takes SIGSEGV for its own reports
#endif
    TScratchFolder drawn;
    ASSERT_EQ(Render(drawn, {"-n", "20", "-o", "new.png"}).ExitCode, 0);
    const std::string replacement = ReadWholeFile(drawn / "new.png");
    for (bool batch : {false, true}) {
        for (int signal : signals) {
            SCOPED_TRACE(std::string(batch ? "batch, " : "") + strsignal(signal));
            TScratchFolder folder;
            ASSERT_EQ(Render(folder, {"-o", "old.png"}).ExitCode, 0);
            const std::string old = ReadWholeFile(folder / "old.png");
            std::vector<std::string> arguments = {"-n", "20", "-o", "old.png"};
            if (batch) {
                std::ofstream(folder / "lines.txt") << "-n 20 -o old.png\n-n 30 -o other.png\n";
                arguments = {"--batch", "lines.txt"};
            }
            bool sent = false;
            int status = SignalWhileReplacing(folder, arguments, signal, sent);
            ASSERT_TRUE(sent);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            std::vector<std::string> expected = {"old.png"};
            if (batch) expected = {"lines.txt", "old.png"};
            EXPECT_EQ(FolderEntries(folder), expected);
            std::string now = ReadWholeFile(folder / "old.png");
            EXPECT_TRUE(now == old || now == replacement) << "old.png is damaged";
        }
    }
#endif
}

// --- Permission bits -------------------------------------------------------------------

// New files take the umask, whichever thread writes them; a replaced file keeps its bits.
TEST(RenderTool, FilesWrittenInABatchTakeTheUmask) {
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"-n", "20", "-o", "kept.png"}).ExitCode, 0);
    ASSERT_EQ(chmod((folder / "kept.png").c_str(), 0604), 0);
    {
        std::ofstream batch(folder / "lines.txt");
        for (int k = 0; k < 20; ++k)
            batch << "-n 20 -o new" << k << ".png --table new" << k << ".csv\n";
        batch << "-n 30 -o kept.png\n";
    }
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TToolStart start;
        start.Umask = 027;
        TProgramRun run = RenderStarted(folder, {"--batch", "lines.txt", "-j", jobs}, start);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            std::string name = entry.path().filename().string();
            if (name == "lines.txt") continue;
            struct stat status;
            ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, name == "kept.png" ? 0604u : 0640u) << name;
        }
        for (int k = 0; k < 20; ++k) {
            std::filesystem::remove(folder / ("new" + std::to_string(k) + ".png"));
            std::filesystem::remove(folder / ("new" + std::to_string(k) + ".csv"));
        }
    }
}

} // namespace
