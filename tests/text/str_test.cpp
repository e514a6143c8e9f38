/*
 * Unit tests for the CStrW, CStrA and CStr32 strings: each case builds a string, applies
 * operations, and checks the text through a view, the length and capacity, and that a zero unit
 * still follows the text. Most tests are table-driven. An array pairs a name or arguments with a
 * lambda and an expected result, and a loop applies each case to a fresh string so that no case
 * sees another's edits. The expectations fix several behaviours: the index rules for negative
 * positions and counts, the capacity growth rule, the released state left by a move, how attr is
 * copied, null and self-overlapping sources, refusal of sizes an int cannot hold, and ToInt
 * parsing.
 */
#include "text/str.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <string_view>

namespace {

// Views cover exactly GetLength units from GetBuffer, so zero units inside the text take part in
// comparisons instead of ending them as a C-string comparison would.
std::u16string_view View(const CStrW& s) { return {s.GetBuffer(), static_cast<size_t>(s.GetLength())}; }
std::string_view View(const CStrA& s) { return {s.GetBuffer(), static_cast<size_t>(s.GetLength())}; }
std::u32string_view View(const CStr32& s) { return {s.GetBuffer(), static_cast<size_t>(s.GetLength())}; }

// Every string must keep its terminator right after the text.
template <typename S> void ExpectTerminated(const S& s) {
    // ASSERT returns from this helper before the index read below, so a capacity not above the
    // length never leads to a read at or past the capacity.
    ASSERT_LT(s.GetLength(), s.GetCapacity());
    EXPECT_EQ(s.GetBuffer()[s.GetLength()], 0);
}

// One named in-place edit and the text it must leave on a fresh abc; the name is streamed into
// failure messages to tell cases apart.
struct EditCase {
    const char* name;
    std::function<void(CStrW&)> op;
    std::u16string expected;
};

// Index and count rules on the text abc. Negative counts other than -1 give an empty result where the operation
// speaks of "a count still 0 or below", and change nothing where it speaks of "a count of 0 or below".
TEST(StrCore, IndexAndCountRules) {
    // -1 stands for the last unit in Truncate, Delete, DeleteHead and ReplaceRange, and for the
    // end in Insert, so Truncate(-1) leaves ab and DeleteHead(-1) leaves c. Positions of -2 and
    // below change nothing, and so does KeepMid with -1. A position equal to the length (3) is
    // accepted by Truncate, DeleteHead and Insert, while one past it (4) changes nothing.
    // KeepMid(5,0) still empties the string while KeepMid(5,1) does not.
    const EditCase cases[] = {
        {"Truncate(-1)", [](CStrW& s) { s.Truncate(-1); }, u"ab"},
        {"Truncate(3)", [](CStrW& s) { s.Truncate(3); }, u"abc"},
        {"Truncate(-2)", [](CStrW& s) { s.Truncate(-2); }, u"abc"},
        {"Delete(-1,5)", [](CStrW& s) { s.Delete(-1, 5); }, u"ab"},
        {"Delete(1,10)", [](CStrW& s) { s.Delete(1, 10); }, u"a"},
        {"Delete(3,1)", [](CStrW& s) { s.Delete(3, 1); }, u"abc"},
        {"Delete(0,0)", [](CStrW& s) { s.Delete(0, 0); }, u"abc"},
        {"Delete(0,-2)", [](CStrW& s) { s.Delete(0, -2); }, u"abc"},
        {"Delete(-2,1)", [](CStrW& s) { s.Delete(-2, 1); }, u"abc"},
        {"DeleteHead(-1)", [](CStrW& s) { s.DeleteHead(-1); }, u"c"},
        {"DeleteHead(3)", [](CStrW& s) { s.DeleteHead(3); }, u""},
        {"DeleteHead(4)", [](CStrW& s) { s.DeleteHead(4); }, u"abc"},
        {"DeleteHead(-2)", [](CStrW& s) { s.DeleteHead(-2); }, u"abc"},
        {"KeepHead(0)", [](CStrW& s) { s.KeepHead(0); }, u""},
        {"KeepHead(2)", [](CStrW& s) { s.KeepHead(2); }, u"ab"},
        {"KeepHead(-1)", [](CStrW& s) { s.KeepHead(-1); }, u"abc"},
        {"KeepHead(-7)", [](CStrW& s) { s.KeepHead(-7); }, u"abc"},
        {"KeepHead(9)", [](CStrW& s) { s.KeepHead(9); }, u"abc"},
        {"KeepTail(0)", [](CStrW& s) { s.KeepTail(0); }, u"abc"},
        {"KeepTail(3)", [](CStrW& s) { s.KeepTail(3); }, u"abc"},
        {"KeepTail(2)", [](CStrW& s) { s.KeepTail(2); }, u"bc"},
        {"KeepTail(-1)", [](CStrW& s) { s.KeepTail(-1); }, u"abc"},
        {"KeepMid(1,0)", [](CStrW& s) { s.KeepMid(1, 0); }, u""},
        {"KeepMid(5,0)", [](CStrW& s) { s.KeepMid(5, 0); }, u""},
        {"KeepMid(1,-1)", [](CStrW& s) { s.KeepMid(1, -1); }, u"bc"},
        {"KeepMid(5,1)", [](CStrW& s) { s.KeepMid(5, 1); }, u"abc"},
        {"KeepMid(1,1)", [](CStrW& s) { s.KeepMid(1, 1); }, u"b"},
        {"KeepMid(0,2)", [](CStrW& s) { s.KeepMid(0, 2); }, u"ab"},
        {"KeepMid(1,-2)", [](CStrW& s) { s.KeepMid(1, -2); }, u""},
        {"KeepMid(-1,2)", [](CStrW& s) { s.KeepMid(-1, 2); }, u"abc"},
        {"Insert(xy,-1)", [](CStrW& s) { s.Insert(CStrW(u"xy"), -1); }, u"abcxy"},
        {"Insert(xy,0)", [](CStrW& s) { s.Insert(CStrW(u"xy"), 0); }, u"xyabc"},
        {"Insert(xy,3)", [](CStrW& s) { s.Insert(u"xy", 3); }, u"abcxy"},
        {"Insert(xy,4)", [](CStrW& s) { s.Insert(u"xy", 4); }, u"abc"},
        {"Insert(xy,-2)", [](CStrW& s) { s.Insert(u"xy", -2); }, u"abc"},
        {"Insert(null,1)", [](CStrW& s) { s.Insert(static_cast<const char16_t*>(nullptr), 1); }, u"abc"},
        {"Insert(Z,1)", [](CStrW& s) { s.Insert(u'Z', 1); }, u"aZbc"},
        {"ReplaceRange(1,1,XYZ)", [](CStrW& s) { s.ReplaceRange(1, 1, CStrW(u"XYZ")); }, u"aXYZc"},
        {"ReplaceRange(-1,1,'')", [](CStrW& s) { s.ReplaceRange(-1, 1, CStrW()); }, u"ab"},
        {"ReplaceRange(1,9,Q)", [](CStrW& s) { s.ReplaceRange(1, 9, CStrW(u"Q")); }, u"aQ"},
        {"ReplaceRange(0,2,QR)", [](CStrW& s) { s.ReplaceRange(0, 2, CStrW(u"QR")); }, u"QRc"},
        {"ReplaceRange(1,0,Q)", [](CStrW& s) { s.ReplaceRange(1, 0, CStrW(u"Q")); }, u"abc"},
        {"ReplaceRange(3,1,Q)", [](CStrW& s) { s.ReplaceRange(3, 1, CStrW(u"Q")); }, u"abc"},
        {"Fill(4,x)", [](CStrW& s) { s.Fill(4, u'x'); }, u"xxxx"},
        {"Fill(0,x)", [](CStrW& s) { s.Fill(0, u'x'); }, u""},
        {"Fill(-3,x)", [](CStrW& s) { s.Fill(-3, u'x'); }, u"abc"},
        {"Repeat(1)", [](CStrW& s) { s.Repeat(1); }, u"abc"},
        {"Repeat(0)", [](CStrW& s) { s.Repeat(0); }, u"abc"},
        {"Repeat(-4)", [](CStrW& s) { s.Repeat(-4); }, u"abc"},
        {"Repeat(2)", [](CStrW& s) { s.Repeat(2); }, u"abcabc"},
        {"Repeat(5)", [](CStrW& s) { s.Repeat(5); }, u"abcabcabcabcabc"},
    };
    for (const auto& c : cases) {
        // CStrW(u"abc") starts with capacity 4 (length plus terminator), as the Fill(4) growth
        // case relies on.
        CStrW s(u"abc");
        c.op(s);
        EXPECT_EQ(View(s), c.expected) << c.name;
        // Checked after every edit, including those that empty the string or leave it unchanged.
        ExpectTerminated(s);
    }
}

TEST(StrCore, MidAndPartConstructorRules) {
    struct Case {
        int pos, count;
        std::u16string_view expected;
    };
    // Mid clamps a count that runs past the end (1,5 and 2,INT_MAX) to the remaining units and
    // takes -1 as to the end. It returns empty for a negative position, a position at the length,
    // or a count of -2.
    const Case cases[] = {
        {1, -1, u"bc"}, {1, 5, u"bc"}, {0, 0, u""}, {3, 1, u""}, {-1, 2, u""}, {1, 1, u"b"},
        {0, 3, u"abc"}, {1, -2, u""}, {2, INT_MAX, u"c"},
    };
    const CStrW abc(u"abc");
    for (const auto& c : cases) {
        CStrW m = abc.Mid(c.pos, c.count);
        EXPECT_EQ(View(m), c.expected) << "Mid(" << c.pos << "," << c.count << ")";
        // A Mid result is sized exactly, capacity length plus one with no growth slack, and its
        // attr is expected to be 0.
        EXPECT_EQ(m.GetCapacity(), m.GetLength() + 1);
        EXPECT_EQ(m.attr, 0);
    }

    // Part constructor: null, negative start, count 0, count -1 to the terminator, start past the terminator.
    const char16_t text[] = u"abc";
    // The part constructor gives empty for a null pointer, a negative start, a count of 0, a count
    // below -1, or a start at or past the terminator; -1 reads up to the first zero unit.
    EXPECT_EQ(View(CStrW(nullptr, 0, 2)), u"");
    EXPECT_EQ(View(CStrW(text, -1, 2)), u"");
    EXPECT_EQ(View(CStrW(text, 1, 0)), u"");
    EXPECT_EQ(View(CStrW(text, 1, -1)), u"bc");
    EXPECT_EQ(View(CStrW(text, 3, -1)), u"");
    EXPECT_EQ(View(CStrW(text, 7, -1)), u"");
    EXPECT_EQ(View(CStrW(text, 0, -5)), u"");
    // A positive count copies exactly that many units even through a zero unit, unlike the -1
    // form.
    const char16_t withZero[] = {u'a', 0, u'b', 0};
    EXPECT_EQ(View(CStrW(withZero, 0, 3)), std::u16string_view(withZero, 3));
}

TEST(StrCore, AccessAndSpareUnit) {
    CStrW s(u"abc");
    // GetAt(-1) reads the last unit, like the -1 positions of the edit operations.
    EXPECT_EQ(s.GetAt(-1), u'c');
    // Stores through out-of-range references change no text, and later reads still see 0.
    for (int i : {3, -2, 100, INT_MIN}) {
        s.GetAt(i) = u'x';
        EXPECT_EQ(s.GetAt(i), 0) << i;
        EXPECT_EQ(std::as_const(s).GetAt(i), 0) << i;
    }
    EXPECT_EQ(View(s), u"abc");
    // On an empty string a store through GetAt(0) leaves the first buffer unit at 0 and the length
    // at 0.
    CStrW empty;
    empty.GetAt(0) = u'y';
    EXPECT_EQ(empty.GetAt(-1), 0);
    EXPECT_EQ(empty.GetBuffer()[0], 0);
    EXPECT_EQ(empty.GetLength(), 0);

    // SetAt returns the resolved index, or -1 when out of range: on abc, -1 resolves to 2.
    EXPECT_EQ(s.SetAt(5, u'x'), -1);
    EXPECT_EQ(s.SetAt(-1, u'C'), 2);
    EXPECT_EQ(View(s), u"abC");
    // Setting a zero unit at 1 cuts the text there, so the length drops to 1.
    EXPECT_EQ(s.SetAt(1, 0), 1);
    EXPECT_EQ(View(s), u"a");
    ExpectTerminated(s);
    // On an empty string -1 resolves to no unit, so SetAt fails.
    EXPECT_EQ(empty.SetAt(-1, u'x'), -1);
}

TEST(StrCore, ZeroUnitsInsideTheText) {
    CStrW s(u"ab");
    // The appended zero unit counts as text, giving length 3; copying, Mid and Delete keep
    // counting by length.
    s.Append(char16_t(0));
    EXPECT_EQ(s.GetLength(), 3);
    CStrW copy(s);
    EXPECT_EQ(copy.GetLength(), 3);
    EXPECT_EQ(s.Mid(1, -1).GetLength(), 2);
    CStrW deleted(s);
    deleted.Delete(0, 1);
    EXPECT_EQ(View(deleted), std::u16string_view(u"b\0", 2));
    CStrW assigned;
    // Assigning from the raw buffer pointer stops at the first zero unit, so only ab is taken.
    assigned = s.GetBuffer();
    EXPECT_EQ(View(assigned), u"ab");
}

// Capacities of the growth rule.
TEST(StrCore, GrowthCapacities) {
    struct Case {
        const char* name;
        std::function<CStrW()> make;
        int length, capacity;
    };
    const char16_t ten[] = u"0123456789";
    const char16_t twenty[] = u"01234567890123456789";
    // Appends and inserts into a 10-unit string expect capacity 22 above the new length (13 to 35,
    // 11 to 33). Assignments that must grow, Assign(p, n) and Repeat expect the new length plus 17
    // (20 to 37, 4 to 21, 6 to 23, and 0 to 17 even for Repeat(INT_MAX) of empty text). Fill grows
    // exactly to length plus one, and Fill, cuts and in-place ReplaceRange keep a capacity that
    // already fits. Empty drops back to capacity 1.
    const Case cases[] = {
        {"append 3 units to 10/11", [&] { CStrW s(ten); s.Append(u"abc"); return s; }, 13, 35},
        {"append 1 unit to 10/11", [&] { CStrW s(ten); s.Append(u'x'); return s; }, 11, 33},
        {"insert 3 units into 10/11", [&] { CStrW s(ten); s.Insert(u"abc", 4); return s; }, 13, 35},
        {"insert 1 unit into 10/11", [&] { CStrW s(ten); s.Insert(u'x', 0); return s; }, 11, 33},
        {"assign 20 units to capacity 20",
         [&] {
             // Length 19 plus terminator gives capacity 20, one short of the 21 that twenty needs,
             // so this assignment grows; in the next case capacity 21 already fits and is kept.
             CStrW s(u"0123456789012345678"); // capacity 20
             s = twenty;
             return s;
         },
         20, 37},
        {"assign 20 units to capacity 21",
         [&] {
             CStrW s(twenty); // capacity 21
             s = CStrW(twenty);
             return s;
         },
         20, 21},
        {"Assign(p, n) of 4 units to capacity 1", [&] { CStrW s; s.Assign(ten, 4); return s; }, 4, 21},
        {"released string appends ab",
         [&] {
             CStrW s(u"zz");
             // Appending to a released string (capacity 0) allocates exactly: ab gives capacity 3,
             // with no slack.
             CStrW taken(std::move(s)); // leaves s released
             s.Append(u"ab");
             return s;
         },
         2, 3},
        {"Repeat(3) of ab", [&] { CStrW s(u"ab"); s.Repeat(3); return s; }, 6, 23},
        {"Repeat(3) of empty", [&] { CStrW s; s.Repeat(3); return s; }, 0, 17},
        {"Repeat(INT_MAX) of empty", [&] { CStrW s(u""); s.Repeat(INT_MAX); return s; }, 0, 17},
        {"Fill(4) into capacity 4", [&] { CStrW s(u"abc"); s.Fill(4, u'x'); return s; }, 4, 5},
        {"Fill(0) reuses", [&] { CStrW s(ten); s.Fill(0, u'x'); return s; }, 0, 11},
        {"Fill(3) reuses", [&] { CStrW s(ten); s.Fill(3, u'x'); return s; }, 3, 11},
        {"cuts keep capacity", [&] { CStrW s(ten); s.Truncate(2).Delete(0, 1); return s; }, 1, 11},
        {"Empty returns to capacity 1", [&] { CStrW s(ten); s.Empty(); return s; }, 0, 1},
        {"ReplaceRange in place", [&] { CStrW s(ten); s.ReplaceRange(0, 5, CStrW(u"abcde")); return s; }, 10, 11},
        // length 10 - 1 + 3 = 12 >= 11: delete (length 9), then insert 3: 9 + 4 + 3 + 17
        {"ReplaceRange growing", [&] { CStrW s(ten); s.ReplaceRange(0, 1, CStrW(u"abc")); return s; }, 12, 33},
    };
    // Each make lambda returns a fresh string, so the checks see only that case's operations.
    for (const auto& c : cases) {
        CStrW s = c.make();
        EXPECT_EQ(s.GetLength(), c.length) << c.name;
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.name;
        ExpectTerminated(s);
    }
}

TEST(StrCore, AttrAndSelfAssignment) {
    CStrW s(u"abc");
    s.attr = 7;
    // Copy construction and copy assignment of a CStrW carry attr over.
    CStrW copy(s);
    EXPECT_EQ(copy.attr, 7);
    CStrW assigned;
    assigned = s;
    EXPECT_EQ(assigned.attr, 7);
    // These self-referencing assignments are expected to leave abc and attr 7.
    s = s;
    s = s.GetBuffer();
    s.Assign(s.GetBuffer(), 2);
    EXPECT_EQ(View(s), u"abc");
    EXPECT_EQ(s.attr, 7);
    // Chained edits keep attr, while the assignment from a separate literal below resets it to 0.
    s.Append(u"d").Insert(u'x', 0).Delete(0, 1).ReplaceRange(0, 1, CStrW(u"A"));
    EXPECT_EQ(s.attr, 7);
    s = u"q";
    EXPECT_EQ(s.attr, 0);

    // For CStr32, copy assignment does not carry attr, unlike CStrW above.
    CStr32 c32(U"abc");
    c32.attr = 5;
    CStr32 other;
    other = c32;
    EXPECT_EQ(other.attr, 0);
}

TEST(StrCore, NullAndOutOfContractArguments) {
    CStrW fromNull(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(fromNull.GetLength(), 0);
    ExpectTerminated(fromNull);
    // StrLenW and StrLenA treat null as an empty string.
    EXPECT_EQ(StrLenW(nullptr), 0);
    EXPECT_EQ(StrLenA(nullptr), 0);

    CStrW s(u"abc");
    s.attr = 3;
    s.Assign(u"xyz", -2); // no defined count: nothing happens
    EXPECT_EQ(View(s), u"abc");
    // A count of -1 reads up to the terminator.
    s.Assign(u"xyz", -1);
    EXPECT_EQ(View(s), u"xyz");
    s.Append(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(View(s), u"xyz");
    // Assigning null, or Assign with a null source and a positive count, empties the string and
    // drops it to capacity 1 whatever it held.
    s = static_cast<const char16_t*>(nullptr);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetCapacity(), 1);
    s = u"abc";
    s.Assign(nullptr, 3);
    EXPECT_EQ(s.GetCapacity(), 1);
    s = u"abc";
    // A count of 0 empties the string even with a non-null source.
    s.Assign(u"q", 0);
    EXPECT_EQ(s.GetLength(), 0);
}

// Appending and inserting text that lies in the string's own buffer, with and without growing.
TEST(StrCore, SourceInsideOwnBuffer) {
    struct Case {
        const char* name;
        int reserve; // capacity made larger first so that the buffer is reused
        std::function<void(CStrW&)> op;
        std::u16string expected;
    };
    // Sources point into s itself: appending or inserting s doubles it, and a pointer into the
    // buffer reads up to the terminator, so GetBuffer() + 2 is cd. In the reserve-40 cases the
    // buffer is large enough for reuse, so the edit shifts units over its own source. The expected
    // text shows the source as it was before the edit, for example ab + abcd + cd for the insert
    // at 2.
    const Case cases[] = {
        {"append self", 0, [](CStrW& s) { s.Append(s); }, u"abcdabcd"},
        {"append self reused", 40, [](CStrW& s) { s.Append(s); }, u"abcdabcd"},
        {"append own tail", 0, [](CStrW& s) { s.Append(s.GetBuffer() + 2); }, u"abcdcd"},
        {"insert self", 0, [](CStrW& s) { s.Insert(s, 1); }, u"aabcdbcd"},
        {"insert self reused", 40, [](CStrW& s) { s.Insert(s, 1); }, u"aabcdbcd"},
        {"insert own tail reused", 40, [](CStrW& s) { s.Insert(s.GetBuffer() + 2, 0); }, u"cdabcd"},
        {"insert own head reused", 40, [](CStrW& s) { s.Insert(s.GetBuffer(), 2); }, u"ababcdcd"},
        {"replace with self", 0, [](CStrW& s) { s.ReplaceRange(1, 2, s); }, u"aabcdd"},
        {"replace with self reused", 40, [](CStrW& s) { s.ReplaceRange(1, 2, s); }, u"aabcdd"},
        {"assign own tail", 0, [](CStrW& s) { s = s.GetBuffer() + 1; }, u"bcd"},
        {"assign own part", 0, [](CStrW& s) { s.Assign(s.GetBuffer() + 1, 2); }, u"bc"},
    };
    for (const auto& c : cases) {
        CStrW s(u"abcd"); // capacity 5
        if (c.reserve) {
            // Filling to 40 units grows the capacity, and the following assignment of abcd keeps
            // that buffer because it fits.
            s.Fill(c.reserve, u'-');
            s = u"abcd";
        }
        c.op(s);
        EXPECT_EQ(View(s), c.expected) << c.name;
        ExpectTerminated(s);
    }
}

// A moved-from string is in the released state: no buffer, length and capacity 0.
TEST(StrCore, ReleasedState) {
    CStrW s(u"abc");
    CStrW taken(std::move(s));
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetCapacity(), 0);
    // Even with no buffer, GetBuffer yields a readable zero unit, and a store through GetAt(0)
    // does not change it.
    EXPECT_EQ(s.GetBuffer()[0], 0);
    s.GetAt(0) = u'x';
    EXPECT_EQ(s.GetBuffer()[0], 0);
    // Cuts, Delete and ReplaceRange at positions of length 0, and Append of an empty string, are
    // no-ops on a released string, which keeps capacity 0.
    s.Truncate(0).Delete(0, 1).KeepHead(0).KeepMid(0, 0).DeleteHead(-1).KeepTail(1);
    s.ReplaceRange(0, 1, taken).Append(CStrW());
    EXPECT_EQ(s.SetAt(0, u'x'), -1);
    EXPECT_EQ(s.ToInt(), 0);
    EXPECT_EQ(s.Mid(0, -1).GetLength(), 0);
    EXPECT_EQ(s.GetCapacity(), 0);
    // Repeat allocates even with nothing to repeat: capacity 1 here, whereas an allocated empty
    // string gets 17 in GrowthCapacities.
    s.Repeat(3);
    EXPECT_EQ(s.GetCapacity(), 1);

    CStrW t(std::move(taken));
    // Insert at -1 appends; into a released string it allocates exactly, capacity 2 for one unit.
    taken.Insert(u'q', -1);
    EXPECT_EQ(View(taken), u"q");
    EXPECT_EQ(taken.GetCapacity(), 2);

    CStrW u(std::move(t));
    // Assignment into a released string follows the assignment rule, 2 + 17 = 19, unlike Append's
    // exact 3 for ab.
    t = u"xy";
    EXPECT_EQ(View(t), u"xy");
    EXPECT_EQ(t.GetCapacity(), 19);
    CStrW v(std::move(u));
    // Fill(0) on a released string allocates capacity 1 so that the terminator has a unit.
    u.Fill(0, u'x');
    EXPECT_EQ(u.GetCapacity(), 1);
    ExpectTerminated(u);
}

TEST(StrCore, MovedFromStringIsUsable) {
    CStrW a(u"abc");
    CStrW b(std::move(a));
    EXPECT_EQ(View(b), u"abc");
    EXPECT_EQ(a.GetLength(), 0);
    a.Append(u"x");
    EXPECT_EQ(View(a), u"x");
    // Move assignment into a string that already holds text replaces that text.
    a = std::move(b);
    EXPECT_EQ(View(a), u"abc");
}

TEST(StrCore, SizesThatCannotBeRepresentedAreRefused) {
    CStrW s(u"ab");
    // Requests for sizes an int cannot hold throw std::bad_alloc, and the string still holds ab
    // after Repeat or Fill throws.
    EXPECT_THROW(s.Repeat(INT_MAX), std::bad_alloc);
    EXPECT_EQ(View(s), u"ab");
    EXPECT_THROW(CStrW(u'x', INT_MAX), std::bad_alloc);
    EXPECT_THROW(CStrW(u"ab", 0, INT_MAX), std::bad_alloc);
    EXPECT_THROW(s.Fill(INT_MAX, u'x'), std::bad_alloc);
    EXPECT_EQ(View(s), u"ab");
}

TEST(StrCore, ToInt) {
    struct Case {
        std::u16string_view text;
        int value;
    };
    // ToInt skips spaces and the ASCII control whitespaces shown, reads one sign that must be
    // followed directly by a digit, and stops at the first unit that is not an ASCII digit. So
    // 0x1A gives 0, because x stops it after the leading 0. Values past the int range saturate at
    // INT_MAX or INT_MIN instead of wrapping.
    const Case cases[] = {
        {u" -42x", -42},
        {u"x", 0},
        {u"", 0},
        {u"+17", 17},
        {u"-", 0},
        {u"- 5", 0},
        {u"\t\n\v\f\r 9", 9},
        {u"0x1A", 0},
        {u"0012", 12},
        {u"2147483647", INT_MAX},
        {u"2147483648", INT_MAX},
        {u"99999999999999999999", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"-2147483649", INT_MIN},
        {u"-99999999999999999999999", INT_MIN},
        {u"12\u0663", 12},      // only ASCII digits
        {u"\u00A07", 0},        // no-break space is not skipped
        {std::u16string_view(u"4\0" u"5", 3), 4},
    };
    for (const auto& c : cases) {
        // Built with an explicit size so that the embedded-zero case keeps its 5; ToInt still
        // stops at the zero and gives 4.
        CStrW s(c.text.data(), 0, static_cast<int>(c.text.size()));
        EXPECT_EQ(s.ToInt(), c.value) << std::string(c.text.begin(), c.text.end());
    }
    EXPECT_EQ(CStr32(U" -42x").ToInt(), -42);
    const char32_t wide[] = {0x110031, 0x32, 0}; // low 16 bits read: "12"
    EXPECT_EQ(CStr32(wide).ToInt(), 12);
}

// The byte and code-point strings share the template; a light check of each.
TEST(StrCore, ByteAndCodePointWidths) {
    CStrA a("abc");
    // Trace: abc becomes abcdef, then xabcdef, then units 1 and 2 (ab) are replaced by Q, giving
    // xQcdef.
    a.Append("def").Insert('x', 0).ReplaceRange(1, 2, CStrA("Q"));
    EXPECT_EQ(View(a), "xQcdef");
    EXPECT_EQ(View(a.Mid(2, -1)), "cdef");
    EXPECT_EQ(StrLenA("hello"), 5);

    // The fill constructor gives count units with exact capacity count plus one; filling with a
    // zero code point keeps it as text of length 1.
    CStr32 c(U'\U0001F600', 3);
    EXPECT_EQ(c.GetLength(), 3);
    EXPECT_EQ(c.GetCapacity(), 4);
    EXPECT_EQ(View(CStr32(U'\0', 1)), std::u32string_view(U"\0", 1));
    CStr32 d(U"abc");
    d.KeepMid(5, 0); // code points: a count of 0 empties only inside the text
    EXPECT_EQ(View(d), U"abc");
    d.KeepMid(1, 0);
    EXPECT_EQ(View(d), U"");
    EXPECT_EQ(View(CStr32(U"abc").KeepHead(1)), U"a");
}

} // namespace
