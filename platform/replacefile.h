// Writing whole files: every byte of a buffer, and the atomic replacement of a file by a new one written beside
// it, so that a reader sees either the old file or the complete new one.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <sys/types.h>

namespace platform {

// Writes the n bytes, continuing after interruptions and short writes; false on an error.
bool WriteAll(int fd, const void* data, size_t n);

// The mode of a new file: 0666 less the process's file-creation mask, read without changing it.
mode_t NewFileMode();

// A new file created exclusively in the target's folder (so that the rename stays on one file system), renamed
// over the target by Commit and removed when it is not committed.
class ReplacementFile {
  public:
    explicit ReplacementFile(const std::string& target);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool Write(const void* data, size_t n) { return ok() && WriteAll(fd_, data, n); }

    // Gives the file its mode (and its access and modification times when given), syncs and closes it, renames
    // it over the target and syncs the folder. False when any step up to the rename fails.
    bool Commit(mode_t mode, const struct timespec* times = nullptr);

  private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
};

} // namespace platform
