// Helpers of the TMX tests: a scratch folder, UTF-16 files made from UTF-8 texts, and the fixture folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "text/encoding.h"
#include "text/str.h"

namespace tmx_test {

// Makes a unique scratch directory under the system temp folder and removes it with its contents
// on destruction. If creation fails, the path stays empty and nothing is removed.
class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp rewrites the six X's in place, so it needs the string's own writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "qtmxXXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) {
            // Owner rights are restored first so remove_all can enter and delete everything.
            // Errors land in ec, so the destructor never throws.
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::string& Folder() const { return path_; }
    std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

inline std::u16string FromUtf8(std::string_view s) {
    // UTF-8 never yields more UTF-16 units than bytes, so s.size() units is enough room. The
    // string is then cut to the count the converter returns.
    std::u16string out(s.size(), u'\0');
    out.resize(Utf8ToUtf16(s.data(), s.size(), out.data()));
    return out;
}

inline std::string ToUtf8(std::u16string_view s) {
    // One UTF-16 unit needs at most 3 UTF-8 bytes, and a surrogate pair needs 4 bytes for its 2
    // units. So 3 bytes per unit always suffices.
    std::string out(3 * s.size(), '\0');
    out.resize(Utf16ToUtf8(s.data(), s.size(), out.data()));
    return out;
}

inline std::string Bytes(std::u16string_view units) {
    // Gives two bytes per unit in the machine's byte order, with no conversion.
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The units of a UTF-16 little-endian file (an odd last byte left out).
inline std::u16string ReadUnits(const std::string& path) {
    const std::string b = ReadFile(path);
    std::u16string u(b.size() / 2, u'\0');
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = char16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
    return u;
}

// Writes text as a UTF-16 little-endian file with the mark FF FE.
inline std::string WriteUtf16(const ScratchFolder& folder, std::string_view name, std::u16string_view text) {
    const std::string path = folder.Path(name);
    // U+FEFF comes first, giving the byte-order mark the loaders and Run expect.
    WriteFile(path, Bytes(u"\uFEFF") + Bytes(text));
    return path;
}

inline std::string DataPath(std::string_view name) {
    const char* env = std::getenv("QUILLON_TEST_DATA");
    // A set, non-empty QUILLON_TEST_DATA overrides the compiled-in folder. For example, "a.tmx"
    // becomes "<root>/tmx/a.tmx".
    return std::string(env && *env ? env : QUILLON_TEST_DATA) + "/tmx/" + std::string(name);
}

inline CStrW W(std::u16string_view s) { return CStrW(s.data(), 0, int(s.size())); }
inline CStrW W(const std::string& s) { return W(FromUtf8(s)); }
// The copy takes GetLength units, so units after an embedded U+0000 are kept.
inline std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

} // namespace tmx_test
