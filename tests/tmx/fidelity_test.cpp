// Data fidelity as an independent XML parser sees it: segment texts survive opening and saving unchanged, and texts
// that users type are kept as well-formed segment content that reads back as they were meant.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/tmx/tmx_fixture.h"
#include "tests/xml_parsers.h"
#include "text/globals.h"
#include "text/lineend.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"
#include "tmx/segcontent.h"
#include "tmx/writers.h"

using namespace tmx_test;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Shapes met in real translation memories: segments over several lines (CR LF and LF), leading and repeated
// spaces, a space between two inline tags, a whitespace-only segment, a tab, and references.
const char16_t kRealWorld[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    u"<tmx version=\"1.4\">\r\n"
    u"  <header creationtool=\"t\" srclang=\"en-US\" datatype=\"plaintext\">\r\n"
    u"    <prop type=\"x-note\">kept  as   the layout says</prop>\r\n"
    u"  </header>\r\n"
    u"  <body>\r\n"
    u"    <tu tuid=\"1\">\r\n"
    u"      <tuv xml:lang=\"en-US\">\r\n"
    u"        <seg>First line\r\nSecond line</seg>\r\n"
    u"      </tuv>\r\n"
    u"      <tuv xml:lang=\"de-DE\"><seg>Erste Zeile\nZweite Zeile\n</seg></tuv>\r\n"
    u"    </tu>\r\n"
    u"    <tu tuid=\"2\">\r\n"
    u"      <tuv xml:lang=\"en-US\"><seg>  Leading double space,  and  runs </seg></tuv>\r\n"
    u"      <tuv xml:lang=\"de-DE\"><seg>Klicken <bpt i=\"1\">&lt;b&gt;</bpt> <ept i=\"1\">&lt;/b&gt;</ept> "
    u"<ph x=\"2\"/>  jetzt</seg></tuv>\r\n"
    u"    </tu>\r\n"
    u"    <tu tuid=\"3\">\r\n"
    u"      <tuv xml:lang=\"en-US\">\r\n"
    u"        <seg>one\r\n"
    u"   two &amp; a half\r\n"
    u"three</seg>\r\n"
    u"      </tuv>\r\n"
    u"      <tuv xml:lang=\"de-DE\"><seg>   </seg></tuv>\r\n"
    u"    </tu>\r\n"
    u"    <tu tuid=\"4\">\r\n"
    u"      <tuv xml:lang=\"en-US\"><seg>tab\there &#10;and&#xA0;nbsp</seg></tuv>\r\n"
    u"      <tuv xml:lang=\"de-DE\"><seg><bpt i=\"1\">{\\b </bpt>fett<ept i=\"1\">}</ept>\r\n"
    u"</seg></tuv>\r\n"
    u"    </tu>\r\n"
    u"  </body>\r\n"
    u"</tmx>\r\n";

class FidelityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }

    // Opens the file as the editor does (rewrite, then load for en-US/de-DE).
    void Open(const std::string& path) {
        ASSERT_EQ(RewriteTmxLayout(path.c_str(), LineEndCRLF), 1);
        ASSERT_EQ(model.LoadTmx(W(path), W(u"en-US"), W(u"de-DE")), 1);
    }
    std::string Save(const char* name) {
        const std::string path = folder.Path(name);
        EXPECT_EQ(SaveFullTmx(model, W(path)), 1);
        return path;
    }
    // Python's reading of every segment; the file must be well-formed for libxml2 too.
    std::vector<std::string> ParsedSegments(const std::string& path) {
        std::string output;
        EXPECT_EQ(xml_parsers::Xmllint(path, output), 0) << output;
        EXPECT_EQ(xml_parsers::PythonSegments(path, output), 0) << output;
        return Lines(output);
    }

    ScratchFolder folder;
    CTmxModel model;
};

TEST_F(FidelityTest, OpeningAndSavingKeepsEverySegmentText) {
    const std::string original = WriteUtf16(folder, "original.tmx", kRealWorld);
    const std::vector<std::string> before = ParsedSegments(original);
    ASSERT_EQ(before.size(), 8u);
    EXPECT_EQ(before[0], R"(["First line\nSecond line", "First line\nSecond line"])");
    const std::string opened = WriteUtf16(folder, "opened.tmx", kRealWorld);
    Open(opened);
    EXPECT_EQ(ParsedSegments(opened), before); // the rewritten file itself
    EXPECT_EQ(ParsedSegments(Save("saved.tmx")), before);

    // What the model shows: the line break as the reference, spaces as they stand.
    CStrW text;
    model.GetRowSourceText(0, text);
    EXPECT_EQ(ToUtf8(U(text)), "First line&#10;Second line");
    model.GetRowTargetText(2, text);
    EXPECT_EQ(ToUtf8(U(text)), "   ");
    model.GetRowTargetText(1, text);
    EXPECT_EQ(ToUtf8(U(text)),
              "Klicken <bpt i=\"1\">&lt;b&gt;</bpt> <ept i=\"1\">&lt;/b&gt;</ept> <ph x=\"2\"/>  jetzt");
    // With the tags removed the reference reads as the line break; saved escaped, it is still that line break.
    model.RemoveXmlAllRows(1);
    model.GetRowSourceText(2, text);
    EXPECT_EQ(ToUtf8(U(text)), "one\n two & a half\nthree");
    const std::vector<std::string> cleaned = ParsedSegments(Save("cleaned.tmx"));
    ASSERT_EQ(cleaned.size(), 8u);
    EXPECT_EQ(cleaned[4], R"(["one\n two & a half\nthree", "one\n two &amp; a half\nthree"])");
}

// The monolingual and tab-delimited exports show the reference as they show a line break: as a space.
TEST_F(FidelityTest, TextExportsShowTheLineBreakReferenceAsASpace) {
    const std::string path = WriteUtf16(folder, "file.tmx", kRealWorld);
    Open(path);
    const std::string exported = folder.Path("source.txt");
    ASSERT_EQ(ExportSourceTxt(model, W(exported)), 1);
    const std::u16string units = ReadUnits(exported);
    EXPECT_EQ(ToUtf8(units.substr(1)), "First line Second line\r\n Leading double space, and runs \r\n"
                                       "one two &amp; a half three\r\ntab here and&#xA0;nbsp\r\n");
}

TEST_F(FidelityTest, TypedTextsBecomeWellFormedSegmentContent) {
    const struct {
        const char16_t* typed;
        const char16_t* kept;
    } cases[] = {
        {u"Tom & Jerry <3", u"Tom &amp; Jerry &lt;3"},
        {u"a &amp; b", u"a &amp; b"},
        {u"<ph x=\"1\"/>x", u"<ph x=\"1\"/>x"},
        {u"&#x1F600; &#65; &lt;&gt;&quot;&apos;", u"&#x1F600; &#65; &lt;&gt;&quot;&apos;"},
        {u"& ;", u"&amp; ;"},
        {u"<", u"&lt;"},
        {u"<b x=\">", u"&lt;b x=\">"},
        // References to no XML character, entities a TMX file does not declare, broken references.
        {u"&#0; &#xD800; &#x110000; &#; &#x; &#12a; &nbsp; &AMP; &amp", u"&amp;#0; &amp;#xD800; &amp;#x110000; "
                                                                        u"&amp;#; &amp;#x; &amp;#12a; &amp;nbsp; "
                                                                        u"&amp;AMP; &amp;amp"},
        // Tags must pair up and nest; an end tag closes the nearest open tag of its name.
        {u"<b>bold</b> <i>open", u"<b>bold</b> &lt;i>open"},
        {u"close</i> <b><i>x</b>", u"close&lt;/i> <b>&lt;i>x</b>"},
        // Past sixteen open names as well: an end tag of no open name, the nearest of its name, tags left open.
        {u"<a><b><c><d><e><f><g><h><i><j><k><l><m><n><o><p><q><r>x</z></q></c>",
         u"&lt;a>&lt;b><c>&lt;d>&lt;e>&lt;f>&lt;g>&lt;h>&lt;i>&lt;j>&lt;k>&lt;l>&lt;m>&lt;n>&lt;o>&lt;p><q>&lt;r>x&lt;/z></q></c>"},
        {u"<bpt i=\"1\">&lt;b&gt;</bpt>x<ept i='1'>&lt;/b&gt;</ept >", u"<bpt i=\"1\">&lt;b&gt;</bpt>x<ept i='1'>&lt;/b&gt;</ept >"},
        // Attributes: quoted, separated, unique, no '<' and only references for '&'; names without a prefix but
        // "xml".
        {u"<ph x=1/>", u"&lt;ph x=1/>"},
        {u"<ph a=\"1\"b=\"2\"/>", u"&lt;ph a=\"1\"b=\"2\"/>"},
        {u"<ph a=\"1\" a=\"2\"/>", u"&lt;ph a=\"1\" a=\"2\"/>"},
        {u"<ph a=\"<\"/> <ph a=\"&\"/> <ph a=\"&amp;\"/>", u"&lt;ph a=\"&lt;\"/> &lt;ph a=\"&amp;\"/> <ph a=\"&amp;\"/>"},
        {u"<hi xml:lang=\"de\">x</hi><x:y/><ph p:a=\"1\"/>", u"<hi xml:lang=\"de\">x</hi>&lt;x:y/>&lt;ph p:a=\"1\"/>"},
        // Not tags at all: comments, instructions, sections, spaces after '<', a name starting with a digit.
        {u"<!-- c --><?pi?><![CDATA[x]]>< b><1>", u"&lt;!-- c -->&lt;?pi?>&lt;![CDATA[x]]&gt;&lt; b>&lt;1>"},
        {u"a ]]> b > c", u"a ]]&gt; b > c"},
        {u"</seg>text<seg>", u"&lt;/seg>text&lt;seg>"},
        {u"\u00E9l\u00E8ve <\u00E9t\u00E9>x</\u00E9t\u00E9>", u"\u00E9l\u00E8ve <\u00E9t\u00E9>x</\u00E9t\u00E9>"},
        {u"plain text", u"plain text"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.typed));
        const CStrW kept = MakeWellFormedSegmentContent(W(c.typed));
        EXPECT_EQ(ToUtf8(U(kept)), ToUtf8(c.kept));
        EXPECT_EQ(ToUtf8(U(MakeWellFormedSegmentContent(kept))), ToUtf8(c.kept)); // well-formed stays as it is
    }
}

// Texts set through the model's editing operations (the grid's, the detailed view's, paste and replace) and inserted
// rows are saved so that a parser reads them as the user meant them.
TEST_F(FidelityTest, TypedTextsReadBackAsMeant) {
    const std::string path = WriteUtf16(folder, "file.tmx", kRealWorld);
    Open(path);
    const struct {
        const char16_t* typed;
        const char* parsed; // the parser's text and the content serialised again
    } cases[] = {
        {u"Tom & Jerry <3", R"(["Tom & Jerry <3", "Tom &amp; Jerry &lt;3"])"},
        {u"a &amp; b", R"(["a & b", "a &amp; b"])"},
        {u"<ph x=\"1\"/>x", R"(["x", "<ph x=\"1\" />x"])"},
        {u"&#x1F600;", "[\"\U0001F600\", \"\U0001F600\"]"},
        {u"& ;", R"(["& ;", "&amp; ;"])"},
        {u"<", R"(["<", "&lt;"])"},
        {u"<b x=\">", R"(["<b x=\">", "&lt;b x=\"&gt;"])"},
    };
    ASSERT_EQ(model.GetRowCount(), 4);
    int row = 0;
    for (const auto& c : cases) {
        // Alternately through a unit row's source and target, then inserted rows' texts.
        if (row < 4) {
            ASSERT_EQ(model.SetViewRowSourceText(row, W(c.typed)), 1);
            ASSERT_EQ(model.SetViewRowTargetText(row, W(c.typed)), 1);
        } else {
            ASSERT_EQ(model.InsertRow(-2, W(c.typed), W(u"")), 1);
            ASSERT_EQ(model.SetRowTargetText(model.GetRowCount() - 1, W(c.typed)), 1);
        }
        ++row;
    }
    const std::vector<std::string> parsed = ParsedSegments(Save("saved.tmx"));
    ASSERT_EQ(parsed.size(), 2 * std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(ToUtf8(cases[k].typed));
        EXPECT_EQ(parsed[2 * k], cases[k].parsed);
        EXPECT_EQ(parsed[2 * k + 1], cases[k].parsed);
    }
    // A segment whose XML tags are removed holds plain text, which the writer escapes: it is kept as typed.
    model.RemoveRowSourceXml(0, 1);
    ASSERT_EQ(model.SetRowSourceText(0, W(u"x & <y>")), 1);
    CStrW text;
    model.GetRowSourceText(0, text);
    EXPECT_EQ(ToUtf8(U(text)), "x & <y>");
    const std::vector<std::string> plain = ParsedSegments(Save("plain.tmx"));
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain[0], R"(["x & <y>", "x &amp; &lt;y&gt;"])");
}

// Removing XML tags turns a segment's text into plain text (which the writers escape), and restoring an inserted row
// turns it back into segment content: neither changes what a parser reads of a typed text.
TEST_F(FidelityTest, TagRemovalAndRestoringKeepWhatTypedTextsRead) {
    const std::string path = WriteUtf16(folder, "file.tmx", kRealWorld);
    Open(path);
    ASSERT_EQ(model.SetRowSourceText(0, W(u"Tom & Jerry <3")), 1);
    ASSERT_EQ(model.InsertRow(-2, W(u"x < y & z"), W(u"a <b>bold</b> &amp; c")), 1);
    model.RemoveXmlAllRows(1);
    CStrW text;
    model.GetRowSourceText(4, text);
    EXPECT_EQ(ToUtf8(U(text)), "x < y & z");
    std::vector<std::string> parsed = ParsedSegments(Save("removed.tmx"));
    ASSERT_EQ(parsed.size(), 10u);
    EXPECT_EQ(parsed[0], R"(["Tom & Jerry <3", "Tom &amp; Jerry &lt;3"])");
    EXPECT_EQ(parsed[8], R"(["x < y & z", "x &lt; y &amp; z"])");
    EXPECT_EQ(parsed[9], R"(["a bold & c", "a bold &amp; c"])");

    model.RestoreAllRows();
    model.GetRowSourceText(4, text);
    EXPECT_EQ(ToUtf8(U(text)), "x &lt; y &amp; z");
    parsed = ParsedSegments(Save("restored.tmx"));
    ASSERT_EQ(parsed.size(), 10u);
    EXPECT_EQ(parsed[0], R"(["First line\nSecond line", "First line\nSecond line"])");
    EXPECT_EQ(parsed[8], R"(["x < y & z", "x &lt; y &amp; z"])");
    EXPECT_EQ(parsed[9], R"(["a bold & c", "a bold &amp; c"])");
}

} // namespace
