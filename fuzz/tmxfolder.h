// The temporary folder of a TMX fuzz target: taken once per process (under TMPDIR, else in memory under /dev/shm
// where there is one, else /tmp) and removed with its files at exit, with the input file written into it for every
// run. A disk file system costs most of a run: it starts writing each file that a rename puts in place of another.
// The folders are numbered, fuzz_<target>.0000 and on, and the process holds a lock on its own for its life: the
// first folder that is free or whose process has ended is taken, so that a run gets the same path each time (the
// program's work on a path depends on its letters, and a random name would make the fuzzer's course differ from one
// start to the next). A process that ends on a finding leaves its folder (libFuzzer ends it without the exit
// handlers); the next process that takes it empties it. Another user's folders and links are never followed.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tmx_fuzz {

inline std::string& Folder() {
    static std::string folder;
    return folder;
}

// Removes the files in the folder fd.
inline void EmptyFolder(int fd) {
    const int copy = dup(fd);
    if (copy < 0)
        return;
    if (DIR* d = fdopendir(copy)) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                unlinkat(fd, e->d_name, 0);
        closedir(d);
    } else {
        close(copy);
    }
}

// Takes the folder of the process (see above); aborts when it cannot.
inline void MakeFolder(const char* target) {
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp)
        tmp = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    for (int n = 0; n < 10000; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        const std::string path = std::string(tmp) + "/fuzz_" + target + "." + number;
        mkdir(path.c_str(), 0700); // a folder there already is looked at as it is
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {}, now {};
        // The lock is held for the life of the process: the descriptor stays open.
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 022) == 0 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A process that ended just now may have removed the folder after it was opened here: then again.
            if (stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
                close(fd);
                --n;
                continue;
            }
            EmptyFolder(fd); // what an ended process left
            Folder() = path;
            std::atexit([] {
                const std::string& folder = Folder();
                if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); dir >= 0) {
                    EmptyFolder(dir);
                    close(dir);
                }
                rmdir(folder.c_str());
            });
            return;
        }
        close(fd);
    }
    std::abort();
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
