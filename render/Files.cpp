#include "render/Files.h"

#include "render/Messages.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason) {
    throw TFileError("cannot read " + Visible(path) + ": " + reason);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& reason) {
    throw TFileError("cannot write " + Visible(path) + ": " + reason);
}

// Closes a descriptor when it goes out of scope.
class TDescriptor {
  public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, so that a failing close (a full disk on some file systems) can be seen.
    int Close() {
        int result = close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// --- A temporary name that the catchable signals remove --------------------------------
//
// A handler may only touch what is async-signal-safe: a fixed buffer, lock-free atomics and
// unlink. A batch writes on a thread of its own, and a signal sent to the process may reach
// either thread, even while the other is creating the name: so the name is created with the
// signals blocked in the creating thread and the state Creating, which a handler on another
// thread waits out (one system call). Once a handler has claimed the name (Dying), no
// thread makes another. There is one name at a time: the program writes one file at a time.

enum TTemporaryState : int { Idle, Creating, Registered, Dying, Dead };
std::atomic<int> TemporaryState{Idle};
char TemporaryPath[PATH_MAX + 1];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char TemporaryMark[] = "/.polarcurve-";
constexpr char TemporaryLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int TemporaryLength = 10;

// Every signal whose default action ends the process and that can be caught. SIGXFSZ is not
// among them: it is ignored, so that a file size limit fails the write. The synchronous ones
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) are caught too: the handler reads
// nothing but the state and a name it checks against the form of ours, and it dies by the
// same signal as soon as it returns.
std::vector<int> TerminatingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGSEGV,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    // SIGRTMIN is a function call in glibc: it leaves out the signals its threads use.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        signals.push_back(signal);
    return signals;
}

const sigset_t& TerminatingSet() {
    static const sigset_t set = [] {
        sigset_t signals;
        sigemptyset(&signals);
        for (int signal : TerminatingSignals())
            sigaddset(&signals, signal);
        return signals;
    }();
    return set;
}

// Whether `path` has the form of a temporary name of ours: whatever a fault may have done to
// memory, the handler removes no other file.
bool LooksTemporary(const char* path) {
    size_t length = 0;
    while (length < sizeof TemporaryPath && path[length])
        ++length;
    size_t mark = sizeof TemporaryMark - 1;
    if (length == sizeof TemporaryPath || length < mark + TemporaryLength) return false;
    const char* name = path + length - TemporaryLength - mark;
    for (size_t k = 0; k < mark; ++k)
        if (name[k] != TemporaryMark[k]) return false;
    for (const char* letter = name + mark; *letter; ++letter) {
        bool known = false;
        for (const char* candidate = TemporaryLetters; *candidate; ++candidate)
            known = known || *letter == *candidate;
        if (!known) return false;
    }
    return true;
}

extern "C" void RemoveTemporaryAndDie(int signal) {
    int state;
    for (;;) {
        state = TemporaryState.load();
        if (state == Creating) continue; // another thread, in one system call
        if (state == Dying) continue;    // another thread's handler, removing the name
        if (state == Dead || TemporaryState.compare_exchange_weak(state, Dying)) break;
    }
    if (state == Registered && LooksTemporary(TemporaryPath)) unlink(TemporaryPath);
    TemporaryState = Dead;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Pending until the handler returns, then it ends the process as if never caught.
    raise(signal);
}

// Makes the temporary name `path` with `create` (0 or the error it met), so that a signal
// either comes before the name exists or finds it registered for removal.
template <class Create> int CreateTemporary(const std::string& path, Create create) {
    if (path.size() >= sizeof TemporaryPath) return ENAMETOOLONG;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &TerminatingSet(), &previous);
    int expected = Idle;
    int error = EINTR; // a handler is ending the process
    if (TemporaryState.compare_exchange_strong(expected, Creating)) {
        error = create();
        if (error == 0) std::memcpy(TemporaryPath, path.c_str(), path.size() + 1);
        TemporaryState = error == 0 ? Registered : Idle;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

// The temporary name is gone (renamed or removed).
void ForgetTemporary() {
    int expected = Registered;
    TemporaryState.compare_exchange_strong(expected, Idle);
}

std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A short hidden name beside the target, whatever the target's length: a long target name
// must not make the temporary one too long for the file system.
std::string TemporaryName(const std::string& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = folder + TemporaryMark;
    for (int k = 0; k < TemporaryLength; ++k)
        name += TemporaryLetters[random() % (sizeof TemporaryLetters - 1)];
    return name;
}

// The file a path names once its symbolic links are followed, as cp and editors write
// through them; a link to a missing file names the file to create.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        char target[PATH_MAX];
        ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) return current;
        std::string next(target, static_cast<size_t>(length));
        current = next.front() == '/' ? next : Folder(current) + "/" + next;
    }
    CannotWrite(path, Reason(ELOOP));
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes, const std::string& path) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) CannotWrite(path, Reason(count < 0 ? errno : EIO));
        written += static_cast<size_t>(count);
    }
}

// The permission bits of a new file are the kernel's: 0666 less the umask (or what a
// folder's default ACL says). Reading the umask would mean setting it, for every thread at
// once. An existing file's bits are given to its replacement explicitly: `keep`.
constexpr mode_t NewFileMode = 0666;

void KeepMode(int fd, const std::optional<mode_t>& keep, const std::string& shown) {
    if (keep && fchmod(fd, *keep) != 0) CannotWrite(shown, Reason(errno));
}

// Writes into an unnamed file in `folder` and links it in as `target`; false when the file
// system has no unnamed files.
bool WriteUnnamed(const std::string& folder, const std::string& target,
                  const std::optional<mode_t>& keep, const std::vector<uint8_t>& bytes,
                  const std::string& shown) {
    TDescriptor file(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode));
    if (file.Get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
        CannotWrite(shown, Reason(errno));
    }
    KeepMode(file.Get(), keep, shown);
    WriteAll(file.Get(), bytes, shown);
    std::string self = "/proc/self/fd/" + std::to_string(file.Get());
    auto link = [&](const std::string& name) {
        // AT_EMPTY_PATH needs a capability that an ordinary user lacks; /proc does not.
        if (linkat(file.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        return errno;
    };
    int error = link(target);
    if (error == 0) return true;
    if (error != EEXIST) CannotWrite(shown, Reason(error));
    // An existing file is replaced by a rename, the one step that is atomic; the name the
    // file has for that moment is removed on any signal that can be caught.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = TemporaryName(folder);
        error = CreateTemporary(temporary, [&] { return link(temporary); });
        if (error == EEXIST) continue;
        if (error != 0) CannotWrite(shown, Reason(error));
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
            unlink(temporary.c_str());
            ForgetTemporary();
            CannotWrite(shown, Reason(error));
        }
        ForgetTemporary();
        return true;
    }
    CannotWrite(shown, Reason(EEXIST));
}

void WriteNamed(const std::string& folder, const std::string& target,
                const std::optional<mode_t>& keep, const std::vector<uint8_t>& bytes,
                const std::string& shown) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = TemporaryName(folder);
        int fd = -1;
        int error = CreateTemporary(temporary, [&] {
            fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      NewFileMode);
            return fd < 0 ? errno : 0;
        });
        TDescriptor file(fd);
        if (error == EEXIST) continue;
        if (error != 0) CannotWrite(shown, Reason(error));
        try {
            KeepMode(file.Get(), keep, shown);
            WriteAll(file.Get(), bytes, shown);
            if (file.Close() != 0) CannotWrite(shown, Reason(errno));
            if (std::rename(temporary.c_str(), target.c_str()) != 0)
                CannotWrite(shown, Reason(errno));
        } catch (...) {
            unlink(temporary.c_str());
            ForgetTemporary();
            throw;
        }
        ForgetTemporary();
        return;
    }
    CannotWrite(shown, Reason(EEXIST));
}

std::function<void()> BeforeReading;

} // namespace

void SetBeforeReading(std::function<void()> hook) {
    BeforeReading = std::move(hook);
}

std::vector<uint8_t> ReadRegularFile(const std::string& path, size_t largest) {
    if (BeforeReading) BeforeReading();
    // Without O_NONBLOCK a FIFO with no writer would block the open for good.
    TDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) CannotRead(path, Reason(errno));
    struct stat status;
    if (fstat(file.Get(), &status) != 0) CannotRead(path, Reason(errno));
    if (S_ISDIR(status.st_mode)) CannotRead(path, "it is a folder");
    if (!S_ISREG(status.st_mode)) CannotRead(path, "not a regular file");
    if (static_cast<uint64_t>(status.st_size) > largest)
        CannotRead(path, std::to_string(status.st_size) +
                             " bytes, more than any file this program writes (" +
                             std::to_string(largest) + ")");
    // The size may change while the file is read: read no more than the bound allows.
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > largest) CannotRead(path, "the file grows while it is read");
            bytes.resize(std::min(largest + 1, bytes.size() * 2));
        }
        ssize_t count = read(file.Get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) CannotRead(path, Reason(errno));
        if (count == 0) break;
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (path == "-") {
        WriteAll(STDOUT_FILENO, bytes, "the standard output");
        return;
    }
    if (path.empty()) CannotWrite("''", "an empty file name");
    std::string target = FollowLinks(path);
    std::optional<mode_t> keep;
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) CannotWrite(path, Reason(EISDIR));
        if (!S_ISREG(status.st_mode)) {
            // A device or FIFO is written into, not replaced; with no reader on a FIFO the
            // open fails at once rather than waiting.
            TDescriptor file(open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (file.Get() < 0) CannotWrite(path, Reason(errno));
            int flags = fcntl(file.Get(), F_GETFL);
            if (flags >= 0) fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
            WriteAll(file.Get(), bytes, path);
            return;
        }
        keep = status.st_mode & 07777;
    }
    std::string folder = Folder(target);
    if (!WriteUnnamed(folder, target, keep, bytes, path))
        WriteNamed(folder, target, keep, bytes, path);
}

void InstallWriteCleanup() {
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal : TerminatingSignals()) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        // A signal the caller chose to ignore stays ignored.
        if (action.sa_handler == SIG_IGN) continue;
        action.sa_handler = RemoveTemporaryAndDie;
        // No second signal on the same thread while the handler runs: it would wait for the
        // first for good.
        action.sa_mask = TerminatingSet();
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
}
