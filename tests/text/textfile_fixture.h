// A scratch folder for tests that write files; removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qtextXXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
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

// The bytes of a UTF-16 little-endian text.
inline std::string Utf16LE(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

inline std::string Utf16BE(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}
