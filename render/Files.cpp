#include "render/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason) {
    throw TFileError("cannot read " + path + ": " + reason);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& reason) {
    throw TFileError("cannot write " + path + ": " + reason);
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

// --- A named temporary file that the catchable signals remove ---------------------------
//
// The handler may only touch what is async-signal-safe: a fixed buffer, a lock-free atomic
// and unlink. A batch writes on a thread of its own, so the signal may reach another thread:
// the flag, set after the name is complete, is what orders the two.

char PendingPath[PATH_MAX + 1];
std::atomic<bool> HavePending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int CleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

extern "C" void RemovePendingAndDie(int signal) {
    if (HavePending) unlink(PendingPath);
    HavePending = false;
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Registers a temporary file's name for removal on a signal, for as long as it lives.
class TPendingName {
  public:
    explicit TPendingName(const std::string& path) {
        HavePending = false;
        std::snprintf(PendingPath, sizeof PendingPath, "%s", path.c_str());
        HavePending = !path.empty() && path.size() < sizeof PendingPath;
    }
    ~TPendingName() { HavePending = false; }
    TPendingName(const TPendingName&) = delete;
    TPendingName& operator=(const TPendingName&) = delete;
};

std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A short hidden name beside the target, whatever the target's length: a long target name
// must not make the temporary one too long for the file system.
std::string TemporaryName(const std::string& folder) {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folder + "/.polarcurve-";
    for (int k = 0; k < 10; ++k)
        name += Letters[random() % (sizeof Letters - 1)];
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

// Writes into an unnamed file in `folder` and links it in as `target`; false when the file
// system has no unnamed files.
bool WriteUnnamed(const std::string& folder, const std::string& target, mode_t mode,
                  const std::vector<uint8_t>& bytes, const std::string& shown) {
    TDescriptor file(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
        CannotWrite(shown, Reason(errno));
    }
    if (fchmod(file.Get(), mode) != 0) CannotWrite(shown, Reason(errno));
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
        TPendingName pending(temporary);
        error = link(temporary);
        if (error == EEXIST) continue;
        if (error != 0) CannotWrite(shown, Reason(error));
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
            unlink(temporary.c_str());
            CannotWrite(shown, Reason(error));
        }
        return true;
    }
    CannotWrite(shown, Reason(EEXIST));
}

void WriteNamed(const std::string& folder, const std::string& target, mode_t mode,
                const std::vector<uint8_t>& bytes, const std::string& shown) {
    std::string temporary = TemporaryName(folder) + "XXXXXX";
    // No signal between the file's creation and its registration.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signal : CleanupSignals)
        sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    TDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    int error = errno;
    TPendingName named(file.Get() >= 0 ? temporary : std::string());
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (file.Get() < 0) CannotWrite(shown, Reason(error));
    try {
        if (fchmod(file.Get(), mode) != 0) CannotWrite(shown, Reason(errno));
        WriteAll(file.Get(), bytes, shown);
        if (file.Close() != 0) CannotWrite(shown, Reason(errno));
        if (std::rename(temporary.c_str(), target.c_str()) != 0) CannotWrite(shown, Reason(errno));
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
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
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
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
        mode = status.st_mode & 07777;
    }
    std::string folder = Folder(target);
    if (!WriteUnnamed(folder, target, mode, bytes, path))
        WriteNamed(folder, target, mode, bytes, path);
}

void InstallWriteCleanup() {
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal : CleanupSignals) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        // A signal the caller chose to ignore stays ignored.
        if (action.sa_handler == SIG_IGN) continue;
        action.sa_handler = RemovePendingAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
}
