/*
 * Checks that the resources packed into the program match their source files and have the expected
 * form. UnpackBlob must give back every file's bytes exactly, and FromPackedText must read the
 * template as UTF-16LE text without its byte-order mark. The template's lines are checked one by
 * one, and the two RTF help documents must start as RTF, keep their braces balanced and be pure
 * ASCII. PlainText strips RTF markup so the tests can look for each template function name and
 * each menu heading.
 */
#include "resources/packed_texts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the whole file in binary mode. A missing file gives an empty string, which the size and
// equality checks then catch.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(NewDocumentTemplate, PackedIntoTheProgramByteForByte) {
    // QUILLON_RESOURCES is a string literal, so it joins the file name at compile time.
    const std::string file = ReadFile(QUILLON_RESOURCES "/new_document.tmx");
    ASSERT_GE(file.size(), 2u);
    ASSERT_EQ(file.substr(0, 2), "\xFF\xFE"); // UTF-16LE with its mark

    uint32_t size = 0;
    // The caller owns the returned buffer and frees it with std::free; its byte count comes back
    // through size.
    char* raw = UnpackBlob(NewDocumentTemplateBlob(), &size);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw, size), file);
    std::free(raw);

    // As text: the mark is gone, the rest is the file's units.
    CStrW text;
    text.FromPackedText(NewDocumentTemplateBlob());
    // Each byte pair after the mark is one unit, low byte first: bytes 0x3C 0x00 give u'<'. A
    // trailing odd byte is dropped by the division.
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
    // After each CR LF, start moves past it. So once the loop ends, start equals the text's size
    // only if the text ends with CR LF.
    for (size_t end; (end = t.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(t.substr(start, end - start));
    EXPECT_EQ(start, t.size()); // every line ends with CR LF
    // The first LF must come right after the first CR, so no bare LF comes before the first line
    // break.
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

namespace {

// The text of an RTF document without its control words, group braces and escapes, roughly as shown.
std::string PlainText(const std::string& rtf) {
    std::string out;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // Braces and line breaks are dropped. An escaped backslash or brace keeps the escaped
        // character.
        const char c = rtf[i];
        if (c == '{' || c == '}' || c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            out += c;
            continue;
        }
        const char next = i + 1 < rtf.size() ? rtf[i + 1] : '\0';
        if (next == '\\' || next == '{' || next == '}') {
            out += next;
            ++i;
            continue;
        }
        // A control word is its letters, then an optional signed number, then at most one space,
        // which belongs to the word. E.g. "\f1 x" reads word "f" and parameter "1", eats the space
        // and outputs only "x".
        size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
            ++j;
        const std::string word = rtf.substr(i + 1, j - i - 1);
        while (j < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-'))
            ++j;
        if (j < rtf.size() && rtf[j] == ' ')
            ++j;
        // Only \tab and \par produce output; every other control word disappears.
        if (word == "tab")
            out += '\t';
        else if (word == "par")
            out += '\n';
        // i is set one before j because the loop's ++i moves to j.
        i = j - 1;
    }
    return out;
}

// Checks both help documents: the packed bytes must equal the file, which must start with {\rtf1.
// Depth must never go below zero and end at zero, and every byte checked must be below 0x80.
TEST(HelpDocuments, PackedByteForByteAsBalancedRtf) {
    const struct {
        const char* file;
        const BlobHeader* blob;
    } documents[] = {{"/quillon_help.rtf", GeneralHelpBlob()}, {"/template_syntax.rtf", FilterFormatGuideBlob()}};
    for (const auto& d : documents) {
        const std::string file = ReadFile(std::string(QUILLON_RESOURCES) + d.file);
        uint32_t size = 0;
        char* raw = UnpackBlob(d.blob, &size);
        ASSERT_NE(raw, nullptr) << d.file;
        EXPECT_EQ(std::string(raw, size), file) << d.file;
        std::free(raw);

        EXPECT_EQ(file.rfind("{\\rtf1", 0), 0u) << d.file;
        int depth = 0;
        for (size_t i = 0; i < file.size(); ++i) {
            // Skipping the escaped character keeps \{ and \} from changing depth; the ASCII check
            // then applies to that skipped character.
            if (file[i] == '\\')
                ++i; // an escaped brace or backslash
            else if (file[i] == '{')
                ++depth;
            else if (file[i] == '}')
                --depth;
            ASSERT_GE(depth, 0) << d.file << " at " << i;
            ASSERT_LT(static_cast<unsigned char>(file[i]), 0x80) << d.file << " at " << i;
        }
        EXPECT_EQ(depth, 0) << d.file;
    }
}

TEST(HelpDocuments, TheGuideNamesEveryFunctionAndTheGeneralHelpEveryMenu) {
    const std::string guide = PlainText(ReadFile(QUILLON_RESOURCES "/template_syntax.rtf"));
    const char* functions[] = {
        "this", "clear", "tolower", "toupper", "invertcase", "change_case", "head", "tail", "mid", "delete_char",
        "delete_chars", "delete_char_type", "remove", "nodup", "nodup_chars", "nodup_str", "norepeat",
        "norepeat_str", "collapse", "collapse_str", "sort", "sorti", "sort_smart", "sort_LCID", "truncate_at",
        "truncate_at_char", "truncate_at_str", "truncate_at_char_type", "shrink_at", "shrink_at_char",
        "shrink_at_str", "shrink_at_char_type", "substring_enclosed", "substringi_enclosed", "set_at", "set",
        "set_special", "set_envvar", "set_regval", "append", "append_special", "append_envvar", "append_regval",
        "insert", "insert_special", "insert_envvar", "insert_regval", "replace", "replace_special",
        "replace_envvar", "replace_regval", "replace_range", "replace_range_special", "replace_range_envvar",
        "replace_range_regval", "to_escaped", "to_unescaped", "trim_begin", "trim_end", "trim", "trim_str_begin",
        "trim_str_end", "trim_str", "trim_begin_char_type", "trim_end_char_type", "trim_char_type", "reverse",
        "fill", "mix", "swap", "repeat"};
    // Pins the list's length, so adding or dropping a function is a visible change here too.
    EXPECT_EQ(std::size(functions), 71u);
    for (const char* f : functions) {
        const std::string name = f;
        // Named as a call ("name{") or among the forms listed after a call.
        EXPECT_TRUE(guide.find(name + "{") != std::string::npos || guide.find(" " + name + ",") != std::string::npos ||
                    guide.find(" " + name + ":") != std::string::npos)
            << f;
    }
    // These examples are searched for after PlainText has turned the RTF's escaped backslashes
    // into single ones.
    EXPECT_NE(guide.find("$&trim{}&tolower{}"), std::string::npos);
    EXPECT_NE(guide.find("/(\\d+)-(\\d+)/"), std::string::npos);

    // Headings are searched in the plain text, so RTF formatting inside a heading doesn't hide it.
    const std::string help = PlainText(ReadFile(QUILLON_RESOURCES "/quillon_help.rtf"));
    for (const char* heading : {"File menu", "Edit menu", "View menu", "Format menu", "Data menu", "Tools menu",
                                "Help menu", "Find and Replace", "Save As", "Select language pair"})
        EXPECT_NE(help.find(heading), std::string::npos) << heading;
}

} // namespace
