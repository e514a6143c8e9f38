// The clipboard's cell form: cells that hold TABs, line breaks or quotes are quoted on the way out and read back
// whole; text from other programs is read as written where it needs no quotes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/clipboard_cells.h"

namespace {

using Table = std::vector<std::vector<std::u16string>>;

CStrW W(const std::u16string& s) { return CStrW(s.data(), 0, int(s.size())); }
std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

clipcells::Rows ToRows(const Table& table) {
    clipcells::Rows rows;
    for (const auto& cells : table) {
        rows.emplace_back();
        for (const auto& cell : cells)
            rows.back().push_back(W(cell));
    }
    return rows;
}

Table ToTable(const clipcells::Rows& rows) {
    Table table;
    for (const auto& cells : rows) {
        table.emplace_back();
        for (const auto& cell : cells)
            table.back().push_back(U(cell));
    }
    return table;
}

TEST(ClipboardCells, WrittenAndReadBack) {
    const struct {
        Table cells;
        std::u16string text;
    } cases[] = {
        {{{u"a", u"b"}, {u"c", u"d"}}, u"a\tb\nc\td"},
        {{{u"tab\there"}}, u"\"tab\there\""},
        {{{u"line\nbreak", u"x"}}, u"\"line\nbreak\"\tx"},
        {{{u"dos\r\nbreak"}, {u"y"}}, u"\"dos\r\nbreak\"\ny"},
        {{{u"lone\rcr"}}, u"\"lone\rcr\""},
        {{{u"say \"hi\""}}, u"\"say \"\"hi\"\"\""},
        {{{u"\""}}, u"\"\"\"\""},
        {{{u"", u"x", u""}}, u"\tx\t"},
        {{{u"a"}, {u""}, {u"b"}}, u"a\n\nb"},
        {{{u"a"}, {u""}}, u"a\n\"\""}, // an empty last row stays a row
        {{{u""}}, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(U(clipcells::Write(ToRows(c.cells))), c.text);
        EXPECT_EQ(ToTable(clipcells::Read(W(c.text))), c.cells);
    }
}

TEST(ClipboardCells, TextFromOtherPrograms) {
    const struct {
        std::u16string text;
        Table cells;
    } cases[] = {
        {u"a\tb\r\nc\td\r\n", {{u"a", u"b"}, {u"c", u"d"}}}, // a spreadsheet's CR LF and final line end
        {u"one\ntwo\n", {{u"one"}, {u"two"}}},
        {u"x\n\n", {{u"x"}, {u""}}},
        {u"\n", {{u""}}},
        {u"\"quoted\"", {{u"\"quoted\""}}},                 // needs no quotes: as written
        {u"\"Hi\" she said\tx", {{u"\"Hi\" she said", u"x"}}}, // not closed at the cell's end
        {u"\"open\tquote\nrow", {{u"\"open", u"quote"}, {u"row"}}}, // never closed
        {u"\"two\nlines\" and more", {{u"\"two"}, {u"lines\" and more"}}},
        {u"mid\"quote\"\ty", {{u"mid\"quote\"", u"y"}}},
        {u"\"\"\t\"a\tb\"\r\n\"c\"\"\"", {{u"", u"a\tb"}, {u"c\""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(ToTable(clipcells::Read(W(c.text))), c.cells);
    }
}

} // namespace
