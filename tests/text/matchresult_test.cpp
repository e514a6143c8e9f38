/*
 * Tests the match-result types: the wide, byte and code-point results, their arrays, the item
 * lists and the group lists. Each result carries a text, a list of ranges, an int list and an
 * eight-int header, and most checks compare that header with one of two shapes: all zeros, or the
 * reset shape. Several tests cover how the types answer an index outside their lists. Index -1
 * names the last element; any other out-of-range index gives a default value or has no effect.
 * Other tests check that copies and assignments never share storage.
 */
#include "text/matchresult.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/text/unit_text.h"

namespace {

using Header = std::array<int, 8>;
// Header of a result built from a whole text, or of an empty text cut from a range.
constexpr Header kZeros = {0, 0, 0, 0, 0, 0, 0, 0};
// The reset header, with -1 in fields 2 and 4. Part constructors, every byte-string constructor,
// Empty, Release and a fresh item list all leave this shape.
constexpr Header kReset = {0, 0, -1, 0, -1, 0, 0, 0};

// Copies the eight header ints into a std::array so that EXPECT_EQ can compare and print them.
template <typename T> Header HeaderOf(const T& x) {
    Header h;
    std::copy(std::begin(x.header), std::end(x.header), h.begin());
    return h;
}

// A default range has no group, shown as -1. Assignment also copies the reserved field.
TEST(MatchRange, DefaultAndCopy) {
    const MatchRange d;
    EXPECT_EQ(d.start, 0);
    EXPECT_EQ(d.end, 0);
    EXPECT_EQ(d.group, -1);
    EXPECT_EQ(d.reserved, 0);
    MatchRange r{1, 2, 3, 4};
    MatchRange c;
    c = r;
    EXPECT_EQ(c.reserved, 4);
}

TEST(MatchResult, HeaderFieldsByConstructor) {
    const char16_t w[] = u"abc";
    const char a[] = "abc";
    const char32_t c[] = U"abc";
    struct Case {
        const char* what;
        Header got;
        Header expect;
    };
    // Whole-text constructors of the wide and code-point results give all zeros. A part
    // constructor gives the reset header, even for a null text with a count of 3. A byte result is
    // reset however it is built.
    const Case cases[] = {
        {"W default", HeaderOf(CMatchResultW()), kZeros},
        {"W string", HeaderOf(CMatchResultW(CStrW(w))), kZeros},
        {"W text", HeaderOf(CMatchResultW(w)), kZeros},
        {"W part", HeaderOf(CMatchResultW(w, 1, 1)), kReset},
        {"W part, null", HeaderOf(CMatchResultW(nullptr, 0, 3)), kReset},
        {"A default", HeaderOf(CMatchResultA()), kReset},
        {"A string", HeaderOf(CMatchResultA(CStrA(a))), kReset},
        {"A text", HeaderOf(CMatchResultA(a)), kReset},
        {"A part", HeaderOf(CMatchResultA(a, 0, -1)), kReset},
        {"32 default", HeaderOf(CMatchResult32()), kZeros},
        {"32 text", HeaderOf(CMatchResult32(c)), kZeros},
        {"32 from UTF-16", HeaderOf(CMatchResult32(w)), kZeros},
        {"32 part", HeaderOf(CMatchResult32(c, 0, 2)), kReset},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.expect) << k.what;
}

TEST(MatchResult, CopiesAreDeep) {
    CMatchResultW m(u"hello");
    m.text.attr = 3;
    m.header[1] = 7;
    m.header[7] = 8;
    m.AddRange(0, 2, 0);
    m.AddRange(2, 5, -1);
    const int v = 42;
    m.ints.Add(&v);

    CMatchResultW c(m);
    CMatchResultW d;
    d.AddRange(9, 9, 9);
    // The assignment has to drop d's own range (9, 9, 9), which is why it ends with m's two
    // ranges.
    d = m;
    for (CMatchResultW* x : {&c, &d}) {
        EXPECT_EQ(Text(x->text), u"hello");
        EXPECT_EQ(x->text.attr, 3);
        EXPECT_EQ(HeaderOf(*x), HeaderOf(m));
        ASSERT_EQ(x->ranges.GetCount(), 2);
        EXPECT_EQ(x->GetRangeEnd(1), 5);
        EXPECT_EQ(*x->ints.ElementAt(0), 42);
        // The copy's ranges live in storage of their own, so later changes to c below leave m's
        // values as they were.
        EXPECT_NE(x->ranges.ElementAt(0), m.ranges.ElementAt(0));
    }
    c.SetRangeGroup(0, 5);
    c.text.Append(u'!');
    *c.ints.ElementAt(0) = 1;
    EXPECT_EQ(m.GetRangeGroup(0), 0);
    EXPECT_EQ(Text(m.text), u"hello");
    EXPECT_EQ(*m.ints.ElementAt(0), 42);

    const MatchRange* first = m.ranges.ElementAt(0);
    // Self-assignment keeps the same range storage, so first still points at m's first range.
    m = m;
    EXPECT_EQ(m.ranges.ElementAt(0), first);
    EXPECT_EQ(Text(m.text), u"hello");
}

TEST(MatchResult, EmptyAndRelease) {
    CMatchResultW m(u"text");
    m.AddRange(0, 1, 0);
    m.ints.AddDefault();
    m.Empty();
    EXPECT_EQ(m.text.GetLength(), 0);
    // Empty keeps a buffer of one unit, while Release below frees the buffer entirely (capacity
    // 0).
    EXPECT_EQ(m.text.GetCapacity(), 1);
    EXPECT_EQ(HeaderOf(m), kReset);
    EXPECT_EQ(m.ranges.GetCount(), 0);
    EXPECT_EQ(m.ints.GetCount(), 0);

    CMatchResultW r(u"text");
    r.text.attr = 5;
    r.AddRange(0, 1, 0);
    r.Release();
    EXPECT_EQ(r.text.GetLength(), 0);
    EXPECT_EQ(r.text.GetCapacity(), 0);
    EXPECT_EQ(r.text.attr, 0);
    EXPECT_EQ(HeaderOf(r), kReset);
    EXPECT_EQ(r.ranges.GetCount(), 0);
    // With no ranges left, index 0 is out of range and gives an empty text.
    EXPECT_EQ(r.GetRangeText(0).text.GetLength(), 0);
    r.text.Append(u"ab"); // a released text takes appends again
    EXPECT_EQ(Text(r.text), u"ab");
}

TEST(MatchResult, RangeAccessOutsideTheList) {
    CMatchResultW m(u"abcdef");
    EXPECT_EQ(m.GetRangeStart(0), 0);
    EXPECT_EQ(m.GetRangeEnd(-1), 0);
    EXPECT_EQ(m.GetRangeGroup(0), -1);

    EXPECT_EQ(m.AddRange(1, 3, 0), 1);
    EXPECT_EQ(m.AddRange(3, 4, 2), 1);
    EXPECT_EQ(m.GetRangeStart(-1), 3);
    EXPECT_EQ(m.GetRangeGroup(-1), 2);
    EXPECT_EQ(m.GetRangeGroup(2), -1);
    // Only -1 counts from the end. With two ranges, -2 reads as out of range, not as the first
    // range.
    EXPECT_EQ(m.GetRangeGroup(-2), -1);

    // Out-of-range writes change neither a listed range nor what out-of-range reads return.
    for (int i : {5, 2, -2}) {
        m.SetRangeGroup(i, 9);
        EXPECT_EQ(m.GetRangeGroup(0), 0);
        EXPECT_EQ(m.GetRangeGroup(1), 2);
        EXPECT_EQ(m.GetRangeGroup(i), -1);
    }
    m.SetRangeGroup(-1, 4);
    EXPECT_EQ(m.GetRangeGroup(1), 4);
}

TEST(MatchResult, GetRangeText) {
    CMatchResultW m(u"abcdef");
    m.AddRange(1, 3, 0);  // bc
    m.AddRange(2, 2, 1);  // empty
    m.AddRange(4, 99, 0); // runs past the end
    m.AddRange(5, 4, 0);  // reversed
    m.AddRange(6, 8, 0);  // starts at the end
    struct Case {
        int index;
        std::u16string text;
        Header header;
    };
    // A range is clipped to the text: (4, 99) gives "ef". A non-empty result has the reset header.
    // An empty, reversed, past-the-end or out-of-range one has all zeros.
    const Case cases[] = {
        {0, u"bc", kReset}, {1, u"", kZeros}, {2, u"ef", kReset}, {3, u"", kZeros},
        {4, u"", kZeros},   {-1, u"", kZeros}, {9, u"", kZeros},
    };
    for (const Case& c : cases) {
        const CMatchResultW r = m.GetRangeText(c.index);
        EXPECT_EQ(Text(r.text), c.text) << c.index;
        EXPECT_EQ(HeaderOf(r), c.header) << c.index;
        EXPECT_EQ(r.ranges.GetCount(), 0);
    }
}

TEST(MatchResult, MidFollowsTheStringRules) {
    const CStrW text(u"abcdef");
    struct Case {
        int pos;
        int count;
        std::u16string text;
    };
    // A count of -1 runs to the end. A count past the end is clipped, and INT_MAX still gives the
    // whole text. A negative position, or any other negative count, gives an empty text.
    const Case cases[] = {
        {1, 2, u"bc"}, {1, -1, u"bcdef"}, {4, 10, u"ef"},  {0, 0, u""},  {6, 1, u""},
        {-1, 2, u""},  {2, -5, u""},      {0, INT_MAX, u"abcdef"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(CMatchResultW::Mid(text, c.pos, c.count).text), c.text) << c.pos << "," << c.count;
    const CStrA bytes("xyz");
    EXPECT_EQ(std::string(CMatchResultA::Mid(bytes, 1, -1).text.GetBuffer()), "yz");
}

TEST(MatchResult, CodePointsFromUtf16) {
    // Only a high surrogate followed by a low one becomes one code point. The lone low unit, the
    // reversed pair and the high unit before the terminator each stay as they are.
    const char16_t units[] = {u'A', 0xD83D, 0xDE00, 0xDE00, 0xD83D, u'B', 0xD83D, 0};
    const CMatchResult32 m(units);
    const std::vector<char32_t> expect = {U'A', 0x1F600, 0xDE00, 0xD83D, U'B', 0xD83D};
    ASSERT_EQ(m.text.GetLength(), static_cast<int>(expect.size()));
    for (size_t i = 0; i < expect.size(); ++i)
        EXPECT_EQ(m.text.GetAt(static_cast<int>(i)), expect[i]) << i;
    // The capacity of 8 matches the seven input units plus the terminator, not the six code
    // points.
    EXPECT_EQ(m.text.GetCapacity(), 8);
    EXPECT_EQ(CMatchResult32(static_cast<const char16_t*>(nullptr)).text.GetLength(), 0);
}

TEST(MatchResultArray, Appends) {
    CMatchResultArray a;
    const char16_t buf[] = u"hello";
    EXPECT_EQ(a.Add(static_cast<const char16_t*>(nullptr), 0), 1); // n = 0 does not read the buffer
    a.Add(buf, 3);
    a.Add(buf, -1);
    a.Add(buf);
    CStrW s(u"s");
    s.attr = 6;
    a.Add(s);
    struct Case {
        std::u16string text;
        Header header;
    };
    // The counted and -1 adds use the part constructor (reset header). Adding a whole buffer or a
    // string gives zeros.
    const Case expect[] = {{u"", kReset}, {u"hel", kReset}, {u"hello", kReset}, {u"hello", kZeros}, {u"s", kZeros}};
    ASSERT_EQ(a.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Text(a.ElementAt(i)->text), expect[i].text) << i;
        EXPECT_EQ(HeaderOf(*a.ElementAt(i)), expect[i].header) << i;
    }
    EXPECT_EQ(a.ElementAt(4)->text.attr, 6);

    a.Append(a); // appending an array to itself doubles it once
    ASSERT_EQ(a.GetCount(), 10);
    // Element 7 is the appended copy of element 2.
    EXPECT_EQ(Text(a.ElementAt(7)->text), u"hello");
}

TEST(MatchResultArray, Tags) {
    CMatchResultArray a;
    a.SetLastTag(5); // nothing to tag
    EXPECT_EQ(a.GetTagAt(-1), -1);
    // ElementAt on an empty array still gives a record, with tag 0, where GetTagAt gives -1.
    EXPECT_EQ(a.ElementAt(0)->Tag(), 0);
    a.Add(u"x");
    a.Add(u"y");
    a.SetLastTag(3);
    struct Case {
        int index;
        int tag;
    };
    // SetLastTag tags only the last item, so item 0 keeps 0. Here -2 is out of range, as with
    // ranges.
    for (const Case c : {Case{0, 0}, Case{1, 3}, Case{-1, 3}, Case{2, -1}, Case{-2, -1}})
        EXPECT_EQ(a.GetTagAt(c.index), c.tag) << c.index;
    a.ElementAt(0)->SourceGroup() = 2;
    // SourceGroup reads and writes header field 5.
    EXPECT_EQ(a.ElementAt(0)->header[5], 2);
}

TEST(MatchResultArray, ByteAndCodePointMembers) {
    CMatchResultArrayA a;
    a.Add("abc", 2);
    a.Add("xyz");
    EXPECT_EQ(std::string(a.ElementAt(0)->text.GetBuffer()), "ab");
    EXPECT_EQ(HeaderOf(*a.ElementAt(1)), kReset);
    CMatchResultArray32 c;
    c.Add(U"ab", -1);
    c.SetLastTag(1);
    EXPECT_EQ(c.GetTagAt(0), 1);
    EXPECT_EQ(c.ElementAt(0)->text.GetLength(), 2);
}

TEST(ItemList, ResetAndAssignStrings) {
    CItemList l;
    // In a fresh list, side3 and side4 read -1 in their first field through ElementAt(0), though
    // both are empty.
    EXPECT_EQ(HeaderOf(l), kReset);
    EXPECT_EQ(l.marker, -1);
    EXPECT_EQ(l.side3.ElementAt(0)->v[0], -1);
    EXPECT_EQ(l.side4.ElementAt(0)->v[0], -1);
    EXPECT_EQ(l.side1.ElementAt(0)->v[2], 0);

    l.items.Add(u"old");
    l.items.SetLastTag(4);
    l.header[0] = 9;
    l.marker = 3;
    l.side2.AddDefault();
    CStrArrayW strings;
    strings.Add(u"a").Add(u"b");
    // AssignStrings replaces the items, with every tag 0. It also puts the header and marker back
    // to their reset values and empties side2.
    l.AssignStrings(strings);
    ASSERT_EQ(l.items.GetCount(), 2);
    EXPECT_EQ(Text(l.items.ElementAt(0)->text), u"a");
    EXPECT_EQ(l.items.GetTagAt(0), 0);
    EXPECT_EQ(l.items.GetTagAt(1), 0);
    EXPECT_EQ(HeaderOf(l), kReset);
    EXPECT_EQ(l.marker, -1);
    EXPECT_EQ(l.side2.GetCount(), 0);

    // Each line, the last included, ends with CRLF. An empty list joins to an empty string.
    EXPECT_EQ(Text(CStrArrayW::JoinLines(l)), u"a\r\nb\r\n");
    EXPECT_EQ(CStrArrayW::JoinLines(CItemList()).GetLength(), 0);
}

TEST(ItemList, CopyIsDeep) {
    CItemList l;
    l.items.Add(u"one");
    l.header[3] = 5;
    l.marker = 2;
    const int v = 1;
    l.ints.Add(&v);
    SideRecord4 q;
    q.v[0] = 1;
    q.v[1] = 2;
    q.v[2] = 3;
    q.v[3] = 4;
    l.side4.Add(&q);

    CItemList c(l);
    CItemList d;
    d = l;
    for (const CItemList* x : {&c, &d}) {
        EXPECT_EQ(Text(x->items.ElementAt(0)->text), u"one");
        EXPECT_EQ(x->header[3], 5);
        EXPECT_EQ(x->marker, 2);
        EXPECT_EQ(*x->ints.ElementAt(0), 1);
        // A four-field record copies its first three fields; the fourth keeps the new record's 0.
        EXPECT_EQ(x->side4.ElementAt(0)->v[2], 3);
        EXPECT_EQ(x->side4.ElementAt(0)->v[3], 0);
    }
    c.items.ElementAt(0)->text.Append(u'!');
    EXPECT_EQ(Text(l.items.ElementAt(0)->text), u"one");

    CItemList32 wide;
    // In the code-point list, side1's default record reads 0 in its first and fourth fields.
    EXPECT_EQ(wide.side1.ElementAt(0)->v[0], 0);
    EXPECT_EQ(wide.side1.ElementAt(0)->v[3], 0);
}

TEST(ItemListGroups, Construction) {
    CItemListGroups g;
    EXPECT_EQ(HeaderOf(g), kReset);
    EXPECT_EQ(g.groups.GetCount(), 0);
    // ElementAt(0) on the empty group list gives an item list with no items.
    EXPECT_EQ(g.groups.ElementAt(0)->items.GetCount(), 0);
    CItemList l;
    l.items.Add(u"x");
    g.groups.Add(&l);
    EXPECT_EQ(Text(g.groups.ElementAt(-1)->items.ElementAt(0)->text), u"x");

    const CRegexGroups r;
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.starts.GetCount(), 0);
    // Reading ends at 0 while it is empty gives 0.
    EXPECT_EQ(*r.ends.ElementAt(0), 0);
}

} // namespace
