#include "resources/packed_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(NewDocumentTemplate, PackedIntoTheProgramByteForByte) {
    const std::string file = ReadFile(QUILLON_RESOURCES "/new_document.tmx");
    ASSERT_GE(file.size(), 2u);
    ASSERT_EQ(file.substr(0, 2), "\xFF\xFE"); // UTF-16LE with its mark

    uint32_t size = 0;
    char* raw = UnpackBlob(NewDocumentTemplateBlob(), &size);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw, size), file);
    std::free(raw);

    // As text: the mark is gone, the rest is the file's units.
    CStrW text;
    text.FromPackedText(NewDocumentTemplateBlob());
    std::u16string expected((file.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = char16_t(uint8_t(file[2 + 2 * i]) | uint8_t(file[3 + 2 * i]) << 8);
    EXPECT_EQ(std::u16string(text.GetBuffer(), size_t(text.GetLength())), expected);
}

TEST(NewDocumentTemplate, LinesOfTheTemplate) {
    CStrW text;
    text.FromPackedText(NewDocumentTemplateBlob());
    std::u16string t(text.GetBuffer(), size_t(text.GetLength()));
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t end; (end = t.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(t.substr(start, end - start));
    EXPECT_EQ(start, t.size()); // every line ends with CR LF
    EXPECT_EQ(t.find(u'\n'), t.find(u"\r\n") + 1);
    ASSERT_EQ(lines.size(), 59u);
    EXPECT_EQ(lines[0], u"<?xml version=\"1.0\" ?>");
    EXPECT_EQ(lines[1], u"<!DOCTYPE tmx SYSTEM \"tmx14.dtd\">");
    EXPECT_EQ(lines[2], u"<tmx version=\"1.4\">");
    EXPECT_EQ(lines[3], u"<header");
    EXPECT_EQ(lines[9], u"\t srclang=\"@@-##\"");
    EXPECT_EQ(lines[13], u">");
    EXPECT_EQ(lines[14], u"<prop type=\"RTFFontTable\">");
    EXPECT_EQ(lines[15], u"{\\fonttbl ");
    EXPECT_EQ(lines[16], u"{\\f1 \\fmodern\\fprq1 \\fcharset0 Courier New;}");
    EXPECT_EQ(lines[17], u"{\\f2 \\fswiss\\fprq2 \\fcharset0 Arial;}");
    EXPECT_EQ(lines[46], u"{\\f31 \\froman\\fprq2 \\fcharset186 Sylfaen Baltic;}}</prop>");
    for (int f = 1; f <= 31; ++f) { // the font entries, numbered in order
        std::string prefix = "{\\f" + std::to_string(f) + " \\f";
        EXPECT_EQ(lines[size_t(15 + f)].rfind(std::u16string(prefix.begin(), prefix.end()), 0), 0u) << f;
    }
    EXPECT_EQ(lines[47], u"<prop type=\"RTFStyleSheet\">");
    EXPECT_EQ(lines[57], u"{\\St \\cs8 {\\StB \\f1\\cf13\\lang1024 }{\\StN DO_NOT_TRANSLATE}}}</prop>");
    EXPECT_EQ(lines[58], u"</header>");
    EXPECT_EQ(t.find(u"@@-##"), t.rfind(u"@@-##")); // one placeholder
}

} // namespace
