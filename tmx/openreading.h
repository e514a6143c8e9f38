// What the open's two readings of a file share: the one pass of the rewrite (rewrite.cpp) and the reading in pieces
// (readpieces.cpp).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "tmx/model.h"
#include "tmx/rewrite.h"

namespace tmx_open {

struct KeptText;

// Positions in the model are 32-bit unit indexes: a file must stay below 2^31 units.
constexpr uint64_t kMaxUnits = uint64_t(1) << 31;
constexpr size_t kBlockUnits = size_t(1) << 18;

// Reads n bytes unless the file ends first; the number read, or -1 on an error (errno tells which).
inline ssize_t ReadFull(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += size_t(r);
    }
    return ssize_t(done);
}

// Why a read of n bytes that gave `read` (ReadFull's result) failed: the read's error, or kTmxChangedWhileRead when
// the file ended first (it shrank while it was read).
inline int ReadFailure(ssize_t read) { return read < 0 && errno != 0 ? errno : kTmxChangedWhileRead; }

// Reads the n bytes at offset at into data; false on an error or when the file ends first, with error (when given)
// telling which as ReadFailure does.
inline bool ReadAt(int fd, char* data, size_t n, uint64_t at, int* error = nullptr) {
    for (size_t done = 0; done < n;) {
        const ssize_t r = ::pread(fd, data + done, n - done, off_t(at + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (error)
                *error = ReadFailure(r);
            return false;
        }
        done += size_t(r);
    }
    return true;
}

// Undecided: the reading in pieces could not tell, the one pass has to.
enum class Pass { Failed, Done, OtherStyle, Undecided };

// Reads ahead of the one pass: Done with keep filled for a file in the layout; Failed for a file that cannot be
// read, is big-endian or changes while it is read (error tells which, as TmxOpenText::error); else Undecided.
Pass ReadInPieces(int in, const struct stat& st, int lineEndStyle, const TmxProgress& progress, KeptText& keep,
                  int& error);

} // namespace tmx_open
