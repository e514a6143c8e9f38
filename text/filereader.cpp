// Reading a file in pieces into this program's own memory.
#include "text/filereader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The hooks live at namespace scope and are shared by every CFileReader, so one hook sees the
// reads and opens of all readers.
std::function<void(uint64_t)> gReadHook;
std::function<void(const char*)> gOpenHook;

} // namespace

void SetFileReadHook(std::function<void(uint64_t at)> hook) { gReadHook = std::move(hook); }
void SetFileOpenHook(std::function<void(const char* path)> hook) { gOpenHook = std::move(hook); }

bool CFileReader::Open(const char* path) {
    Close();
    error_ = 0;
    if (!path || !*path) {
        error_ = ENOENT;
        return false;
    }
    if (gOpenHook)
        gOpenHook(path);
    // O_NONBLOCK: opening a named pipe does not wait for a writer (it is refused below as no regular file).
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    const bool found = ::fstat(fd_, &st) == 0;
    // A failed fstat reports its own errno; a file that is there but not regular reports EINVAL.
    // The error is saved before Close because close may change errno.
    if (!found || !S_ISREG(st.st_mode)) {
        const int error = found ? EINVAL : errno;
        Close();
        error_ = error;
        return false;
    }
    size_ = uint64_t(st.st_size);
    stamp_ = MakeFileStamp(st);
    // This is only a hint for the kernel, so its result is ignored.
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void CFileReader::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
    stamp_ = FileStamp{};
}

bool CFileReader::ReadAt(void* dest, size_t n, uint64_t at) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (gReadHook)
        gReadHook(at);
    char* const to = static_cast<char*>(dest);
    for (size_t done = 0; done < n;) {
        // Each pread asks for at most 1 GiB at offset at + done, so a 3 GiB request takes at least
        // three calls.
        const ssize_t r = ::pread(fd_, to + done, std::min<size_t>(n - done, size_t(1) << 30), off_t(at + done));
        if (r < 0 && errno == EINTR)
            continue;
        // A zero-byte read means the file ended before n bytes were read. It was shortened after
        // opening, so the error is kChanged rather than an errno.
        if (r <= 0) {
            error_ = r < 0 ? errno : kChanged;
            return false;
        }
        done += size_t(r);
    }
    return true;
}

bool CFileReader::EndsAt(uint64_t at) {
    char extra;
    ssize_t r;
    while ((r = ::pread(fd_, &extra, 1, off_t(at))) < 0 && errno == EINTR) {
    }
    if (r == 0)
        return true;
    // A read of one byte means the file goes on past `at`.
    error_ = r < 0 ? errno : kChanged;
    return false;
}

bool CFileReader::ForEachPiece(uint64_t from, uint64_t to,
                               const std::function<bool(const unsigned char*, size_t, uint64_t)>& take) {
    if (from >= to)
        return true;
    // The piece buffer is allocated on first use and reused by later calls for the reader's
    // lifetime.
    if (!piece_) {
        piece_.reset(new (std::nothrow) unsigned char[kPieceBytes]);
        if (!piece_) {
            error_ = ENOMEM;
            return false;
        }
    }
    for (uint64_t at = from; at < to;) {
        // For example, [0, 600 KiB) is read as pieces of 256, 256 and 88 KiB.
        const size_t n = size_t(std::min<uint64_t>(kPieceBytes, to - at));
        if (!ReadAt(piece_.get(), n, at))
            return false;
        // When take stops the reading, the call returns true, which callers must not read as a
        // failure.
        if (!take(piece_.get(), n, at))
            return true;
        at += n;
    }
    return true;
}
