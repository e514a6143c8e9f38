// The temporary folder of a TMX fuzz target: made once per process (under TMPDIR, else in memory under /dev/shm
// where there is one, else /tmp) and removed at exit, with the input file written into it for every run. A disk
// file system costs most of a run: it starts writing each file that a rename puts in place of another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tmx_fuzz {

inline std::string& Folder() {
    static std::string folder;
    return folder;
}

// Makes the folder, named after the target; aborts when it cannot.
inline void MakeFolder(const char* target) {
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp)
        tmp = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(tmp) + "/fuzz_" + target + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    Folder() = pattern;
    std::atexit([] { rmdir(Folder().c_str()); });
}

// The path of name in the folder.
inline std::string PathOf(const char* name) { return Folder() + "/" + name; }

// Writes the size bytes at data as the file name in the folder and returns its path; aborts when it cannot.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
    const std::string path = PathOf(name);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += size_t(n);
    }
    close(fd);
    return path;
}

// The bytes of the file at path (empty when it cannot be read). Read, not mapped: a mapping made and dropped for
// every run costs more than the reading.
inline std::string ReadBytes(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        for (ssize_t n; done < bytes.size() && (n = read(fd, bytes.data() + done, bytes.size() - done)) > 0;)
            done += size_t(n);
        bytes.resize(done);
    }
    close(fd);
    return bytes;
}

} // namespace tmx_fuzz
