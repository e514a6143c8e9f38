// The open-time rewrite: golden layouts, the six-pass definition, refusals and failures that leave the file as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/detect.h"
#include "text/globals.h"
#include "text/lineend.h"
#include "tests/tmx/tmx_fixture.h"
#include "tmx/rewrite.h"

using namespace tmx_test;

namespace {

// The rewrite written the plain way. A markup pass over the input sets element content aside: the content of a
// segment (after a "<seg>" that has a unit after it) and of a seg, prop or note element (after the '>' of its start
// tag when the tag does not close itself), each up to its end tag ("</seg", "</prop" or "</note" followed by '>' or
// white space); a placeholder unit takes its place. The same pass drops a run of spaces, tabs and line breaks
// before the '>' or "/>" that ends a tag, turns another tab inside a tag (outside attribute values) into a space,
// and a run of spaces, tabs and line breaks between two tags into one space. Then the layout passes run over the
// whole text, each separately, and the contents come back with each line break (CR LF, CR or LF) written as
// "&#10;".
std::u16string ReferenceRewrite(const std::u16string& in, int style) {
    const char16_t placeholder = u'\uE000';
    const std::u16string brk = style == LineEndCRLF ? u"\r\n" : u"\n";
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    std::vector<std::u16string> contents;
    std::u16string a, b;
    enum { Text, Tag, Value, Declaration } markup = Text;
    std::u16string tag, held; // tag: the element whose start tag is read, when a seg, prop or note
    char16_t quote = 0;
    bool slash = false, afterTag = false;
    // The unit at i through the markup pass; true when it ends the start tag of a prop or note element.
    auto markupPass = [&](size_t i) {
        const char16_t c = in[i];
        if (!held.empty()) {
            if (isSpace(c)) {
                held += c;
                return false;
            }
            a += c == u'<' ? std::u16string(u" ") : held;
            held.clear();
        }
        if (markup == Text) {
            if (afterTag && isSpace(c)) {
                held = std::u16string(1, c);
                afterTag = false;
                return false;
            }
            afterTag = false;
            if (c == u'<') {
                markup = in.compare(i + 1, 1, u"!") == 0 ? Declaration : Tag;
                tag.clear();
                for (const std::u16string name : {u"seg", u"prop", u"note"}) {
                    const size_t after = i + 1 + name.size();
                    if (in.compare(i + 1, name.size(), name) == 0 && after < in.size() &&
                        (isSpace(in[after]) || in[after] == u'>' || in[after] == u'/'))
                        tag = name;
                }
                slash = false;
            }
            a += c;
            return false;
        }
        if (markup == Value || markup == Declaration) {
            if (markup == Value ? c == quote : c == u'>') {
                afterTag = markup == Declaration;
                markup = markup == Value ? Tag : Text;
            }
            a += c;
            return false;
        }
        if (isSpace(c)) {
            size_t j = i;
            while (j < in.size() && isSpace(in[j]))
                ++j;
            if (j < in.size() && (in[j] == u'>' || (in[j] == u'/' && j + 1 < in.size() && in[j + 1] == u'>'))) {
                slash = false;
                return false; // white space before the end of the tag
            }
        }
        a += c == u'\t' ? u' ' : c;
        if (c == u'"' || c == u'\'') {
            markup = Value;
            quote = c;
        } else if (c == u'>') {
            markup = Text;
            afterTag = true;
            return !slash && !tag.empty();
        }
        slash = c == u'/';
        return false;
    };
    // The content from i up to the end tag that close begins (or the end of the text), set aside; returns where it
    // ends.
    auto setAside = [&](size_t i, const std::u16string& close) {
        size_t e = i;
        while (e < in.size() && !(in.compare(e, close.size(), close) == 0 && e + close.size() < in.size() &&
                                  (in[e + close.size()] == u'>' || isSpace(in[e + close.size()]))))
            ++e;
        // A line break in an inline tag (a '<' followed by a letter, '_', ':', '/', '!', '?' or a unit above
        // U+007F, up to its '>' outside quoted values) becomes a space.
        std::u16string content;
        char16_t inTag = 0; // 0 outside a tag, '<' in it, a quote in a value
        for (size_t k = i; k < e; ++k) {
            const char16_t c = in[k];
            const char16_t next = k + 1 < in.size() ? in[k + 1] : 0;
            const bool name = next > 0x7F || std::isalpha(next) ||
                              std::u16string_view(u"/!?_:").find(next) != std::u16string_view::npos;
            if (c == u'<' && name)
                inTag = u'<';
            else if (inTag == u'<' && c == u'>')
                inTag = 0;
            else if (inTag == u'<' && (c == u'"' || c == u'\''))
                inTag = c;
            else if (inTag != 0 && c == inTag)
                inTag = u'<';
            if (c == u'\r' && k + 1 < e && in[k + 1] == u'\n')
                ++k;
            if (c == u'\r' || c == u'\n')
                content += inTag ? u" " : u"&#10;";
            else
                content += c;
        }
        contents.push_back(content);
        a += placeholder;
        markup = Text;
        afterTag = false;
        return e;
    };
    for (size_t i = 0; i < in.size();) {
        if (in.compare(i, 5, u"<seg>") == 0 && i + 5 < in.size()) {
            for (size_t k = 0; k < 5; ++k)
                markupPass(i + k);
            i = setAside(i + 5, u"</seg");
            continue;
        }
        if (markupPass(i++))
            i = setAside(i, u"</" + tag);
    }
    a += held;
    const std::u16string text = a;
    a.clear();
    // 1: blanks at the start of every line but the first.
    bool lineStart = false;
    for (char16_t c : text) {
        if (lineStart && (c == u' ' || c == u'\t'))
            continue;
        a += c;
        lineStart = c == u'\n';
    }
    // 2: CR and LF become spaces.
    for (char16_t c : a)
        b += (c == u'\r' || c == u'\n') ? u' ' : c;
    // 3: runs of spaces.
    a.clear();
    for (size_t i = 0; i < b.size(); ++i)
        if (!(b[i] == u' ' && i > 0 && b[i - 1] == u' '))
            a += b[i];
    // 4: '>' one space '<'.
    b.clear();
    int state = 0;
    for (char16_t c : a) {
        if (state == 0) {
            b += c;
            state = c == u'>' ? 1 : 0;
        } else if (state == 1) {
            if (c == u' ') {
                state = 2;
            } else {
                b += c;
                state = 0;
            }
        } else {
            b += c == u'<' ? brk + u"<" : std::u16string(u" ") + c;
            state = 0;
        }
    }
    // 5: "><".
    a.clear();
    bool afterGt = false;
    for (char16_t c : b) {
        if (afterGt) {
            if (c == u'<')
                a += brk;
            a += c;
            afterGt = false;
        } else {
            a += c;
            afterGt = c == u'>';
        }
    }
    // 6 (segments joined onto one line) has nothing left to join: the content of every segment was set aside.
    b = a;
    a.clear();
    size_t next = 0;
    for (char16_t c : b)
        if (c == placeholder)
            a += contents[next++];
        else
            a += c;
    return a;
}

std::u16string Rewrite(const ScratchFolder& folder, std::u16string_view text, int style, int* result = nullptr) {
    const std::string path = folder.Path("file.tmx");
    WriteFile(path, Bytes(text));
    const int r = RewriteTmxLayout(path.c_str(), style);
    if (result)
        *result = r;
    return ReadUnits(path);
}

// The names in a folder.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class RewriteTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }
    ScratchFolder folder;
};

// Real-world layouts, each an input file and the expected result (UTF-8 here, UTF-16 on disk).
TEST_F(RewriteTest, GoldenLayouts) {
    const char* const names[] = {"one_unit_per_line", "pretty_printed", "single_line", "attribute_order",
                                 "comments_cdata",    "inline_tags",    "utf8_declaration"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::u16string input = FromUtf8(ReadFile(DataPath(std::string("layouts/") + name + ".tmx")));
        const std::u16string expected = FromUtf8(ReadFile(DataPath(std::string("layouts/") + name + ".out")));
        ASSERT_FALSE(input.empty());
        const std::u16string text = u"\uFEFF" + input;
        const int style = text.find(u"\r\n") != std::u16string::npos ? LineEndCRLF : LineEndLF;
        int result = 0;
        const std::u16string got = Rewrite(folder, text, style, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ToUtf8(got), ToUtf8(u"\uFEFF" + expected));
        EXPECT_EQ(got, ReferenceRewrite(text, style));
    }
}

TEST_F(RewriteTest, DocumentedCases) {
    struct Case {
        std::u16string in;
        int style;
        std::u16string out;
    } cases[] = {
        // Segment content stays as it stands: spaces (runs, between inline tags, leading) are kept, and each line
        // break (CR LF, LF or CR) becomes "&#10;", leading blanks of the next line kept.
        {u"<tu><tuv xml:lang=\"en\"><seg>a <b>x</b> <i>y</i></seg></tuv></tu>", LineEndLF,
         u"<tu>\n<tuv xml:lang=\"en\">\n<seg>a <b>x</b> <i>y</i></seg>\n</tuv>\n</tu>"},
        {u"<seg>one\r\n   two\r\nthree</seg>\r\n<x/>", LineEndCRLF, u"<seg>one&#10;   two&#10;three</seg>\r\n<x/>"},
        {u"<a>\r\n<seg>a  b</seg>", LineEndCRLF, u"<a>\r\n<seg>a  b</seg>"},
        {u"<a>\n  <seg>  <b>x</b>\n\t<i/> \n</seg>\n</a>", LineEndLF, u"<a>\n<seg>  <b>x</b>&#10;\t<i/> &#10;</seg>\n</a>"},
        {u"<seg>a\n\r\r\nb</seg>", LineEndLF, u"<seg>a&#10;&#10;&#10;b</seg>"},
        {u"<seg>   </seg>", LineEndLF, u"<seg>   </seg>"},
        // Inline tags that touch stay touching; so do a seg tag and the tag right after it.
        {u"<seg><b>x</b><i>y</i></seg>", LineEndCRLF, u"<seg><b>x</b><i>y</i></seg>"},
        // Prop and note content stays as it stands too, empty or one space included; their start tags follow the
        // layout rules, and a self-closing prop has no content.
        {u"<prop  type=\"a\">x\n  y</prop>  <note>n  n</note>", LineEndLF,
         u"<prop type=\"a\">x&#10;  y</prop>\n<note>n  n</note>"},
        {u"<prop type=\"a\"></prop><prop type='b'> </prop>\r\n<note\r\n  xml:lang=\"en\">\r\n</note>", LineEndCRLF,
         u"<prop type=\"a\"></prop>\r\n<prop type='b'> </prop>\r\n<note xml:lang=\"en\">&#10;</note>"},
        {u"<prop type=\"a\"/>\n<prop type=\"b\">x</prop>", LineEndLF, u"<prop type=\"a\"/>\n<prop type=\"b\">x</prop>"},
        {u"<props>\n<prop>\t</prop></props>", LineEndLF, u"<props>\n<prop>\t</prop>\n</props>"},
        // Between two tags a run of spaces, tabs and line breaks is one space: the tags get lines of their own.
        // Inside a tag a tab is a space (not in attribute values); text content keeps its tabs.
        {u"<tu>\t<tuv\t\txml:lang='eN-uS'>\t\n\t<seg>a\tb</seg>\t\r\n\t</tuv\t>\t</tu>", LineEndCRLF,
         u"<tu>\r\n<tuv xml:lang='eN-uS'>\r\n<seg>a\tb</seg>\r\n</tuv>\r\n</tu>"},
        // White space before the '>' or "/>" that ends a tag is dropped, in start, end and empty-element tags alike;
        // not in attribute values, comments or the declaration, nor before a '/' that does not end the tag.
        {u"<tmx \r\n><body\t>\n<tu\n>\r\n<tuv lang=\"en\"  \t>\r\n<seg >a</seg\n>\r\n</tuv \r\n>\r\n</tu\t\t>"
         u"</body   >\n</tmx\n>",
         LineEndCRLF,
         u"<tmx>\r\n<body>\r\n<tu>\r\n<tuv lang=\"en\">\r\n<seg>a</seg>\r\n</tuv>\r\n</tu>\r\n</body>\r\n"
         u"</tmx>"},
        {u"<header a=\"1\" \n/><prop type=\"x\"\t/> <note />\n<seg\r\n/><ph x=\" > \" />", LineEndLF,
         u"<header a=\"1\"/>\n<prop type=\"x\"/>\n<note/>\n<seg/>\n<ph x=\" > \"/>"},
        {u"<?xml version=\"1.0\" ?><!-- a  > --><a / b><c\t/\td>", LineEndLF,
         u"<?xml version=\"1.0\" ?>\n<!-- a > -->\n<a / b>\n<c / d>"},
        {u"<tu a=\"x\ty\">\t<x>a\tb\t</x>", LineEndLF, u"<tu a=\"x\ty\">\n<x>a\tb\t</x>"},
        // In a comment a quote opens no value.
        {u"<!-- it's\tso -->\t<a b='\t'>", LineEndLF, u"<!-- it's\tso -->\n<a b='\t'>"},
        // Outside segments, props and notes, and in a seg element with attributes, the layout rules hold as before.
        {u"<x>n  n\n  m</x>", LineEndLF, u"<x>n n m</x>"},
        // Line breaks after the last tag are dropped (one final break alone leaves a laid-out file as it is).
        {u"<a>\r\n<b>\r\n\r\n", LineEndCRLF, u"<a>\r\n<b>"},
        {u"<a>\n  <b>\n", LineEndLF, u"<a>\n<b>"},
        {u"<a>\r\n<b>\n<c>", LineEndMixed, u"<a>\n<b>\n<c>"},
        // A seg start tag with attributes starts a segment like "<seg>"; so does one with white space before its
        // '>'. The end tag may have white space before its '>' too.
        {u"<tuv>\n<seg xml:space=\"preserve\">  a <b>x</b>\n <i>y</i>  </seg>\n</tuv>", LineEndLF,
         u"<tuv>\n<seg xml:space=\"preserve\">  a <b>x</b>&#10; <i>y</i>  </seg>\n</tuv>"},
        {u"<seg\n  xml:space='preserve'\ta=\">\"\n>a  b</seg\r\n><x/>", LineEndCRLF,
         u"<seg xml:space='preserve' a=\">\">a  b</seg>\r\n<x/>"},
        {u"<seg >a  b</seg ><prop type=\"p\" >c  d</prop\t><note\n>e  f</note\n>", LineEndLF,
         u"<seg>a  b</seg>\n<prop type=\"p\">c  d</prop>\n<note>e  f</note>"},
        // In an inline tag of segment content a line break is a space, in attribute values too; a '<' that starts
        // no tag is text.
        {u"<seg>a\n<ph\r\nx=\"1\"\n/>\n<bpt i='1\n2' x=\">\r\n\"\r>b a < b\n</seg>", LineEndLF,
         u"<seg>a&#10;<ph x=\"1\" />&#10;<bpt i='1 2' x=\"> \" >b a < b&#10;</seg>"},
        // Only the element's own end tag ends its content.
        {u"<seg>a</segment> </seg2> b</seg>", LineEndLF, u"<seg>a</segment> </seg2> b</seg>"},
        // Lines of a CR-only file are turned into spaces, so their words stay apart; in a segment a CR is a break.
        {u"<seg>one\rtwo</seg>\r<x/>", LineEndCR, u"<seg>one&#10;two</seg>\n<x/>"},
        {u"<p>one\rtwo</p>\r<x/>", LineEndCR, u"<p>one two</p>\n<x/>"},
        // A '>' held after another '>' keeps the space; a second '>' clears pass 5's flag.
        {u"a>> <b>><c", LineEndLF, u"a>> <b>><c"},
        // "<seg>" at the very end of the text (nothing after it) does not start joining.
        {u"<x>\n<seg>", LineEndLF, u"<x>\n<seg>"},
        {u"", LineEndLF, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.in));
        EXPECT_EQ(ToUtf8(ReferenceRewrite(c.in, c.style)), ToUtf8(c.out));
        if (c.in.empty())
            continue; // an empty file is refused (see Refusals)
        EXPECT_EQ(ToUtf8(Rewrite(folder, c.in, c.style)), ToUtf8(c.out));
    }
}

// The streaming rewrite against the six passes on random texts over the units that matter, long enough to cross
// the rewrite's block boundaries.
TEST_F(RewriteTest, MatchesTheSixPasses) {
    const std::u16string alphabet = u"<>  \t\r\nsegx/<>\"'!";
    std::mt19937 rng(12345);
    for (int round = 0; round < 262; ++round) {
        const size_t n = round < 250 ? 1 + rng() % 200 : 200000 + rng() % 400000;
        std::u16string text(n, u' ');
        for (char16_t& c : text)
            c = alphabet[rng() % alphabet.size()];
        if (round % 3 == 0) { // plant seg tags, with and without attributes
            const char16_t* const tags[] = {u"<seg>", u"</seg", u"<seg ", u"<seg\t", u" a=''"};
            for (size_t i = 0; i + 6 < n; i += 1 + rng() % 40)
                text.replace(i, 5, tags[rng() % 5], 5);
        }
        if (round % 3 == 1) { // plant prop and note tags
            const char16_t* const tags[] = {u"<prop", u"</pro", u"<note", u"</not", u"p>\t\t", u"e>  <"};
            for (size_t i = 0; i + 6 < n; i += 1 + rng() % 40)
                text.replace(i, 5, tags[rng() % 6], 5);
        }
        text[0] = u'a'; // no accidental byte-order mark question
        const int style = round % 2 ? LineEndCRLF : LineEndLF;
        int result = 0;
        const std::u16string got = Rewrite(folder, text, style, &result);
        ASSERT_EQ(result, 1);
        ASSERT_EQ(got, ReferenceRewrite(text, style)) << "round " << round;
    }
}

// Style -1: the style of the file's own line ends, found while the file is read, gives the bytes the whole
// file's style gives, also where the first block (2^18 units) says otherwise and the file is rewritten again.
TEST_F(RewriteTest, OwnLineEndStyleFoundAsTheFileIsRead) {
    constexpr size_t kBlock = size_t(1) << 18;
    const struct {
        std::vector<std::pair<size_t, std::u16string>> ends; // unit position, line end
        int style;                                            // of the whole file
    } cases[] = {
        {{{40, u"\r\n"}, {kBlock + 9, u"\r\n"}}, LineEndCRLF},
        {{{40, u"\n"}, {900, u"\n"}}, LineEndLF},
        {{{40, u"\r"}}, LineEndCR},
        {{{40, u"\n\r"}}, LineEndLFCR},
        {{}, LineEndNone},
        // The first block says CR LF, a later lone LF makes the whole mixed.
        {{{40, u"\r\n"}, {kBlock + 9, u"\n"}, {kBlock + 90, u"\n\r"}}, LineEndMixed},
        // No break in the first block; CR LF later, or a pair cut by the block boundary.
        {{{kBlock + 9, u"\r\n"}}, LineEndCRLF},
        {{{kBlock - 1, u"\r\n"}}, LineEndCRLF},
    };
    for (const auto& c : cases) {
        std::u16string text = u"\uFEFF<tmx>";
        while (text.size() < kBlock + 200)
            text += u"<tu> <tuv><seg>a  b</seg></tuv>  </tu>";
        for (const auto& [at, end] : c.ends)
            text.replace(at, end.size(), end);
        ASSERT_EQ(DetectLineEndStyleW(text.data(), int64_t(text.size())), c.style);
        int expectedResult = 0, result = 0;
        const std::u16string expected = Rewrite(folder, text, c.style, &expectedResult);
        const std::u16string got = Rewrite(folder, text, -1, &result);
        EXPECT_EQ(expectedResult, 1);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(got == expected) << "style " << c.style;
        EXPECT_EQ(FolderEntries(folder.Folder()), std::vector<std::string>{"file.tmx"});
    }
}

// A file of a few blocks: each block read moves the progress on, and the pass ends at the whole.
TEST_F(RewriteTest, ReportsHowMuchOfTheFileEachPassHasRead) {
    constexpr size_t kBlock = size_t(1) << 18;
    std::u16string text = u"\uFEFF<tmx>";
    while (text.size() < 3 * kBlock)
        text += u"<tu> <tuv><seg>a  b</seg></tuv>  </tu>";
    const std::string path = WriteUtf16(folder, "progress.tmx", text);
    std::vector<int> steps;
    ASSERT_EQ(RewriteTmxLayout(path.c_str(), LineEndNone, [&](int step, int total, int flag) {
                  EXPECT_EQ(total, 1000);
                  EXPECT_EQ(flag, 1);
                  steps.push_back(step);
              }),
              1);
    ASSERT_EQ(steps.size(), (text.size() + kBlock - 1) / kBlock);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_GT(steps[0], 0);
    EXPECT_EQ(steps.back(), 1000);
}

TEST_F(RewriteTest, Refusals) {
    const std::string path = folder.Path("file.tmx");
    // Big-endian text: with its mark, and without one.
    const std::string bigEndianMark = std::string("\xFE\xFF\0<\0a\0>\0 \0 \0<\0b\0>", 18);
    const std::string bigEndian = std::string("\0<\0t\0u\0>\0 \0 \0<\0t\0u\0v\0>\0x\0y", 26);
    for (const std::string& bytes : {bigEndianMark, bigEndian, std::string()}) {
        WriteFile(path, bytes);
        EXPECT_EQ(RewriteTmxLayout(path.c_str(), LineEndCRLF), 0);
        EXPECT_EQ(ReadFile(path), bytes);
    }
    // 2^31 units or more (a sparse file): refused before anything is read; the language scan refuses it too.
    WriteFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), off_t(1) << 32), 0);
    EXPECT_EQ(RewriteTmxLayout(path.c_str(), LineEndCRLF), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(1) << 32);
    CStrArrayW languages;
    EXPECT_EQ(CollectFileLanguages(W(FromUtf8(path)), languages), 0);
    EXPECT_EQ(RewriteTmxLayout(folder.Path("missing.tmx").c_str(), LineEndCRLF), 0);
    EXPECT_EQ(RewriteTmxLayout(folder.Folder().c_str(), LineEndCRLF), 0);
    EXPECT_EQ(RewriteTmxLayout(nullptr, LineEndCRLF), 0);
    EXPECT_EQ(FolderEntries(folder.Folder()), std::vector<std::string>{"file.tmx"});
}

TEST_F(RewriteTest, KeepsModeAndRewritesThroughALink) {
    const std::string target = WriteUtf16(folder, "real.tmx", u"<a>  <b>");
    chmod(target.c_str(), 0640);
    const std::string link = folder.Path("link.tmx");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(RewriteTmxLayout(link.c_str(), LineEndLF), 1);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadUnits(target), u"\uFEFF<a>\n<b>");
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(folder.Folder()), (std::vector<std::string>{"link.tmx", "real.tmx"}));
}

// Runs the rewrite in a child process prepared by prepare; the child's exit code is the rewrite's result.
template <typename Prepare> int RewriteInChild(const std::string& path, Prepare prepare) {
    const pid_t pid = fork();
    if (pid == 0) {
        prepare();
        _exit(RewriteTmxLayout(path.c_str(), LineEndCRLF));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::u16string LargeText() {
    std::u16string text = u"\uFEFF<tmx>\r\n<body>\r\n";
    for (int i = 0; i < 20000; ++i)
        text += u"  <tu>  <tuv lang=\"en\"> <seg>text of a unit</seg> </tuv> </tu>\r\n";
    return text + u"</body>\r\n</tmx>\r\n";
}

TEST_F(RewriteTest, FullDiskLeavesTheFileAsItWas) {
    const std::string path = folder.Path("big.tmx");
    const std::string original = Bytes(LargeText());
    WriteFile(path, original);
    // Writes beyond 64 KiB fail as on a full disk.
    const int result = RewriteInChild(path, [] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(FolderEntries(folder.Folder()), std::vector<std::string>{"big.tmx"});
}

TEST_F(RewriteTest, UnwritableFolderLeavesTheFileAsItWas) {
    const std::string path = folder.Path("file.tmx");
    const std::string original = Bytes(LargeText());
    WriteFile(path, original);
    chmod(path.c_str(), 0644);
    chmod(folder.Folder().c_str(), 0555);
    // The folder cannot be written by the user the child runs as (root drops to an unprivileged user).
    const int result = RewriteInChild(path, [] {
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (setgid(gid) != 0 || setuid(uid) != 0)
                _exit(99);
        }
    });
    chmod(folder.Folder().c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(FolderEntries(folder.Folder()), std::vector<std::string>{"file.tmx"});
}

// A file in the layout already (as every file that was opened once or saved), also with one final line break, is
// not written again: it opens from a folder its user cannot write, and keeps its inode and times. A difference
// anywhere, even past the first blocks or only a second final line break, is rewritten whole.
TEST_F(RewriteTest, AFileInTheLayoutIsLeftUntouched) {
    const std::u16string laid = ReferenceRewrite(LargeText(), LineEndCRLF);
    ASSERT_EQ(ReferenceRewrite(laid, LineEndCRLF), laid);
    const std::string path = folder.Path("file.tmx");
    WriteFile(path, Bytes(laid + u"\r\n"));
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    chmod(path.c_str(), 0644);
    chmod(folder.Folder().c_str(), 0555);
    const int result = RewriteInChild(path, [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
    });
    chmod(folder.Folder().c_str(), 0755);
    EXPECT_EQ(result, 1);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ReadUnits(path), laid + u"\r\n");
    EXPECT_EQ(FolderEntries(folder.Folder()), std::vector<std::string>{"file.tmx"});

    const size_t lastBlock = laid.size() - 100, secondBlock = (size_t(1) << 18) + 3;
    const std::u16string variants[] = {
        laid + u"\r\n\r\n",
        laid + u"\n",
        laid.substr(0, lastBlock) + u"  " + laid.substr(lastBlock),
        laid.substr(0, secondBlock) + u"\r\n  " + laid.substr(secondBlock),
        laid + u" ",
    };
    for (const std::u16string& text : variants) {
        int rewritten = 0;
        EXPECT_EQ(Rewrite(folder, text, LineEndCRLF, &rewritten), ReferenceRewrite(text, LineEndCRLF));
        EXPECT_EQ(rewritten, 1);
    }
}

} // namespace
