// Writing whole files: every byte of a buffer, and the atomic replacement of a file by a new one written beside
// it, so that a reader sees either the old file or the complete new one.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>

namespace platform {

// Writes the n bytes, continuing after interruptions and short writes; false on an error (errno tells which; a
// write that makes no progress counts as EIO).
bool WriteAll(int fd, const void* data, size_t n);

// Makes a write beyond the process's file-size limit (RLIMIT_FSIZE) fail with EFBIG, as every other write failure
// does, instead of ending the program with SIGXFSZ. Programs call it once at start-up; programs they start get the
// default disposition back.
void IgnoreFileSizeSignal();

// The mode of a new file: 0666 less the process's file-creation mask, read without changing it.
mode_t NewFileMode();

// Whether the effective user may replace the file at path (links followed) with a new one, as the shell's ">" may
// write it: true when nothing stands there yet or the user may write the file (root may write a read-only one);
// false with errno telling why otherwise (EACCES for a file the user may not write, EROFS on a read-only file
// system). The writers that replace a named file ask this before they write anything: the rename alone would
// replace a write-protected file, since only the folder's permissions govern it.
bool MayReplace(const std::string& path);

// Whether replaced files are made durable (synced to the disk with their folder before and after the rename). On
// unless turned off; only a harness that writes thousands of throwaway files a second turns it off.
void SetDurableWrites(bool on);
bool DurableWrites();

// A last look at the target that ReplacementFile::Commit takes once the new file is complete and synced, just before
// it takes the target's name (target: the file it replaces). True lets the rename go on; false keeps the target as it
// stands and fails the Commit with ECANCELED (the new file is removed with its object, as after any failure). The
// check may take its time, ask the user say: where the file system allows, the new file has no name meanwhile.
using CommitCheck = std::function<bool(const std::string& target)>;

// Gives every ReplacementFile that is committed on this thread while the object lives, and has no check of its own,
// the check: for writers that make their files out of their caller's sight. Scopes nest (the innermost holds); while
// the check runs, files committed by it get none.
class ScopedCommitCheck {
  public:
    explicit ScopedCommitCheck(CommitCheck check);
    ScopedCommitCheck(const ScopedCommitCheck&) = delete;
    ScopedCommitCheck& operator=(const ScopedCommitCheck&) = delete;
    ~ScopedCommitCheck();

  private:
    CommitCheck check_;
    const CommitCheck* previous_;
};

// A new file in the target's folder (so that the rename stays on one file system), put in place of the target by
// Commit and removed when it is not committed. The target is the file a symbolic link names (links are followed,
// also a link to a file that does not exist yet), so a link stays a link, and a loop of links fails with ELOOP;
// with followLinks false a link at target is itself replaced (a move onto the link's name). Where the file system
// allows, the new file has no name until it is complete (O_TMPFILE): a killed program leaves nothing behind;
// elsewhere it is a named temporary file, created exclusively.
class ReplacementFile {
  public:
    explicit ReplacementFile(const std::string& target, bool followLinks = true);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the uncommitted file; errno is kept.
    ~ReplacementFile();

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The file that Commit replaces.
    const std::string& target() const { return target_; }
    // The error number of the first step that failed (creating, writing, syncing, linking, renaming), 0 while none
    // did. A failed step also leaves it in errno.
    int error() const { return error_; }

    // Writes the n bytes. A large file is handed to the disk as it grows (see WriteBehind), so that Commit's sync
    // waits only for the last part instead of the whole file.
    bool Write(const void* data, size_t n) {
        if (!ok())
            return Failed(error_ ? error_ : EBADF);
        if (!WriteAll(fd_, data, n))
            return Failed(errno);
        written_ += n;
        return written_ - started_ < kWriteBehindBytes || WriteBehind();
    }

    // Gives the file its mode and syncs it, so that a Commit with that mode and no write since has nothing left to
    // wait for before its rename.
    bool Sync(mode_t mode);

    // Gives the file its mode (and its access and modification times when given), syncs it, runs the commit check
    // (its own, else the thread's ScopedCommitCheck), puts it in place of the target and syncs the folder. False
    // when any step up to the rename fails or the check says no; the target is then untouched.
    bool Commit(mode_t mode, const struct timespec* times = nullptr);

    // The check Commit runs before the rename, instead of the thread's.
    void SetCommitCheck(CommitCheck check) { check_ = std::move(check); }

  private:
    static constexpr uint64_t kWriteBehindBytes = uint64_t(16) << 20;

    // Records the first error and leaves it in errno; false.
    bool Failed(int error);
    // Starts the disk writes of the bytes written since the last call and waits for those started before the
    // last call, so the disk works while the file is produced and the page cache holds a few windows of unwritten
    // data at most. False when a write error is reported (it counts as a failed write: the sync would not report
    // it again).
    bool WriteBehind();
    // After a failed call: false for a write error, else write-behind is turned off for this file.
    bool NoWriteBehind();
    // Gives the unnamed file a fresh temporary name in the target's folder.
    bool LinkUnnamed();

    std::string target_;
    std::string path_;       // the named temporary file, empty while there is none
    bool unnamed_ = false;   // fd_ is an O_TMPFILE file without a name
    int fd_ = -1;
    int error_ = 0;
    uint64_t written_ = 0;       // bytes written
    uint64_t started_ = 0;       // bytes whose disk writes are started
    uint64_t previousStart_ = 0; // started_ before the last call of WriteBehind
    uint64_t waited_ = 0;        // bytes whose disk writes are waited for
    bool writeBehind_ = true;
    uint64_t syncedBytes_ = ~uint64_t(0); // written_ at the last Sync; none yet
    mode_t syncedMode_ = 0;
    CommitCheck check_;
};

} // namespace platform
