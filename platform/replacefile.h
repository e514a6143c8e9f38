// Writing whole files: every byte of a buffer, and the atomic replacement of a file by a new one written beside
// it, so that a reader sees either the old file or the complete new one.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // Writes the n bytes. A large file is handed to the disk as it grows (see WriteBehind), so that Commit's sync
    // waits only for the last part instead of the whole file.
    bool Write(const void* data, size_t n) {
        if (!ok() || !WriteAll(fd_, data, n))
            return false;
        written_ += n;
        return written_ - started_ < kWriteBehindBytes || WriteBehind();
    }

    // Gives the file its mode (and its access and modification times when given), syncs and closes it, renames
    // it over the target and syncs the folder. False when any step up to the rename fails.
    bool Commit(mode_t mode, const struct timespec* times = nullptr);

  private:
    static constexpr uint64_t kWriteBehindBytes = uint64_t(16) << 20;

    // Starts the disk writes of the bytes written since the last call and waits for those started before the
    // last call, so the disk works while the file is produced and the page cache holds a few windows of unwritten
    // data at most. False when a write error is reported (it counts as a failed write: the sync would not report
    // it again).
    bool WriteBehind();
    // After a failed call: false for a write error, else write-behind is turned off for this file.
    bool NoWriteBehind();

    std::string target_;
    std::string path_;
    int fd_ = -1;
    uint64_t written_ = 0;       // bytes written
    uint64_t started_ = 0;       // bytes whose disk writes are started
    uint64_t previousStart_ = 0; // started_ before the last call of WriteBehind
    uint64_t waited_ = 0;        // bytes whose disk writes are waited for
    bool writeBehind_ = true;
};

} // namespace platform
