// Helpers of the filter dialog tests: filter files in a scratch folder and the four-row model of the filter
// tests ("Press<TAB>TAB here", "error in line", "gone", "second error"; en-US to de-DE).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scratch_folder.h"
#include "text/encoding.h"
#include "text/globals.h"
#include "tmx/model.h"

#include "tests/editor_core/utf16_bytes.h"

namespace filter_fixture {

inline CStrW W(const std::string& utf8) { return CStrW(CStrA(utf8.c_str())); }

// The bytes of a filter file: FF FE, then the text in UTF-16 little-endian.
inline std::string Utf16File(const std::u16string& text) { return Utf16Bytes(text); }

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFilter(const std::string& folder, const std::string& file, const std::u16string& text) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + file, std::ios::binary) << Utf16File(text);
}

// The fixture written into folder as "rows.tmx" in UTF-16 with its mark (as the loader reads it); its path, or
// "" when the fixture is missing.
inline std::string WriteRowsFile(const ScratchFolder& folder) {
    const char* env = std::getenv("QUILLON_TEST_DATA");
    const std::string utf8 = ReadBytes(std::string(env && *env ? env : QUILLON_TEST_DATA) + "/filters/rows.tmx");
    if (utf8.empty())
        return {};
    std::u16string text(utf8.size(), u'\0');
    text.resize(Utf8ToUtf16(utf8.data(), utf8.size(), text.data()));
    return folder.Write("rows.tmx", Utf16File(text));
}

// Loads the fixture into model.
inline void LoadRows(const ScratchFolder& folder, CTmxModel& model) {
    LibraryStartup();
    const std::string path = WriteRowsFile(folder);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(model.LoadTmx(W(path), CStrW(u"en-US"), CStrW(u"de-DE")), 1);
    ASSERT_EQ(model.GetRowCount(), 4);
}

} // namespace filter_fixture
