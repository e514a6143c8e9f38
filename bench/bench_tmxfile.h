// Helpers of the TMX benchmarks: a private folder, a private copy of the input file and its line-end style.
#pragma once

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "text/detect.h"
#include "text/lineend.h"
#include "tmx/rewrite.h"

namespace bench {

// Copies a file to a new file (which must not exist yet) and puts it on the disk, as a user's file is before it is
// opened: the timed steps then do not share the disk with the copy's writeback.
inline bool CopyFile(const char* from, const std::string& to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buffer(size_t(1) << 20);
    while (ok) {
        const ssize_t r = read(in, buffer.data(), buffer.size());
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        ok = write(out, buffer.data(), size_t(r)) == r;
    }
    if (ok) ok = fsync(out) == 0;
    if (in >= 0) close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
}

// The line-end style of the file, judged from its first megabyte.
inline int LineEndStyleOf(const std::string& path) {
    std::vector<char16_t> head(size_t(1) << 19);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LineEndCRLF;
    const ssize_t r = read(fd, head.data(), head.size() * 2);
    close(fd);
    return r > 0 ? DetectLineEndStyleW(head.data(), r / 2) : LineEndCRLF;
}

// A new private folder "<name>.XXXXXX" in $TMPDIR (else /tmp); empty, the reason printed, when it cannot be made.
inline std::string MakeScratchFolder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return {};
    }
    return folder;
}

// Copies a TMX file to a new file and gives the copy the layout the editor gives a file it opens.
inline bool CopyWithLayout(const char* from, const std::string& to) {
    return CopyFile(from, to) && RewriteTmxLayout(to.c_str(), LineEndStyleOf(to));
}

} // namespace bench
