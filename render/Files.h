// Files of polarcurve-render: reading a file back within a bound, and writing one so that it
// appears whole or not at all, whatever interrupts the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be read or written; the message names it and says why.
class TFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of the regular file at `path`, at most `largest` of them. Anything else (a
// folder, a device, a FIFO, a larger file) is refused at once without reading: the file is
// opened without blocking and looked at before a byte is read. Throws TFileError.
std::vector<uint8_t> ReadRegularFile(const std::string& path, size_t largest);

// Called before ReadRegularFile opens a file (none: nothing is called). A batch waits there
// for the files of the lines before, which it writes while the next line draws.
void SetBeforeReading(std::function<void()> hook);

// Writes `bytes` to `path` ("-": the standard output) so that the target holds either its
// old content or all of the new one: into an unnamed file beside it, linked into place when
// complete (or, where the file system has no unnamed files, a short hidden name removed on
// any signal that can be caught). A symbolic link is written through to the file it names,
// and an existing file keeps its permission bits. A device or FIFO is written straight
// into. Throws TFileError.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Makes every signal that ends the program and can be caught (the real-time ones too)
// remove a temporary name first; call once at start. SIGXFSZ is ignored, so that a file size
// limit fails the write instead. New files get 0666 less the umask, as the kernel applies it.
void InstallWriteCleanup();
