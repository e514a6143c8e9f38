// A scratch folder for tests that write files: created empty in the temporary folder, removed with everything
// in it (links are removed, never followed).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class ScratchFolder {
  public:
    ScratchFolder() : ScratchFolder(std::filesystem::temp_directory_path().string()) {}
    // In the folder parent instead; none (an empty Path()) for an empty parent.
    explicit ScratchFolder(const std::string& parent) {
        std::string pattern = parent + "/quillon-test-XXXXXX";
        if (!parent.empty() && mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder; empty when it could not be created.
    const std::string& Path() const { return path_; }
    std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Writes the bytes to a file of the folder and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string p = Path(name);
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }

  private:
    std::string path_;
};
