#include "platform/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n < (size_t(1) << 30) ? n : (size_t(1) << 30));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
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

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
    path_ = FolderOf(target) + "/.q-XXXXXX.tmp";
    fd_ = ::mkostemps(path_.data(), 4, O_CLOEXEC);
    if (fd_ < 0)
        path_.clear();
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!path_.empty())
        ::unlink(path_.c_str());
}

bool ReplacementFile::WriteBehind() {
    if (writeBehind_ && previousStart_ > waited_) {
        if (::sync_file_range(fd_, off_t(waited_), off_t(previousStart_ - waited_),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
            !NoWriteBehind())
            return false;
        waited_ = previousStart_;
    }
    if (writeBehind_ &&
        ::sync_file_range(fd_, off_t(started_), off_t(written_ - started_), SYNC_FILE_RANGE_WRITE) != 0 &&
        !NoWriteBehind())
        return false;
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

bool ReplacementFile::Commit(mode_t mode, const struct timespec* times) {
    if (!ok() || ::fchmod(fd_, mode) != 0)
        return false;
    if (times && ::futimens(fd_, times) != 0)
        return false;
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0 || ::rename(path_.c_str(), target_.c_str()) != 0)
        return false;
    path_.clear();
    SyncFolder(FolderOf(target_));
    return true;
}

} // namespace platform
