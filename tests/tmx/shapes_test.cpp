// Memories as other tools write them: the language attribute anywhere in the tuv tag, in either quotes, with tabs
// and line breaks between attributes and between tags, props and notes of any shape. Opened, edited and saved, they
// read back in Python's XML parser as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/tmx/tmx_fixture.h"
#include "tests/xml_parsers.h"
#include "text/globals.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"
#include "tmx/writers.h"

using namespace tmx_test;

namespace {

// One of each shape. Units 1 to 5 hold both en-US and cs-CZ (in other letter case too); unit 6 lacks cs-CZ.
const char16_t kShapes[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    u"<tmx version=\"1.4\">\r\n"
    u"<header creationtool=\"Tool\" srclang=\"en-US\" adminlang=\"en-US\" datatype=\"rtf\" o-tmf=\"x\" "
    u"segtype=\"sentence\" creationtoolversion=\"1\">\r\n"
    u"  <prop type=\"RTFFontTable\">{\\fonttbl\r\n{\\f1 \\fmodern Courier New;}\r\n  {\\f2 Arial;}}</prop>\r\n"
    u"  <prop type=\"RTFStyleSheet\">{\\stylesheet\n{\\St \\s0 {\\StN Normal}}}</prop>\r\n"
    u"  <prop type=\"x-empty\"></prop>\r\n"
    u"  <prop type=\"x-space\"> </prop>\r\n"
    u"  <note>Licence:\r\n  free to use.\r\n</note>\r\n"
    u"</header>\r\n<body>\r\n"
    // 1: the form of an edited segment in a common project memory: xml:lang first, changeid and changedate after.
    u"<tu tuid=\"1\">\r\n"
    u"  <tuv xml:lang=\"en-US\" changeid=\"x\" changedate=\"20191015T103949Z\">\r\n    <seg>One</seg>\r\n  </tuv>\r\n"
    u"  <tuv xml:lang=\"cs-CZ\" changeid=\"x\" changedate=\"20191015T103949Z\">\r\n    <seg>Jedna</seg>\r\n  </tuv>\r\n"
    u"</tu>\r\n"
    // 2: another attribute first; a note on several lines with LF; an empty note.
    u"<tu tuid=\"2\">\r\n  <note>first line\nsecond line</note>\r\n  <note></note>\r\n"
    u"  <tuv creationid=\"a\" xml:lang=\"en-US\"><seg>Two <ph x=\"1\"/>&amp;\tmore</seg></tuv>\r\n"
    u"  <tuv creationid=\"a\" xml:lang=\"cs-cz\"><seg>Dva</seg></tuv>\r\n</tu>\r\n"
    // 3: the older lang attribute.
    u"<tu tuid=\"3\"><tuv lang=\"EN-US\"><seg>Three</seg></tuv><tuv lang=\"CS-CZ\"><seg>Tri</seg></tuv></tu>\r\n"
    // 4: single quotes, tabs and line breaks between attributes.
    u"<tu tuid=\"4\">\r\n\t<tuv\t\txml:lang='eN-uS'>\r\n\t\t<seg>Four</seg>\r\n\t</tuv>\r\n"
    u"\t<tuv\r\n\t\txml:lang='cs-CZ'\r\n\t\tcreationid=\"b\">\r\n\t\t<seg>Ctyri</seg>\r\n\t</tuv>\r\n</tu>\r\n"
    // 5: a tab after <tu>, a tab inside the end tag, a tab at the end of the seg line; props of the unit.
    u"<tu tuid=\"5\">\t<tuv xml:lang=\"en-US\">\r\n<prop type=\"x-empty\"></prop>\r\n"
    u"<prop type=\"x-space\"> </prop>\r\n"
    u"<seg>Five</seg>\t\r\n</tuv\t>\t<tuv xml:lang=\"cs-CZ\">\r\n<seg>Pet</seg>\t\r\n</tuv>\r\n</tu>\r\n"
    // 6: no cs-CZ variant: not loaded, written back as it stands.
    u"<tu tuid=\"6\"><tuv xml:lang=\"en-US\"><seg>Six</seg></tuv>"
    u"<tuv xml:lang=\"de-DE\"><seg>Sechs</seg></tuv></tu>\r\n"
    u"</body>\r\n</tmx>\r\n";

// What Python's parser reads of a TMX file, one line per item: the header's and each unit's attributes, props and
// notes, each variant's attributes and the attributes and content of its seg element (inline markup serialised
// again).
int PythonItems(const std::string& path, std::string& output) {
    static const char* const kScript = R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
def inner(e):
    return (e.text or '') + ''.join(ET.tostring(c, encoding='unicode') for c in e)
def items(e, depth):
    for c in e:
        if c.tag in ('prop', 'note'):
            print(json.dumps([depth, c.tag, sorted(c.attrib.items()), c.text or ''], ensure_ascii=False))
        elif c.tag == 'seg':
            print(json.dumps([depth, 'seg', sorted(c.attrib.items()), inner(c)], ensure_ascii=False))
        elif c.tag in ('header', 'tu', 'tuv'):
            print(json.dumps([depth, c.tag, sorted(c.attrib.items())], ensure_ascii=False))
            items(c, depth + 1)
        elif c.tag == 'body':
            items(c, depth)
items(root, 0)
)";
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return xml_parsers::Run({python, "-c", kScript, path}, output);
}

std::string Items(const std::string& path) {
    std::string out;
    EXPECT_EQ(PythonItems(path, out), 0) << out;
    return out;
}

class ShapesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }

    // Writes the memory, keeps a copy as written, opens it (rewrite, scan, load for en-US / cs-CZ).
    void Open(const std::u16string& text) {
        original = WriteUtf16(folder, "original.tmx", text);
        path = WriteUtf16(folder, "memory.tmx", text);
        ASSERT_EQ(RewriteTmxLayout(path.c_str(), -1), 1);
        CStrArrayW codes;
        CollectFileLanguages(W(path), codes);
        languages.clear();
        for (int i = 0; i < codes.GetCount(); ++i)
            languages.push_back(ToUtf8(U(*codes.ElementAt(i))));
        ASSERT_EQ(model.LoadTmx(W(path), W(u"en-US"), W(u"cs-CZ")), 1);
    }
    std::string Cell(int column, int r) const {
        CStrW out;
        model.GetRowCellText(column, out, r);
        return ToUtf8(U(out));
    }
    ScratchFolder folder;
    std::string original, path;
    std::vector<std::string> languages;
    CTmxModel model;
};

TEST_F(ShapesTest, ScanLoadAndUnchangedSave) {
    Open(kShapes);
    EXPECT_EQ(languages, (std::vector<std::string>{"cs-CZ", "de-DE", "en-US"}));
    ASSERT_EQ(model.GetRowCount(), 5);
    const char* const texts[][2] = {{"One", "Jedna"}, {"Two <ph x=\"1\"/>&amp;\tmore", "Dva"}, {"Three", "Tri"}, {"Four", "Ctyri"},
                                    {"Five", "Pet"}};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(Cell(0, r), texts[r][0]) << r;
        EXPECT_EQ(Cell(1, r), texts[r][1]) << r;
    }
    // The unit's props, empty and one space, read as they stand.
    CStrArrayTable props;
    ASSERT_EQ(model.ParseUnitProps(4, props), 2);
    EXPECT_EQ(U(*props.ElementAt(0)->ElementAt(1)), u"");
    EXPECT_EQ(U(*props.ElementAt(1)->ElementAt(1)), u" ");

    const std::string saved = folder.Path("saved.tmx");
    ASSERT_EQ(SaveFullTmx(model, W((saved))), 1);
    const std::string before = Items(original);
    EXPECT_NE(before.find("Licence:\\n  free to use.\\n"), std::string::npos) << before;
    EXPECT_EQ(Items(saved), before);
    EXPECT_EQ(Items(path), before); // the rewritten file itself
}

// An edit saves into the variant of its language; the pair, source and target writers keep the right variants.
TEST_F(ShapesTest, EditsAndVariantWriters) {
    Open(kShapes);
    ASSERT_EQ(model.GetRowCount(), 5);
    for (int r = 0; r < 5; ++r)
        ASSERT_EQ(model.SetRowTargetText(r, W(u"edited " + FromUtf8(std::to_string(r)))), 1);
    const std::string saved = folder.Path("saved.tmx");
    ASSERT_EQ(SaveFullTmx(model, W((saved))), 1);
    std::string expected = Items(original);
    const std::string targets[] = {"Jedna", "Dva", "Tri", "Ctyri", "Pet"};
    for (int r = 0; r < 5; ++r) {
        const size_t at = expected.find("\"" + targets[r] + "\"");
        ASSERT_NE(at, std::string::npos) << targets[r];
        expected.replace(at + 1, targets[r].size(), "edited " + std::to_string(r));
    }
    EXPECT_EQ(Items(saved), expected);

    // The variants each writer keeps, unit by unit: languages as the tags spell them.
    auto variants = [&](int (*writer)(const CTmxModel&, const CStrW&, const TmxProgress&)) {
        const std::string out = folder.Path("variants.tmx");
        EXPECT_EQ(writer(model, W((out)), {}), 1);
        std::string kept, items = Items(out);
        for (size_t at = 0; (at = items.find("\"tuv\"", at)) != std::string::npos; ++at) {
            const size_t lang = items.find("lang\", \"", at);
            kept += items.substr(lang + 8, items.find('"', lang + 8) - lang - 8) + " ";
        }
        return kept;
    };
    EXPECT_EQ(variants(SaveLangPairTmx), "en-US cs-CZ en-US cs-cz EN-US CS-CZ eN-uS cs-CZ en-US cs-CZ ");
    EXPECT_EQ(variants(SaveSourceLangTmx), "en-US en-US EN-US eN-uS en-US ");
    EXPECT_EQ(variants(SaveTargetLangTmx), "cs-CZ cs-cz CS-CZ cs-CZ cs-CZ ");
}

// Codes that a memory spells with references ("x&amp;y", "X&#38;Y", '"' in single quotes, a TAB as "&#9;") are the
// codes XML reads: listed once each, loaded, and written into inserted units so that XML reads the same codes there,
// by every writer that writes variants; the saved file loads again with the inserted row.
TEST_F(ShapesTest, CodesSpelledWithReferencesAreTheCodesXmlReads) {
    const std::u16string text =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n<header srclang=\"x&amp;y\">\r\n"
        u"</header>\r\n<body>\r\n"
        u"<tu><tuv xml:lang=\"x&amp;y\"><seg>one</seg></tuv><tuv xml:lang='a\"b&#9;c'><seg>eins</seg></tuv></tu>\r\n"
        u"<tu><tuv xml:lang=\"X&#38;Y\"><seg>two</seg></tuv><tuv xml:lang=\"a&quot;b&#x9;c\"><seg>zwei</seg></tuv>"
        u"</tu>\r\n</body>\r\n</tmx>\r\n";
    path = WriteUtf16(folder, "memory.tmx", text);
    ASSERT_EQ(RewriteTmxLayout(path.c_str(), -1), 1);
    CStrArrayW codes;
    ASSERT_EQ(CollectFileLanguages(W(path), codes), 2);
    EXPECT_EQ(U(*codes.ElementAt(0)), u"a\"b\tc");
    EXPECT_EQ(U(*codes.ElementAt(1)), u"x&y");
    ASSERT_EQ(model.LoadTmx(W(path), *codes.ElementAt(1), *codes.ElementAt(0)), 1);
    ASSERT_EQ(model.GetRowCount(), 2);
    ASSERT_EQ(model.InsertRow(2, W(u"three"), W(u"drei")), 1);

    const std::u16string source = u"x&y", target = u"a\"b\tc";
    const struct {
        const char* name;
        int (*writer)(const CTmxModel&, const CStrW&, const TmxProgress&);
        std::vector<std::u16string> codes; // the header's, then each variant's
    } writers[] = {
        {"full", SaveFullTmx, {source, source, target, u"X&Y", target, source, target}},
        {"pair", SaveLangPairTmx, {source, source, target, u"X&Y", target, source, target}},
        {"source", SaveSourceLangTmx, {source, source, u"X&Y", source}},
        {"target", SaveTargetLangTmx, {source, target, target, target}},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string saved = folder.Path(std::string(w.name) + ".tmx");
        ASSERT_EQ(w.writer(model, W(saved), {}), 1);
        std::string read;
        EXPECT_EQ(xml_parsers::PythonLanguages(saved, read), 0) << read;
        EXPECT_EQ(read, xml_parsers::JsonLanguages(w.codes));
    }
    CTmxModel again;
    ASSERT_EQ(again.LoadTmx(W(folder.Path("full.tmx")), *codes.ElementAt(1), *codes.ElementAt(0)), 1);
    EXPECT_EQ(again.GetRowCount(), 3);
}

// The workbench export writes the header's font table and style sheet line by line, as the file held them.
TEST_F(ShapesTest, WorkbenchExportWritesThePropertyLines) {
    Open(kShapes);
    const std::string out = folder.Path("export.txt");
    ASSERT_EQ(ExportTw4WinTxt(model, W(out)), 1);
    const std::string text = ToUtf8(ReadUnits(out));
    EXPECT_NE(text.find("<RTF Preamble>\r\n<FontTable>\r\n{\\fonttbl\r\n{\\f1 \\fmodern Courier New;}\r\n"
                        "{\\f2 Arial;}}\r\n<StyleSheet>\r\n{\\stylesheet\r\n{\\St \\s0 {\\StN Normal}}}\r\n"
                        "</RTF Preamble>\r\n"),
              std::string::npos)
        << text;
}

// What the writers write is in the loader's layout, a line break typed into a segment and the final line break
// included: opening a saved file again leaves it as it is (bytes, inode, time), also from a folder its user cannot
// write.
TEST_F(ShapesTest, ASavedFileReopensWithoutARewrite) {
    Open(kShapes);
    ASSERT_EQ(model.SetRowTargetText(0, W(u"a\nb\r\nc\rd")), 1);
    ASSERT_EQ(model.SetRowSourceText(1, W(u"line\none")), 1);
    ASSERT_EQ(model.InsertRow(2, W(u"inserted\nrow"), W(u"vlozeno")), 1);
    const std::string saved = folder.Path("saved.tmx");
    ASSERT_EQ(SaveFullTmx(model, W(saved)), 1);
    const std::string bytes = ReadFile(saved);
    EXPECT_NE(ToUtf8(ReadUnits(saved)).find("<seg>a&#10;b&#10;c&#10;d</seg>\r\n"), std::string::npos);
    const std::string items = Items(saved);
    EXPECT_NE(items.find("\"a\\nb\\nc\\nd\""), std::string::npos) << items;
    EXPECT_NE(items.find("\"inserted\\nrow\""), std::string::npos) << items;

    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, saved.c_str(), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(saved.c_str(), &before), 0);
    chmod(folder.Folder().c_str(), 0555);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
        _exit(RewriteTmxLayout(saved.c_str(), -1));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(folder.Folder().c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    struct stat after {};
    ASSERT_EQ(stat(saved.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ReadFile(saved), bytes);

    CTmxModel again;
    ASSERT_EQ(again.LoadTmx(W(saved), W(u"en-US"), W(u"cs-CZ")), 1);
    ASSERT_EQ(again.GetRowCount(), 6);
    CStrW text;
    again.GetRowSourceText(2, text);
    EXPECT_EQ(U(text), u"inserted&#10;row");
}

// A memory with a marker "@NAME@" before the end of every tag outside element content, and of an inline tag in a
// segment. Units 1 to 3 hold en-US and cs-CZ; unit 3's segments have start tags with attributes.
const char16_t kTagEnds[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    u"<tmx version=\"1.4\"@tmx@>\r\n"
    u"<header creationtool=\"T\" srclang=\"en-US\" datatype=\"plaintext\"@header@>\r\n"
    u"<prop type=\"x-p\"@prop@>p  p</prop@/prop@>\r\n"
    u"<prop type=\"x-e\"@prop/@/>\r\n"
    u"<note@note@>n  n</note@/note@>\r\n"
    u"</header@/header@>\r\n"
    u"<body@body@>\r\n"
    u"<tu tuid=\"1\"@tu@>\r\n"
    u"<tuv xml:lang=\"en-US\"@tuv@>\r\n<seg@seg@>One  <ph x=\"1\"@ph/@/>  one</seg@/seg@>\r\n</tuv@/tuv@>\r\n"
    u"<tuv xml:lang=\"cs-CZ\"><seg>Jedna</seg></tuv>\r\n"
    u"</tu@/tu@>\r\n"
    u"<tu tuid=\"2\"><tuv xml:lang=\"en-US\"><seg@seg/@/></tuv><tuv xml:lang=\"cs-CZ\"><seg>Dva</seg></tuv></tu>\r\n"
    u"<tu tuid=\"3\"><tuv xml:lang=\"en-US\"><seg xml:space=\"preserve\">  two  spaces  </seg></tuv>\r\n"
    u"<tuv xml:lang=\"cs-CZ\"><seg xml:space='preserve' o-encoding=\"a>b\"@segattr@>\tdva\r\n  mezery </seg></tuv>"
    u"</tu>\r\n"
    u"</body@/body@>\r\n"
    u"</tmx@/tmx@>\r\n";

// The memory with the white space ws at the marker name (every marker when name is empty), the other markers gone.
std::u16string TagEnds(const std::u16string& name, const std::u16string& ws) {
    std::u16string text = kTagEnds;
    for (size_t at = 0; (at = text.find(u'@', at)) != std::u16string::npos;) {
        const size_t end = text.find(u'@', at + 1);
        const std::u16string marker = text.substr(at + 1, end - at - 1);
        const std::u16string put = name.empty() || marker == name ? ws : u"";
        text.replace(at, end - at + 1, put);
        at += put.size();
    }
    return text;
}

// White space before the '>' or "/>" of any tag: the file opens with every unit and saves as Python read it; an
// inline tag in a segment keeps its white space, a line break as a space.
TEST_F(ShapesTest, WhiteSpaceBeforeTheEndOfATag) {
    const std::string canonical = WriteUtf16(folder, "canonical.tmx", TagEnds(u"", u""));
    const std::string expected = Items(canonical);
    ASSERT_NE(expected.find("space\", \"preserve\"]], \"  two  spaces  \""), std::string::npos) << expected;
    const std::u16string names[] = {u"tmx", u"header", u"prop",  u"/prop", u"prop/", u"note", u"/note",
                                    u"/header", u"body", u"tu", u"tuv", u"seg", u"/seg", u"/tuv",
                                    u"/tu", u"seg/", u"segattr", u"/body", u"/tmx", u"ph/"};
    struct Case {
        std::u16string name, ws;
    };
    std::vector<Case> cases;
    for (const std::u16string& name : names)
        cases.push_back({name, u" \t\r\n  "});
    for (const std::u16string ws : {u" ", u"   ", u"\t", u"\n", u"\r\n\t"})
        cases.push_back({u"", ws});
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name) + " [" + ToUtf8(c.ws) + "]");
        Open(TagEnds(c.name, c.ws));
        EXPECT_EQ(languages, (std::vector<std::string>{"cs-CZ", "en-US"}));
        ASSERT_EQ(model.GetRowCount(), 3);
        // A line break in the inline tag is a space.
        std::string ph = c.name.empty() || c.name == u"ph/" ? ToUtf8(c.ws) : "";
        for (size_t at; (at = ph.find("\r\n")) != std::string::npos;)
            ph.erase(at, 1);
        std::replace(ph.begin(), ph.end(), '\n', ' ');
        EXPECT_EQ(Cell(0, 0), "One  <ph x=\"1\"" + ph + "/>  one");
        EXPECT_EQ(Cell(1, 0), "Jedna");
        EXPECT_EQ(Cell(0, 1), "");
        EXPECT_EQ(Cell(1, 1), "Dva");
        EXPECT_EQ(Cell(0, 2), "  two  spaces  ");
        EXPECT_EQ(Cell(1, 2), "\tdva&#10;  mezery ");
        const std::string saved = folder.Path("saved.tmx");
        ASSERT_EQ(SaveFullTmx(model, W(saved)), 1);
        EXPECT_EQ(Items(saved), expected);
        // The rewritten file and the saved one are in the layout: opening them again changes nothing.
        for (const std::string& laid : {path, saved}) {
            const std::string bytes = ReadFile(laid);
            EXPECT_EQ(RewriteTmxLayout(laid.c_str(), -1), 1);
            EXPECT_EQ(ReadFile(laid), bytes) << laid;
        }
    }
}

// A seg start tag with attributes starts a segment like "<seg>": its text is read as it stands, and every writer
// keeps the start tag with its attributes, also for an edited text.
TEST_F(ShapesTest, SegWithAttributes) {
    Open(TagEnds(u"", u""));
    ASSERT_EQ(model.GetRowCount(), 3);
    ASSERT_EQ(model.SetRowTargetText(2, W(u"nov\u00FD  text")), 1);
    const std::string expected = [&] {
        std::string items = Items(original);
        const std::string old = "\"\\tdva\\n  mezery \"";
        items.replace(items.find(old), old.size(), "\"nov\u00FD  text\"");
        return items;
    }();
    const std::string saved = folder.Path("saved.tmx");
    ASSERT_EQ(SaveFullTmx(model, W(saved)), 1);
    EXPECT_EQ(Items(saved), expected);
    const std::string pair = folder.Path("pair.tmx");
    ASSERT_EQ(SaveLangPairTmx(model, W(pair)), 1);
    EXPECT_EQ(Items(pair), expected);
    const std::string target = folder.Path("target.tmx");
    ASSERT_EQ(SaveTargetLangTmx(model, W(target)), 1);
    const std::string items = Items(target);
    EXPECT_NE(items.find("[2, \"seg\", [[\"o-encoding\", \"a>b\"], [\"{http://www.w3.org/XML/1998/namespace}space\", "
                         "\"preserve\"]], \"nov\u00FD  text\"]"),
              std::string::npos)
        << items;
}

} // namespace
