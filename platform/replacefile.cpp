#include "platform/replacefile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

namespace platform {

namespace {

std::atomic<bool> durable{true};

// The innermost ScopedCommitCheck of this thread.
thread_local const CommitCheck* threadCheck = nullptr;

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that path names after following its symbolic links (as far as they lead: the last one may name a file
// that does not exist yet); nothing for a loop of links, or a chain longer than the system follows, which names no
// file to write.
std::optional<std::string> FollowLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n <= 0 || size_t(n) >= link.size())
            return at;
        link.resize(size_t(n));
        at = link[0] == '/' ? link : FolderOf(at) + "/" + link;
    }
    return std::nullopt;
}

// Syncs the folder's entries; errno is kept.
void SyncFolder(const std::string& folder) {
    const int saved = errno;
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    errno = saved;
}

// An unnamed file can only be given a name through /proc (linkat with AT_EMPTY_PATH needs a privilege).
bool CanLinkUnnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

} // namespace

ScopedCommitCheck::ScopedCommitCheck(CommitCheck check) : check_(std::move(check)), previous_(threadCheck) {
    threadCheck = &check_;
}

ScopedCommitCheck::~ScopedCommitCheck() { threadCheck = previous_; }

void SetDurableWrites(bool on) { durable = on; }
bool DurableWrites() { return durable; }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n < (size_t(1) << 30) ? n : (size_t(1) << 30));
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0)
            errno = EIO;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool MayReplace(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return true; // nothing there yet (or nothing reachable: creating the new file tells why)
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

mode_t NewFileMode() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

ReplacementFile::ReplacementFile(const std::string& target, bool followLinks) : target_(target) {
    if (followLinks) {
        std::optional<std::string> named = FollowLinks(target);
        if (!named) {
            Failed(ELOOP); // as the system refuses to write through the loop
            return;
        }
        target_ = std::move(*named);
    }
    const std::string folder = FolderOf(target_);
    if (CanLinkUnnamed()) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        unnamed_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        // No unnamed files here (or none allowed): a named one, which tells the same refusal when there is one.
        path_ = folder + "/.q-XXXXXX.tmp";
        fd_ = ::mkostemps(path_.data(), 4, O_CLOEXEC);
        if (fd_ < 0) {
            Failed(errno);
            path_.clear();
        }
    }
}

ReplacementFile::~ReplacementFile() {
    const int saved = errno;
    if (fd_ >= 0)
        ::close(fd_);
    if (!path_.empty())
        ::unlink(path_.c_str());
    errno = saved;
}

bool ReplacementFile::Failed(int error) {
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    errno = error_;
    return false;
}

bool ReplacementFile::WriteBehind() {
    if (!durable)
        return true;
    if (writeBehind_ && previousStart_ > waited_) {
        if (::sync_file_range(fd_, off_t(waited_), off_t(previousStart_ - waited_),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
            !NoWriteBehind())
            return Failed(errno);
        waited_ = previousStart_;
    }
    if (writeBehind_ &&
        ::sync_file_range(fd_, off_t(started_), off_t(written_ - started_), SYNC_FILE_RANGE_WRITE) != 0 &&
        !NoWriteBehind())
        return Failed(errno);
    previousStart_ = started_;
    started_ = written_;
    return true;
}

bool ReplacementFile::NoWriteBehind() {
    // A file system without the call: the sync alone does the work. A write error fails the write.
    if (errno == EIO || errno == ENOSPC || errno == EDQUOT)
        return false;
    writeBehind_ = false;
    return true;
}

bool ReplacementFile::LinkUnnamed() {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    const std::string folder = FolderOf(target_);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
            return Failed(errno);
        std::string name = folder + "/.q-";
        for (const unsigned char r : random)
            name += kLetters[r % (sizeof kLetters - 1)];
        name += ".tmp";
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            path_ = std::move(name); // cannot run out of memory: the name is always removed again when not used
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST)
            return Failed(errno);
    }
    return Failed(EEXIST);
}

bool ReplacementFile::Sync(mode_t mode) {
    if (!ok())
        return Failed(error_ ? error_ : EBADF);
    if (error_ != 0)
        return Failed(error_);
    if (::fchmod(fd_, mode) != 0 || (durable && ::fsync(fd_) != 0))
        return Failed(errno);
    syncedBytes_ = written_;
    syncedMode_ = mode;
    return true;
}

bool ReplacementFile::Commit(mode_t mode, const struct timespec* times) {
    if (!ok())
        return Failed(error_ ? error_ : EBADF);
    if (error_ != 0)
        return Failed(error_);
    const bool synced = syncedBytes_ == written_ && syncedMode_ == mode && !times;
    if (!synced &&
        (::fchmod(fd_, mode) != 0 || (times && ::futimens(fd_, times) != 0) || (durable && ::fsync(fd_) != 0)))
        return Failed(errno);
    // The last look at the target comes after the slow sync, so that a change made while the file was written and
    // synced is seen; files that the check itself commits are not checked again.
    if (const CommitCheck* check = check_ ? &check_ : threadCheck) {
        struct Suspended {
            const CommitCheck* outer = threadCheck;
            Suspended() { threadCheck = nullptr; }
            ~Suspended() { threadCheck = outer; }
        } suspended;
        if (!(*check)(target_))
            return Failed(ECANCELED);
    }
    // The unnamed file gets its name only now that it is complete, so only a complete file ever has one.
    if (unnamed_ && !LinkUnnamed())
        return false;
    // Made before the rename: nothing after it may run out of memory and report a failed replace.
    const std::string folder = durable ? FolderOf(target_) : std::string();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return Failed(errno);
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        return Failed(errno);
    path_.clear();
    if (durable)
        SyncFolder(folder);
    return true;
}

} // namespace platform
