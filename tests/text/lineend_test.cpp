// Line navigation and the line walk.
#include "text/lineend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "text/ptrarray.h"

namespace {

template <typename Unit> std::basic_string<Unit> Units(const std::u16string& s) {
    std::basic_string<Unit> out;
    for (char16_t c : s) out += Unit(c);
    return out;
}

// The lines the walk reports, as texts, under the style the walk chooses for the text.
template <typename Unit> std::vector<std::u16string> Walk(const std::u16string& text16) {
    const std::basic_string<Unit> text = Units<Unit>(text16);
    std::vector<std::u16string> lines;
    WalkLines(text.data(), int64_t(text.size()), LineWalkStyle(text.data(), int64_t(text.size())),
              [&](const Unit* start, int64_t length) {
                  std::u16string line;
                  for (int64_t i = 0; i < length; ++i) line += char16_t(start[i]);
                  lines.push_back(line);
              });
    return lines;
}

struct WalkCase {
    std::u16string text;
    std::vector<std::u16string> lines;
    bool wideOnly = false; // holds units that do not fit a byte
};

const WalkCase kWalkCases[] = {
    {u"a\r\nb", {u"a", u"b"}},
    {u"a\r\n\r\nb", {u"a", u"", u"b"}},
    {u"a\nb\rc", {u"a", u"b", u"c"}},
    {u"a\n\rb", {u"a", u"b"}}, // LF CR is one break when no CR LF is present
    {u"a\n\n", {u"a", u""}},
    {u"a\n", {u"a"}},
    {u"a\r\n", {u"a"}},
    {u"\r\n", {u""}},
    {u"", {}},
    {u"abc", {u"abc"}},
    // Under CR LF a lone LF or CR inside a line stays part of it.
    {u"a\nb\r\nc", {u"a\nb", u"c"}},
    {u"a\rb\r\nc", {u"a\rb", u"c"}},
    // A line that begins with a lone LF under CR LF keeps the LF and the units after it.
    {u"a\r\n\nxy\r\nb", {u"a", u"\nxy", u"b"}},
    // A lone CR at the start of a line is skipped as a break unit; the rest of the line stays.
    {u"a\r\n\rxy\r\nb", {u"a", u"xy", u"b"}},
    // Swapped break units are ordinary units to the walk.
    {u"a\r\n\x0A00xy\r\nb", {u"a", u"\x0A00xy", u"b"}, true},
    {u"a\x0D00" u"b\nc", {u"a\x0D00" u"b", u"c"}, true},
    // Trailing break after an empty line, and breaks only.
    {u"a\r\n\r\n", {u"a", u""}},
    {u"\n\n", {u"", u""}},
};

template <typename Unit> void CheckWalkCases() {
    for (const WalkCase& c : kWalkCases) {
        if (sizeof(Unit) == 1 && c.wideOnly) continue;
        EXPECT_EQ(Walk<Unit>(c.text), c.lines) << "text of " << c.text.size() << " units";
    }
}

TEST(LineWalk, CasesInEveryWidth) {
    CheckWalkCases<char16_t>();
    CheckWalkCases<char>();
    CheckWalkCases<char32_t>();
}

TEST(LineWalk, StyleFollowsLibraryStyle) {
    const std::u16string text = u"a\nb\r\nc";
    EXPECT_EQ(LineWalkStyle(text.data(), int64_t(text.size())), LineEndCRLF);
    EXPECT_EQ(LineWalkStyle(u"a\nb", 3), LineEndNone);
    const int saved = LibraryLineEndStyle;
    LibraryLineEndStyle = LineEndLF;
    EXPECT_EQ(LineWalkStyle(text.data(), int64_t(text.size())), LineEndLF);
    EXPECT_EQ(Walk<char16_t>(text), (std::vector<std::u16string>{u"a", u"b\r", u"c"}));
    LibraryLineEndStyle = 7; // no style: nothing is a break, and the walk reports no line
    EXPECT_TRUE(Walk<char16_t>(text).empty());
    LibraryLineEndStyle = saved;
}

// The walk resumed over a text that arrives in pieces reports what the walk of the whole text reports, in every
// style, wherever the pieces end; each call sees only the units that have arrived.
TEST(LineWalk, ResumedOverPiecesAsOverTheWhole) {
    std::mt19937 rng(7);
    const char16_t alphabet[] = {u'a', u'b', u'\r', u'\n'};
    for (int round = 0; round < 3000; ++round) {
        std::u16string text(rng() % 40, u'a');
        for (char16_t& c : text) c = alphabet[rng() % 4];
        const int style = round % 6;
        std::vector<std::pair<int64_t, int64_t>> whole, pieces;
        WalkLines(text.data(), int64_t(text.size()), style,
                  [&](const char16_t* start, int64_t length) { whole.emplace_back(start - text.data(), length); });
        int64_t from = 0;
        for (size_t available = 0;;) {
            available = std::min(text.size(), available + rng() % 5);
            const bool final = available == text.size() && rng() % 2;
            const std::vector<char16_t> arrived(text.begin(), text.begin() + int64_t(available)); // no unit after them
            from = WalkLinesFrom(arrived.data(), from, int64_t(available), final, style,
                                 [&](const char16_t* start, int64_t length) {
                                     pieces.emplace_back(start - arrived.data(), length);
                                 });
            if (final) break;
        }
        ASSERT_EQ(pieces, whole) << "round " << round;
    }
}

TEST(LineWalk, SplitLines32) {
    CStr32 text(U"x\r\n\r\ny\r\n");
    CStrArray32 out;
    out.Add(U"stale");
    SplitLines32(text, out);
    ASSERT_EQ(out.GetCount(), 3);
    EXPECT_EQ(std::u32string(out.ElementAt(0)->GetBuffer()), U"x");
    EXPECT_EQ(out.ElementAt(1)->GetLength(), 0);
    EXPECT_EQ(std::u32string(out.ElementAt(2)->GetBuffer()), U"y");
    SplitLines32(CStr32(), out);
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(LineEnds, ContainsCRLF) {
    EXPECT_EQ(CStrW(u"a\r\nb").ContainsCRLF(), 1);
    EXPECT_EQ(CStrW(u"a\n\rb").ContainsCRLF(), 0);
    EXPECT_EQ(CStrW(u"\r").ContainsCRLF(), 0);
    EXPECT_EQ(CStrW().ContainsCRLF(), 0);
    EXPECT_EQ(CStrA("\r\n").ContainsCRLF(), 1);
    EXPECT_EQ(CStr32(U"x\r\r\n").ContainsCRLF(), 1);
}

TEST(LineEnds, SwapBytes32) {
    CStr32 s(U"\x41\x1F600");
    s.SwapBytes();
    EXPECT_EQ(s.GetAt(0), char32_t(0x41000000));
    EXPECT_EQ(s.GetAt(1), char32_t(0x00F60100));
}

TEST(Navigation, FindSkipNext) {
    const char16_t* t = u"a\rb";
    EXPECT_EQ(FindLineEndW(t, 3, LineEndCRLF), t + 3);
    EXPECT_EQ(FindLineEndW(t, 3, LineEndCR), t + 1);
    EXPECT_EQ(FindLineEndW(t, -1, LineEndCRLF), t + 3);
    EXPECT_EQ(FindLineEndW(t, 0, LineEndCR), t);
    EXPECT_EQ(FindLineEndW(t, 3, 9), t);

    EXPECT_EQ(NextLineStartW(u"a\n", LineEndLF, 2), nullptr);
    const char16_t* u = u"a\r\nb";
    EXPECT_EQ(NextLineStartW(u, LineEndNone, 4), u + 3);  // the pair is one break
    EXPECT_EQ(NextLineStartW(u, LineEndMixed, 4), u + 2); // each unit is one break
    EXPECT_EQ(NextLineStartW(u, LineEndCRLF, 4), u + 3);
    EXPECT_EQ(NextLineStartW(u, LineEndCRLF, 2), nullptr); // the pair would reach outside the text
    EXPECT_EQ(NextLineStartW(u, LineEndLF, -1), u + 3);
    EXPECT_EQ(NextLineStartW(u, -1, 4), u + 3); // -1: the library style
    EXPECT_EQ(NextLineStartW(u, 6, 4), nullptr);

    const char16_t* s = u"\r\n\rx";
    EXPECT_EQ(SkipLineBreaksW(s, 4, LineEndCRLF), s + 3);
    const char16_t* lf = u"\nx";
    EXPECT_EQ(SkipLineBreaksW(lf, 2, LineEndCRLF), lf);
    EXPECT_EQ(SkipLineBreaksW(lf, 2, LineEndLFCR), lf + 1);
    EXPECT_EQ(SkipLineBreaksW(u"\r\n", 2, LineEndNone), nullptr);
    EXPECT_EQ(SkipLineBreaksW(lf, 0, LineEndLF), nullptr);
    EXPECT_EQ(SkipLineBreaksW(lf, 2, -5), nullptr);

    const char* a = "x\n\ny";
    EXPECT_EQ(SkipLineBreaksA(a + 1, 3, LineEndLF), a + 3);
    const char32_t* w = U"ab\n";
    EXPECT_EQ(FindLineEnd32(w, 3, LineEndLF), w + 2);
}

TEST(Navigation, BreakTestUsesLibraryStyle) {
    EXPECT_EQ(IsLineBreakW(u"\r", 1), 1);
    EXPECT_EQ(IsLineBreakW(u"\x0D00", 1), 1); // swapped units count in the UTF-16 test
    EXPECT_EQ(IsLineBreakW(u"\x0A00", 1), 1);
    EXPECT_EQ(IsLineBreakW(u"x", 1), 0);
    EXPECT_EQ(IsLineBreakW(u"\r", 0), 0);
    EXPECT_EQ(IsLineBreakW(u"", -1), 1); // the terminator
    EXPECT_EQ(IsLineBreakA("\x0D", 1), 1);
    EXPECT_EQ(IsLineBreak32(U"\x0A000000", 1), 1);

    const int saved = LibraryLineEndStyle;
    LibraryLineEndStyle = LineEndCRLF;
    EXPECT_EQ(IsLineBreakW(u"\r\n", 2), 1);
    EXPECT_EQ(IsLineBreakW(u"\r\n", 1), 0); // the LF lies outside the text
    EXPECT_EQ(IsLineBreakW(u"\r", -1), 1);  // CR before the terminator
    EXPECT_EQ(IsLineBreakW(u"\x0D00\x0A00", 2), 1);
    const char16_t zero[] = {0, 'x'};
    EXPECT_EQ(IsLineBreakW(zero, 2), 1);
    EXPECT_EQ(IsLineBreakW(u"\n", 1), 0);
    LibraryLineEndStyle = LineEndLF;
    EXPECT_EQ(IsLineBreakW(u"\r", 1), 0);
    LibraryLineEndStyle = 6;
    EXPECT_EQ(IsLineBreakW(u"\r", 1), 0);
    LibraryLineEndStyle = saved;
}

} // namespace
