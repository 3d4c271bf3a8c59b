// Writing files beside other threads: what one thread does to the process's settings while
// it writes must not reach the files another thread creates.
#include "render/Files.h"

#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A batch writes on a thread of its own while the main thread draws. Each file the other
// thread creates meanwhile must get 0666 less the umask; setting the umask to 0 for a moment
// to read it gave some of them 0666.
TEST(WriteFileAtomically, LeavesTheUmaskOfOtherThreadsAlone) {
    TScratchFolder folder, other; // apart, so that neither waits for the other's folder
    mode_t previous = umask(022);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const std::vector<uint8_t> bytes(64, 'x');
        for (int k = 0; k < 2000; ++k)
            WriteFileAtomically(folder / ("written" + std::to_string(k % 4)), bytes);
        writing = false;
    });
    int created = 0, wrong = 0;
    while (writing) {
        std::string path = other / ("created" + std::to_string(created++ % 64));
        unlink(path.c_str());
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        struct stat status {};
        wrong += fd < 0 || fstat(fd, &status) != 0 || (status.st_mode & 07777) != 0644;
        if (fd >= 0) close(fd);
    }
    writer.join();
    umask(previous);
    EXPECT_EQ(wrong, 0) << "of " << created << " files created beside the writes";
    struct stat status;
    ASSERT_EQ(stat((folder / "written0").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

} // namespace
