// The temporary folder of a TMX fuzz target: made once per process (under TMPDIR, else in memory under /dev/shm
// where there is one, else /tmp) and removed with its files at exit, with the input file written into it for every
// run. A disk file system costs most of a run: it starts writing each file that a rename puts in place of another.
// A process that ends on a finding leaves its folder (libFuzzer ends it without the exit handlers): the folder's name
// holds the process id, and each process starting removes the folders of the target's processes that have ended.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tmx_fuzz {

inline std::string& Folder() {
    static std::string folder;
    return folder;
}

// Removes the folder name in the folder parent (an open descriptor) with the files in it; a symbolic link or a file
// of that name is only unlinked.
inline void RemoveFolder(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    if (DIR* d = fdopendir(fd)) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                unlinkat(fd, e->d_name, 0);
        closedir(d);
    } else {
        close(fd);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Removes the folders fuzz_<target>.<pid>.* in the folder tmp whose process has ended.
inline void RemoveFoldersOfEndedProcesses(const char* tmp, const char* target) {
    const std::string prefix = std::string("fuzz_") + target + ".";
    DIR* d = opendir(tmp);
    if (!d)
        return;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* after = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &after, 10);
        // Another user's process cannot be signalled (EPERM): only an ended one gives ESRCH.
        if (pid > 0 && *after == '.' && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            RemoveFolder(dirfd(d), name.c_str());
    }
    closedir(d);
}

// Makes the folder, named after the target and the process; aborts when it cannot.
inline void MakeFolder(const char* target) {
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp)
        tmp = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    RemoveFoldersOfEndedProcesses(tmp, target);
    std::string pattern = std::string(tmp) + "/fuzz_" + target + "." + std::to_string(getpid()) + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    Folder() = pattern;
    std::atexit([] { RemoveFolder(AT_FDCWD, Folder().c_str()); });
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
