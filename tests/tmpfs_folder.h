// A scratch folder on a tmpfs (/dev/shm), which is another file system than the temporary folder's: for tests of
// files and links that lie on two file systems. Its Path() is empty where there is no such tmpfs.
#pragma once

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <filesystem>
#include <string>

#include "tests/scratch_folder.h"

class TmpfsFolder : public ScratchFolder {
  public:
    TmpfsFolder() : ScratchFolder(OtherTmpfs()) {}

  private:
    static std::string OtherTmpfs() {
        struct statfs fs {};
        struct stat shm {}, temp {};
        const bool other = statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && stat("/dev/shm", &shm) == 0 &&
                           stat(std::filesystem::temp_directory_path().c_str(), &temp) == 0 &&
                           shm.st_dev != temp.st_dev;
        return other ? "/dev/shm" : "";
    }
};
