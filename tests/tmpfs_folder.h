// A scratch folder on a tmpfs (/dev/shm), which is another file system than the temporary folder's: for tests of
// files and links that lie on two file systems. Removed with everything in it (links are removed, never followed).
#pragma once

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TmpfsFolder {
  public:
    TmpfsFolder() {
        struct statfs fs {};
        struct stat shm {}, temp {};
        std::string pattern = "/dev/shm/quillon-test-XXXXXX";
        if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && stat("/dev/shm", &shm) == 0 &&
            stat(std::filesystem::temp_directory_path().c_str(), &temp) == 0 && shm.st_dev != temp.st_dev &&
            mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TmpfsFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TmpfsFolder(const TmpfsFolder&) = delete;
    TmpfsFolder& operator=(const TmpfsFolder&) = delete;

    // The folder; empty where there is no such tmpfs or the folder could not be created.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};
