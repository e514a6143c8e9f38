// The language scan and the loader: golden scans and loads of real-world layouts after the rewrite, and the
// loader's rules on small files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cut_while_read.h"
#include "text/globals.h"
#include "text/lineend.h"
#include "tests/tmx/tmx_fixture.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

using namespace tmx_test;

namespace {

class LoaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }

    // Loads lines (joined with CR LF, after a byte-order mark) for the pair.
    void Load(const std::vector<std::u16string>& lines, std::u16string_view source, std::u16string_view target) {
        std::u16string text;
        for (const auto& line : lines)
            text += line + u"\r\n";
        path = WriteUtf16(folder, "load.tmx", text);
        ASSERT_EQ(model.LoadTmx(W(FromUtf8(path)), W(source), W(target)), 1);
    }
    std::string Cell(int column, int r) const {
        CStrW out;
        model.GetRowCellText(column, out, r);
        return ToUtf8(U(out));
    }

    ScratchFolder folder;
    std::string path;
    CTmxModel model;
};

// Every column of every row, one line per row, and the column names in front.
std::string Dump(const CTmxModel& m) {
    std::string s = "columns: Source | Translation";
    for (int k = 0; k < m.AttributeNames.GetCount(); ++k)
        s += " | " + ToUtf8(U(*m.AttributeNames.ElementAt(k)));
    for (int k = 0; k < m.PropTypes.GetCount(); ++k)
        s += " | prop " + ToUtf8(U(*m.PropTypes.ElementAt(k)));
    s += "\n";
    for (int r = 0; r < m.GetRowCount(); ++r) {
        s += "row " + std::to_string(r) + ":";
        for (int c = 0; c < m.ColumnCount; ++c) {
            CStrW out;
            m.GetRowCellText(c, out, r);
            s += (c ? " | " : " ") + ToUtf8(U(out));
        }
        s += "\n";
    }
    return s;
}

TEST_F(LoaderTest, GoldenScansAndLoads) {
    const char* const names[] = {"one_unit_per_line", "pretty_printed", "single_line", "attribute_order",
                                 "comments_cdata",    "inline_tags",    "utf8_declaration"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::u16string input = FromUtf8(ReadFile(DataPath(std::string("layouts/") + name + ".tmx")));
        const std::string expected = ReadFile(DataPath(std::string("layouts/") + name + ".load"));
        const std::string file = WriteUtf16(folder, std::string(name) + ".tmx", input);
        const int style = input.find(u"\r\n") != std::u16string::npos ? LineEndCRLF : LineEndLF;
        ASSERT_EQ(RewriteTmxLayout(file.c_str(), style), 1);

        CStrArrayW languages;
        const int count = CollectFileLanguages(W(FromUtf8(file)), languages);
        std::string got = "languages:";
        for (int i = 0; i < languages.GetCount(); ++i)
            got += " " + ToUtf8(U(*languages.ElementAt(i)));
        got += "\n";
        EXPECT_EQ(count, languages.GetCount());

        CTmxModel m;
        ASSERT_EQ(m.LoadTmx(W(FromUtf8(file)), W(u"en-US"), W(u"de-DE")), 1);
        got += Dump(m);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(LoaderTest, LanguageScan) {
    using namespace std::string_literals;
    struct Case {
        std::u16string text;
        std::vector<std::u16string> codes;
    } cases[] = {
        // Spelled as met first, compared ignoring case; sorted ignoring case, a prefix first.
        {u"<tuv xml:lang=\"EN-US\"><tuv lang=\"en-us\"><tuv lang=\"de\"><tuv lang=\"DE-AT\">",
         {u"de", u"DE-AT", u"EN-US"}},
        {u"<tuv xml:lang=\"fr\"> <tuv xml:lang=\"fr\">", {u"fr"}},
        // The language attribute anywhere in the tag, in either quotes, with any white space; xml:lang before
        // lang.
        {u"<tuv xml:lang=\"cs-CZ\" changeid=\"x\" changedate=\"20191015T103949Z\"><tuv creationid=\"a\" "
         u"xml:lang=\"en-US\"><tuv\t\txml:lang='eN-uS'><tuv\r\n lang=\"EN\" xml:lang=\"de\">",
         {u"cs-CZ", u"de", u"en-US"}},
        // A tuv without a language attribute has none: no code from the attributes of other tags.
        {u"<tuv id=\"1\">abc<prop lang=\"zz\"><tuv x-lang=\"yy\">", {}},
        {u"<tuvx xml:lang=\"en\"><TUV lang=\"de\">", {u"de"}},
        // A tag cut short by the end of the file.
        {u"<tuv lang=\"en\" a=\"b", {}},
        {u"<tuv lang=\"en", {}},
        // A code holding U+0000 is compared whole.
        {u"<tuv lang=\"x\0Y\"><tuv lang=\"X\0y\"><tuv lang=\"x\0z\">"s, {u"x\0Y"s, u"x\0z"s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        const std::string file = WriteUtf16(folder, "scan.tmx", c.text);
        CStrArrayW languages;
        languages.Add(u"stale");
        EXPECT_EQ(CollectFileLanguages(W(FromUtf8(file)), languages), int(c.codes.size()));
        std::vector<std::u16string> got;
        for (int i = 0; i < languages.GetCount(); ++i)
            got.push_back(U(*languages.ElementAt(i)));
        EXPECT_EQ(got, c.codes);
    }
    // Fewer than 10 units, or no file.
    CStrArrayW languages;
    const std::string tiny = WriteUtf16(folder, "tiny.tmx", u"<tuv a>");
    EXPECT_EQ(CollectFileLanguages(W(FromUtf8(tiny)), languages), 0);
    EXPECT_EQ(CollectFileLanguages(W(FromUtf8(folder.Path("none.tmx"))), languages), 0);
}

// A file that another program cuts short and writes in place just as the scan reads it: no fault, and no codes.
TEST_F(LoaderTest, TheScanOfAFileCutShortWhileItIsReadFindsNothing) {
    std::u16string text = u"\xFEFF<tmx>\r\n";
    for (int k = 0; k < 2000; ++k)
        text += u"<tu><tuv xml:lang=\"en\"><seg>a</seg></tuv><tuv xml:lang=\"de\"><seg>b</seg></tuv></tu>\r\n";
    const std::string file = WriteUtf16(folder, "cut.tmx", text + u"</tmx>\r\n");
    CStrArrayW languages;
    ASSERT_EQ(CollectFileLanguages(W(FromUtf8(file)), languages), 2);
    CutWhileRead cut(file, 0, "\xFF\xFE<\0t\0m\0x\0>\0");
    EXPECT_EQ(CollectFileLanguages(W(FromUtf8(file)), languages), 0);
    EXPECT_TRUE(cut.Done());
    EXPECT_EQ(languages.GetCount(), 0);
}

TEST_F(LoaderTest, FindInBuffer) {
    const char16_t* text = u"abcabc";
    struct Case {
        int length;
        const char16_t* needle;
        int needleLength;
        int start;
        int want;
    } cases[] = {
        {6, u"bc", 2, 0, 1},  {6, u"bc", 2, 2, 4},    {0, u"bc", 0, S_DEFAULT_OFFSET, 1}, {6, u"bc", 2, 5, -1},
        {6, u"bc", 2, 6, -1}, {6, u"bc", 2, -1, -1}, {6, u"", 0, 0, -1},                 {6, u"cab", 3, 0, 2},
        {5, u"bc", 2, 3, -1}, {6, u"abcabcd", 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInBufferW(text, c.length, c.needle, c.needleLength, c.start), c.want)
            << ToUtf8(c.needle) << " from " << c.start;
}

TEST_F(LoaderTest, HeaderAndBodyLines) {
    Load({u"<tmx>", u"<header>", u"<prop type=\"RTFFontTable\">{\\fonttbl", u"</prop>",
          u"<prop type=\"rtfstylesheet\">{\\stylesheet}</prop>", u"<x></prop>", u"</header>", u"<BODY>",
          u"<tu>", u"<tuv lang=\"en\">", u"<seg>a</seg>", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>b</seg>",
          u"</tuv>", u"</tu>", u" </body> ", u"<tu>", u"<tuv lang=\"en\">", u"<seg>x</seg>", u"<tuv lang=\"de\">",
          u"<seg>y</seg>", u"</tu>", u"</tmx>"},
         u"EN", u"de");
    EXPECT_EQ(model.FontTableFirstLine, 2);
    EXPECT_EQ(model.FontTableLastLine, 3);
    EXPECT_EQ(model.StyleSheetFirstLine, 4);
    EXPECT_EQ(model.StyleSheetLastLine, 5); // a one-line prop: its last line is the next "</prop>" line
    EXPECT_EQ(model.HeaderEndLine, 6);
    EXPECT_EQ(model.BodyLine, 7);
    EXPECT_EQ(model.BodyEndLine, 16);
    ASSERT_EQ(model.GetRowCount(), 1); // nothing after "</body>"
    EXPECT_EQ(Cell(0, 0), "a");
    EXPECT_EQ(Cell(1, 0), "b");
    EXPECT_EQ(U(model.SourceLanguage), u"EN");
    EXPECT_TRUE(model.IsLoaded());
}

TEST_F(LoaderTest, UnitRules) {
    Load({u"<body>",
          // Upper-case tags: found at its start, but its end tag is not "</tu>" and the next tu tag comes first:
          // not loaded. 0: the next unit is loaded on its own.
          u"<TU>", u"<tuv lang=\"en\">", u"<seg>upper</seg>", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>OBEN</seg>",
          u"</tuv>", u"</TU>",
          u"<tu>", u"<tuv lang=\"en\">", u"<seg>after upper</seg>", u"</tuv>", u"<tuv lang=\"de\">",
          u"<seg>nach oben</seg>", u"</tuv>", u"</tu>",
          // 1: the language attribute anywhere in the tag, in either quotes (xml:lang before lang); end tags with a
          // blank before their '>'.
          u"<tu>", u"<tuv lang=\"en\" creationid=\"x\">", u"<seg>late lang</seg>", u"</tuv >",
          u"<tuv changeid='y' lang='fr' xml:lang='DE'>", u"<seg>spät</seg>", u"</tuv>", u"</tu >",
          // A tu tag with '>' inside an attribute value is no unit start.
          u"<tu note=\"a>b\">", u"<tuv lang=\"en\">", u"<seg>gt</seg>", u"</tuv>", u"<tuv lang=\"de\">",
          u"<seg>gt</seg>", u"</tuv>", u"</tu>",
          // 2: a variant written <seg/>, one whose seg element does not end on its line, and one without a seg
          // line take no text of the next variant. 3: a seg start tag with attributes starts a segment like
          // "<seg>", its content kept as it stands; its markup does not count for the content flags.
          u"<tu>", u"<tuv lang=\"en\">", u"<seg/>", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>deutsch</seg>",
          u"</tuv>", u"</tu>",
          u"<tu>", u"<tuv lang=\"en\">", u"<seg xml:space=\"preserve\" x-a='&lt;/seg>'>  x  y  </seg>", u"</tuv>",
          u"<tuv lang=\"de\">", u"<seg a=\"1\">zwei", u"</seg>", u"</tuv>", u"</tu>",
          u"<tu>", u"<tuv lang=\"en\">", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>drei</seg>", u"</tuv>", u"</tu>",
          // 5: two variants of the source: the second counts.
          u"<tu>", u"<tuv lang=\"en\">", u"<seg>first</seg>", u"</tuv>", u"<tuv lang=\"en\">",
          u"<seg>second</seg>", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>zweite</seg>", u"</tuv>", u"</tu>",
          // 6: content flags.
          u"<tu>", u"<tuv lang=\"en\">", u"<seg>{\\b rtf} &amp;</seg>", u"</tuv>", u"<tuv lang=\"de\">",
          u"<seg>a <b>x</b></seg>", u"</tuv>", u"</tu>",
          // A unit without "</tu>" at the end of the file is dropped.
          u"<tu>", u"<tuv lang=\"en\">", u"<seg>open</seg>", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>offen</seg>",
          u"</tuv>", u"<tu>", u"</body>"},
         u"en", u"de");
    ASSERT_EQ(model.GetRowCount(), 7);
    EXPECT_EQ(model.UnitAt(0)->TuLine, 9);
    EXPECT_EQ(Cell(0, 0), "after upper");
    EXPECT_EQ(Cell(1, 0), "nach oben");
    EXPECT_EQ(Cell(0, 1), "late lang");
    EXPECT_EQ(Cell(1, 1), "spät");
    for (int r : {2, 4}) {
        EXPECT_EQ(model.UnitAt(r)->SourceSegLine, -1) << r;
        EXPECT_EQ(Cell(0, r), "") << r;
    }
    EXPECT_EQ(Cell(1, 2), "deutsch");
    EXPECT_EQ(Cell(0, 3), "  x  y  ");
    EXPECT_EQ(model.GetRowSourceContentFlags(3), 0);
    EXPECT_EQ(model.UnitAt(3)->TargetSegLine, -1);
    EXPECT_EQ(Cell(1, 3), "");
    EXPECT_EQ(Cell(1, 4), "drei");
    EXPECT_EQ(Cell(0, 5), "second");
    EXPECT_EQ(Cell(1, 5), "zweite");
    EXPECT_EQ(model.GetRowSourceContentFlags(6), ContentRtf | ContentXml);
    EXPECT_EQ(model.GetRowTargetContentFlags(6), ContentXml);
    EXPECT_EQ(model.GetRowSourceContentFlags(5), 0);
    EXPECT_EQ(model.EditedSources.GetCount(), 7);
    EXPECT_EQ(model.EditedTargets.GetCount(), 7);
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(model.RowAt(r)->Kind, RowKindUnit);
        EXPECT_EQ(model.RowAt(r)->Ref, r);
    }
}

TEST_F(LoaderTest, LanguageCodesArePlainText) {
    const std::vector<std::u16string> unit = {u"<body>", u"<tu>", u"<tuv lang=\"e.\">", u"<seg>dot</seg>",
                                              u"</tuv>", u"<tuv lang=\"xx\">", u"<seg>xx</seg>", u"</tuv>",
                                              u"</tu>", u"</body>"};
    // A code with pattern characters matches only itself.
    Load(unit, u"e.", u"xx");
    EXPECT_EQ(model.GetRowCount(), 1);
    Load(unit, u".*", u"xx");
    EXPECT_EQ(model.GetRowCount(), 0);
    Load(unit, u"e\\.", u"xx");
    EXPECT_EQ(model.GetRowCount(), 0);
    // Equal codes: only the source is ever found.
    Load(unit, u"xx", u"XX");
    EXPECT_EQ(model.GetRowCount(), 0);
}

TEST_F(LoaderTest, AttributeAndPropColumns) {
    Load({u"<body>",
          u"<tu creationid=\"ANN\" xml:lang=\"en\" creationdate=\"20240101T000000Z\" CreationDate=\"x\" e=\"\">",
          u"<prop type=\"x-A\">alpha</prop>", u"<tuv lang=\"en\">", u"<prop type=\"x-B\" o=\"1\">beta</prop>",
          u"<seg>one</seg>", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>eins</seg>", u"</tuv>", u"</tu>",
          u"<tu creationdate=\"20230303T000000Z\">", u"<tuv lang=\"en\">", u"<seg>two</seg>", u"</tuv>",
          u"<tuv lang=\"de\">", u"<seg>zwei</seg>", u"</tuv>", u"<prop type=\"x-B\">no end", u"</tu>", u"</body>"},
         u"en", u"de");
    std::vector<std::u16string> names;
    for (int k = 0; k < model.AttributeNames.GetCount(); ++k)
        names.push_back(U(*model.AttributeNames.ElementAt(k)));
    // "xml:lang" is read as "lang" (a name is a run of word characters).
    EXPECT_EQ(names, (std::vector<std::u16string>{u"creationid", u"lang", u"creationdate", u"CreationDate", u"e"}));
    ASSERT_EQ(model.PropTypes.GetCount(), 2);
    EXPECT_EQ(model.ColumnCount, 9);
    EXPECT_EQ(model.CreationDateAttr, 2);
    EXPECT_EQ(model.CreationIdAttr, 0);
    EXPECT_EQ(Cell(2, 0), "ANN");
    EXPECT_EQ(Cell(4, 0), "20240101T000000Z"); // the first pair whose name equals ignoring case
    EXPECT_EQ(Cell(5, 0), "20240101T000000Z");
    EXPECT_EQ(Cell(7, 0), "alpha");
    EXPECT_EQ(Cell(8, 0), "beta");
    EXPECT_EQ(Cell(2, 1), "");
    EXPECT_EQ(Cell(4, 1), "20230303T000000Z");
    EXPECT_EQ(Cell(8, 1), ""); // the prop has a type but its "</prop>" is not on its line
    EXPECT_TRUE(model.HasUnitProp(1, 1));
    EXPECT_EQ(Cell(9, 0), "");
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_EQ(Cell(-1, 0), "");

    CStrArrayTable table;
    EXPECT_EQ(model.ParseRowAttributes(0, table), 5);
    CStrW value;
    EXPECT_EQ(FindPairValue(table, W(u"E"), value), 1); // an empty value is a value
    EXPECT_EQ(U(value), u"");
    EXPECT_EQ(FindPairValue(table, W(u"missing"), value), 0);
    EXPECT_EQ(model.GetRowAttribute(1, W(u"CREATIONDATE"), value), 1);
    EXPECT_EQ(U(value), u"20230303T000000Z");
    EXPECT_EQ(model.ParseUnitProps(0, table), 2);
    EXPECT_EQ(model.ParseRowProps(7, table), 0);
    EXPECT_EQ(table.GetCount(), 0);
    CStrW line;
    EXPECT_EQ(model.GetUnitTuLine(1, line), 1);
    EXPECT_EQ(U(line), u"<tu creationdate=\"20230303T000000Z\">");
    EXPECT_EQ(model.GetUnitTuLine(2, line), 0);
    EXPECT_TRUE(line.IsEmpty());

    // Through the filtered list: entry 0 stands for row 1.
    TmxRowItem entry;
    entry.Ref = 1;
    model.FilteredRows.Add(&entry);
    model.GetFilteredRowCellText(0, 4, value);
    EXPECT_EQ(U(value), u""); // the filter is off
    model.FilterActive = 1;
    model.GetFilteredRowCellText(0, 4, value);
    EXPECT_EQ(U(value), u"20230303T000000Z");
    model.GetFilteredRowCellText(1, 4, value);
    EXPECT_EQ(U(value), u"");
    model.FilterActive = 0;

    // An inserted row: the creation date column gives a fresh time stamp, the creation id the user's name.
    TmxRowItem inserted;
    inserted.Kind = RowKindInserted;
    inserted.Ref = 0;
    model.InsertedTexts.AddEmpty();
    model.InsertedTexts.ElementAt(0)->Add(u"src").Add(u"tgt");
    model.Rows.Add(&inserted);
    EXPECT_EQ(Cell(0, 2), "src");
    EXPECT_EQ(Cell(1, 2), "tgt");
    EXPECT_EQ(Cell(4, 2).size(), 16u);
    EXPECT_EQ(Cell(4, 2)[8], 'T');
    EXPECT_EQ(Cell(5, 2), "");
    EXPECT_EQ(Cell(7, 2), "");
}

TEST_F(LoaderTest, MoreThan32AttributeNamesKeepTheirColumns) {
    std::u16string first = u"<tu", second = u"<tu";
    for (int k = 0; k < 40; ++k) {
        const std::u16string n = FromUtf8(std::to_string(k));
        first += u" a" + n + u"=\"v" + n + u"\"";
        if (k % 3 == 0)
            second += u" a" + FromUtf8(std::to_string(39 - k)) + u"=\"w\"";
    }
    Load({u"<body>", first + u">", u"<tuv lang=\"en\">", u"<seg>1</seg>", u"</tuv>", u"<tuv lang=\"de\">",
          u"<seg>1</seg>", u"</tuv>", u"</tu>", second + u">", u"<tuv lang=\"en\">", u"<seg>2</seg>", u"</tuv>",
          u"<tuv lang=\"de\">", u"<seg>2</seg>", u"</tuv>", u"</tu>", u"</body>"},
         u"en", u"de");
    ASSERT_EQ(model.AttributeNames.GetCount(), 40);
    EXPECT_EQ(model.ColumnCount, 42);
    EXPECT_EQ(Cell(2 + 39, 0), "v39");
    EXPECT_EQ(Cell(2 + 35, 0), "v35");
    EXPECT_EQ(Cell(2 + 36, 1), "w");     // a39, a36, ... a0 on the second unit
    EXPECT_EQ(Cell(2 + 35, 1), "");
    EXPECT_TRUE(model.HasUnitAttribute(1, 33));
    EXPECT_FALSE(model.HasUnitAttribute(1, 34));
}

TEST_F(LoaderTest, FailuresAndProgress) {
    EXPECT_EQ(model.LoadTmx(W(FromUtf8(folder.Path("none.tmx"))), W(u"en"), W(u"de")), 0);
    EXPECT_FALSE(model.IsLoaded());
    EXPECT_EQ(model.ColumnCount, 0);

    // No "<body>": nothing loaded, result 1. Progress steps rise towards the line count.
    const std::string file = WriteUtf16(folder, "nobody.tmx", u"<tmx>\r\n<tu>\r\n</tu>\r\n</tmx>\r\n");
    std::vector<int> steps;
    EXPECT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en"), W(u"de"),
                            [&](int step, int total, int flag) {
                                EXPECT_EQ(total, 4);
                                EXPECT_EQ(flag, 1);
                                steps.push_back(step);
                            }),
              1);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(model.BodyLine, -1);
    EXPECT_EQ(model.GetRowCount(), 0);
    EXPECT_EQ(model.ColumnCount, 2);
}

// A file of count units of the pair en/de, each of 8 lines starting with the line tu, after 4 lines of header.
std::u16string UnitsFile(int count, std::u16string_view tu) {
    std::u16string text = u"<tmx>\r\n<header>\r\n</header>\r\n<body>\r\n";
    for (int i = 0; i < count; ++i)
        text += std::u16string(tu) + u"\r\n<tuv lang=\"en\">\r\n<seg>s</seg>\r\n</tuv>\r\n<tuv lang=\"de\">\r\n"
                                     u"<seg>t</seg>\r\n</tuv>\r\n</tu>\r\n";
    return text + u"</body>\r\n</tmx>\r\n";
}

// The stop request is asked after every progress step: once it says stop, the walk ends there and the model is
// left empty (nothing mapped, no row, no column), the file as it was. A stop that never says stop changes nothing.
TEST_F(LoaderTest, StopEndsTheLoadWithAnEmptyModel) {
    constexpr int kUnits = 300;
    const std::string file = WriteUtf16(folder, "stop.tmx", UnitsFile(kUnits, u"<tu creationid=\"u\">"));
    const std::string bytes = ReadFile(file);

    std::vector<int> fullSteps;
    ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en"), W(u"de"),
                            [&](int step, int, int) { fullSteps.push_back(step); }),
              1);
    ASSERT_GT(fullSteps.size(), 100u);

    const struct {
        const char* name;
        int stopAfter; // reports before the stop request; -1: never
    } cases[] = {{"after the first step", 1}, {"halfway", int(fullSteps.size()) / 2}, {"never", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> steps;
        const int result = model.LoadTmx(
            W(FromUtf8(file)), W(u"en"), W(u"de"), [&](int step, int, int) { steps.push_back(step); },
            [&] { return c.stopAfter >= 0 && int(steps.size()) >= c.stopAfter; });
        EXPECT_EQ(ReadFile(file), bytes);
        if (c.stopAfter < 0) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(steps, fullSteps);
            EXPECT_EQ(model.GetRowCount(), kUnits);
            EXPECT_EQ(model.ColumnCount, 3);
            EXPECT_EQ(model.BodyEndLine, 4 + 8 * kUnits);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(steps, std::vector<int>(fullSteps.begin(), fullSteps.begin() + c.stopAfter));
        EXPECT_FALSE(model.IsLoaded());
        EXPECT_EQ(model.GetRowCount(), 0);
        EXPECT_EQ(model.Units.GetCount(), 0);
        EXPECT_EQ(model.ColumnCount, 0);
        EXPECT_EQ(model.AttributeNames.GetCount(), 0);
        EXPECT_EQ(model.BodyLine, -1);
    }
}

// Many unit starts after a unit without "</tu>": each would search to the end of the file; the loader notices
// that no end follows and drops them at once.
TEST_F(LoaderTest, UnitsWithoutEndDoNotRescanTheFile) {
    std::vector<std::u16string> lines = {u"<body>"};
    for (int i = 0; i < 60000; ++i)
        lines.push_back(u"<tu>");
    lines.push_back(u"</body>");
    Load(lines, u"en", u"de");
    EXPECT_EQ(model.GetRowCount(), 0);
    EXPECT_EQ(model.BodyEndLine, 60001);
}

// A new attribute name and prop type in every unit: each name is found in an index, not by a walk over all names
// met so far.
TEST_F(LoaderTest, NewNamesInEveryUnitLoadInOnePass) {
    constexpr int kUnits = 50000;
    std::vector<std::u16string> lines = {u"<body>"};
    for (int i = 0; i < kUnits; ++i) {
        const std::u16string n = FromUtf8(std::to_string(i));
        for (const std::u16string& line :
             {u"<tu a" + n + u"=\"v" + n + u"\">", std::u16string(u"<tuv lang=\"en\">"), std::u16string(u"<seg>s</seg>"),
              std::u16string(u"</tuv>"), std::u16string(u"<tuv lang=\"de\">"), std::u16string(u"<seg>t</seg>"),
              std::u16string(u"</tuv>"), u"<prop type=\"p" + n + u"\">w" + n + u"</prop>", std::u16string(u"</tu>")})
            lines.push_back(line);
    }
    lines.push_back(u"</body>");
    Load(lines, u"en", u"de");
    ASSERT_EQ(model.GetRowCount(), kUnits);
    EXPECT_EQ(model.ColumnCount, 2 + 2 * kUnits);
    EXPECT_EQ(U(*model.AttributeNames.ElementAt(kUnits - 1)), u"a49999");
    EXPECT_EQ(Cell(2 + kUnits - 1, kUnits - 1), "v49999");
    EXPECT_EQ(Cell(2 + 2 * kUnits - 1, kUnits - 1), "w49999");
    EXPECT_EQ(Cell(2 + kUnits - 2, kUnits - 1), "");
}

// A prop line with many types and no "</prop>": every search for the end would run to the end of the line.
TEST_F(LoaderTest, HostilePropLineIsScannedOnce) {
    std::u16string prop = u"<prop ";
    for (int i = 0; i < 100000; ++i)
        prop += u"type=\"t\">v ";
    Load({u"<body>", u"<tu>", prop, u"<tuv lang=\"en\">", u"<seg>a</seg>", u"</tuv>", u"<tuv lang=\"de\">",
          u"<seg>b</seg>", u"</tuv>", u"</tu>", u"</body>"},
         u"en", u"de");
    ASSERT_EQ(model.GetRowCount(), 1);
    EXPECT_EQ(model.PropTypes.GetCount(), 1);
    CStrArrayTable table;
    EXPECT_EQ(model.ParseUnitProps(0, table), 0);
    EXPECT_EQ(Cell(2, 0), "");
}

// Everything a load leaves in the model, unit by unit and name by name.
std::string Snapshot(const CTmxModel& m) {
    std::ostringstream s;
    s << "lines " << m.BodyLine << ' ' << m.BodyEndLine << ' ' << m.FontTableFirstLine << ' ' << m.FontTableLastLine
      << ' ' << m.StyleSheetFirstLine << ' ' << m.StyleSheetLastLine << ' ' << m.HeaderEndLine << '\n';
    s << "columns " << m.ColumnCount << ' ' << m.CreationDateAttr << ' ' << m.CreationIdAttr << '\n';
    for (const CStrArrayW* names : {&m.AttributeNames, &m.PropTypes}) {
        s << "names";
        for (int k = 0; k < names->GetCount(); ++k)
            s << ' ' << ToUtf8(U(*names->ElementAt(k)));
        s << '\n';
    }
    for (int t = 0; t < m.GetUnitCount(); ++t) {
        const TmxTuRecord& u = *m.UnitAt(t);
        s << "unit " << u.TuLine << ' ' << u.EndLine << ' ' << u.SourceSegLine << ' ' << u.TargetSegLine << ' '
          << u.SourceContent << ' ' << u.TargetContent << ' ' << u.SourceFlags << ' ' << u.TargetFlags << ' ' << u.Mark
          << ' ' << u.AttributeBits << ' ' << u.PropBits << " attributes";
        for (int k = 0; k < m.AttributeNames.GetCount(); ++k)
            if (m.HasUnitAttribute(t, k))
                s << ' ' << k;
        s << " props";
        for (int k = 0; k < m.PropTypes.GetCount(); ++k)
            if (m.HasUnitProp(t, k))
                s << ' ' << k;
        s << '\n';
    }
    for (int r = 0; r < m.GetRowCount(); ++r)
        s << "row " << m.RowAt(r)->Kind << ' ' << m.RowAt(r)->Ref << '\n';
    s << "arrays " << m.EditedSources.GetCount() << ' ' << m.EditedTargets.GetCount() << ' ' << m.Units.GetCapacity()
      << ' ' << m.Units.GetGrowCounter() << ' ' << m.Rows.GetCapacity() << ' ' << m.Rows.GetGrowCounter() << '\n';
    return s.str();
}

// The lines of a unit of the pair en/de; tu holds the tu line's attributes, props are written as prop lines of
// the unit. An empty language leaves that variant out.
std::vector<std::u16string> Unit(const std::u16string& en, const std::u16string& de, const std::u16string& tu = u"",
                                 const std::vector<std::u16string>& props = {}) {
    std::vector<std::u16string> lines = {u"<tu" + tu + u">"};
    for (const std::u16string& type : props)
        lines.push_back(u"<prop type=\"" + type + u"\">" + type + u" value</prop>");
    if (!en.empty())
        for (const std::u16string& line : {std::u16string(u"<tuv xml:lang=\"en\">"), u"<seg>" + en + u"</seg>",
                                           std::u16string(u"</tuv>")})
            lines.push_back(line);
    if (!de.empty())
        for (const std::u16string& line : {std::u16string(u"  <tuv lang=\"DE\">"), u"<seg>" + de + u"</seg>",
                                           std::u16string(u"</tuv>")})
            lines.push_back(line);
    lines.push_back(u"</tu>");
    return lines;
}

// However the body is shared among threads, the load is the one a single walk makes. Each shape is loaded on one
// thread and then on every count of threads up to its number of lines, so that a stretch begins at every unit.
TEST_F(LoaderTest, EveryThreadCountLoadsTheSame) {
    using Lines = std::vector<std::u16string>;
    auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    auto withoutEnd = [](Lines unit) {
        unit.pop_back();
        return unit;
    };
    const Lines header = {u"<tmx>", u"<header>", u"<prop type=\"RTFFontTable\">{\\fonttbl}", u"</prop>",
                          u"</header>", u"<body>"};

    // Names: the first units hold a few; later ones bring new names (more than 32 in all), in another order, some
    // twice on one tu line, and names met before.
    Lines names = header;
    for (int i = 0; i < 14; ++i) {
        std::u16string tu;
        Lines props;
        for (int k = 0; k < 3 + i; ++k) {
            const int a = (i < 3 ? k : (i * 7 + k * 3) % 48);
            tu += u" a" + FromUtf8(std::to_string(a)) + u"=\"" + FromUtf8(std::to_string(i)) + u"\"";
            props.push_back(u"p" + FromUtf8(std::to_string((i * 5 + k) % 40)));
        }
        if (i % 4 == 3)
            tu += u" a" + FromUtf8(std::to_string(i * 3)) + u"=\"again\"";
        names = join({names, Unit(u"n" + FromUtf8(std::to_string(i)), u"d", tu, props)});
    }
    names.push_back(u"</body>");

    const struct Shape {
        const char* name;
        Lines lines;
        int rows; // with one thread
        int bodyEnd;
    } shapes[] = {
        {"units without end before the next tu",
         join({header, Unit(u"a", u"b"), withoutEnd(Unit(u"open", u"offen")), Unit(u"c", u"d", u" x=\"1\""),
               withoutEnd(Unit(u"open", u"offen")), withoutEnd(Unit(u"open", u"offen")), Unit(u"e", u"f"),
               {u"</body>", u"</tmx>"}}),
         3, 51},
        {"</body> between units, and one inside a unit",
         join({header, Unit(u"a", u"b"), {u"<tu>", u"<tuv lang=\"en\">", u"<seg>in</seg>", u"</body>",
                                          u"<tuv lang=\"de\">", u"<seg>drin</seg>", u"</tu>"},
               Unit(u"c", u"d"), {u"  </body>  "}, Unit(u"after", u"danach"), Unit(u"x", u"y"), {u"</body>"}}),
         3, 29},
        {"units missing a language, two variants of one, and stray variants",
         join({header, Unit(u"a", u""), Unit(u"", u"b"), Unit(u"c", u"d"),
               {u"<tuv lang=\"en\">", u"<seg>stray</seg>", u"</tuv>"}, Unit(u"", u""), Unit(u"e", u"f", u" id=\"2\""),
               Unit(u"g", u""),
               {u"<tu>", u"<tuv lang=\"en\">", u"<seg>first</seg>", u"</tuv>", u"<tuv lang=\"en\">",
                u"<seg>second</seg>", u"</tuv>", u"<tuv lang=\"de\">", u"<seg>zweite</seg>", u"</tuv>", u"</tu>"},
               {u"</body>"}}),
         3, 53},
        {"names first met in later units", names, 14, int(names.size()) - 1},
        {"no end tags at all", join({header, Unit(u"a", u"b"), withoutEnd(Unit(u"c", u"d")), Unit(u"e", u"f"),
               withoutEnd(Unit(u"g", u"h")), {u"<tu>", u"<tuv lang=\"en\">", u"<tu>"}}),
         2, -1},
        {"no unit ends", join({header, withoutEnd(Unit(u"a", u"b")), withoutEnd(Unit(u"c", u"d")),
               withoutEnd(Unit(u"e", u"f"))}),
         0, -1},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        model.LoadThreads = {1, 0};
        Load(shape.lines, u"en", u"de");
        ASSERT_EQ(model.GetRowCount(), shape.rows);
        EXPECT_EQ(model.BodyEndLine, shape.bodyEnd);
        EXPECT_EQ(model.FontTableLastLine, 3);
        if (shape.lines == names) { // the presence words beyond 32 names are used
            EXPECT_GT(model.AttributeNames.GetCount(), 32);
            EXPECT_GT(model.PropTypes.GetCount(), 32);
        }
        const std::string one = Snapshot(model);
        for (int threads = 2; threads <= int(shape.lines.size()); ++threads) {
            model.LoadThreads = {threads, 0};
            ASSERT_EQ(model.LoadTmx(W(FromUtf8(path)), W(u"en"), W(u"de")), 1);
            ASSERT_EQ(Snapshot(model), one) << threads << " threads";
        }
    }
}

// On threads the progress and the stop request are still heard on the calling thread only, at most once per step
// besides the reports that say the load goes on while no step comes (the same step again), rising to the line count;
// a stop ends the load with an empty model, also while the threads walk the body.
TEST_F(LoaderTest, ThreadedLoadReportsAndStopsOnTheCallingThread) {
    constexpr int kUnits = 3000;
    const std::string file = WriteUtf16(folder, "threads.tmx", UnitsFile(kUnits, u"<tu>"));
    const int lines = 6 + 8 * kUnits;
    const std::thread::id caller = std::this_thread::get_id();
    model.LoadThreads = {4, 0};
    std::vector<int> full;
    bool elsewhere = false;
    ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en"), W(u"de"),
                            [&](int step, int total, int flag) {
                                elsewhere |= std::this_thread::get_id() != caller;
                                EXPECT_EQ(total, lines);
                                EXPECT_EQ(flag, 1);
                                full.push_back(step);
                            },
                            [&] {
                                elsewhere |= std::this_thread::get_id() != caller;
                                return false;
                            }),
              1);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(model.GetRowCount(), kUnits);
    ASSERT_GE(full.size(), 2u); // the header's first line, the end
    EXPECT_EQ(full.back(), lines);
    EXPECT_TRUE(std::is_sorted(full.begin(), full.end()));
    // The step here is 100: besides the header's report, each of the four threads tells of its stretch at most once
    // a step and once at its end, however the reports fall between them.
    EXPECT_LE(std::set<int>(full.begin(), full.end()).size(), size_t(lines / 100 + 2 + 4));

    // How many reports a load makes depends on how fast its threads walk (on a busy machine the calling thread may
    // hear of them only once they are done), but none comes after the stop: a stop at the first report, in the
    // header, always ends the load; a stop at the second ends it unless that report was the last.
    for (const size_t stopAfter : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(stopAfter);
        std::vector<int> steps;
        const int loaded = model.LoadTmx(
            W(FromUtf8(file)), W(u"en"), W(u"de"), [&](int step, int, int) { steps.push_back(step); },
            [&] { return steps.size() >= stopAfter; });
        EXPECT_EQ(steps.size(), stopAfter) << "a report after the stop";
        if (loaded == 1) {
            EXPECT_EQ(stopAfter, 2u);
            EXPECT_EQ(steps.back(), lines) << "a stop not heard before the end";
            continue;
        }
        EXPECT_EQ(loaded, 0);
        EXPECT_FALSE(model.IsLoaded());
        EXPECT_EQ(model.GetRowCount(), 0);
        EXPECT_EQ(model.Units.GetCount(), 0);
        EXPECT_EQ(model.ColumnCount, 0);
        EXPECT_EQ(model.BodyLine, -1);
    }
}

} // namespace
