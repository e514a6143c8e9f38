/*
 * Tests the pointer-array containers: a generic array of elements (CIntArray, CStrArrayW,
 * CPtrArrayT<Fragile>), the string arrays that add text forms and JoinLines, and a table of string
 * arrays. It checks how capacity grows from a step and a growth counter, and that AddMany matches
 * repeated Add. It also checks that out-of-range reads land in one shared spare element, that
 * element addresses survive growth and removal, and that a failed append or copy leaves the array
 * unchanged. A last test covers the block allocator's PrefaultBlock progress callback.
 */
#include "text/ptrarray.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/text/unit_text.h"

namespace {

// Restores DefaultGrowBy after tests that change it.
class GrowByGuard {
  public:
    // Writes 16 back when the guard leaves scope, even if an EXPECT failed partway. Later tests
    // that assume a step of 16 are then not affected by the value a case left behind.
    ~GrowByGuard() { DefaultGrowBy = 16; }
};

// Expected array state after `appends` single Adds: the count equals appends, and the other three
// fields are the reported capacity, grow step and grow counter.
struct Growth {
    int appends;
    int capacity;
    int growBy;
    int growCounter;
};

TEST(PtrArray, CapacityFollowsTheGrowthRule) {
    // Each row traces the rule. With step 16 the block goes 16, 32 and so on, and the counter
    // rises on each growth after the first block. At 272 (16 + 16×16) the counter is 16. The next
    // growth multiplies the step by 16 to 256 and resets the counter: 272 + 256 = 528, counter 0.
    // At 528 + 16×256 = 4624 it switches again, to 4096: 4624 + 4096 = 8720.
    const Growth cases[] = {
        {1, 16, 16, 0},      {16, 16, 16, 0},     {17, 32, 16, 1},       {33, 48, 16, 2},
        {272, 272, 16, 16},  {273, 528, 256, 0},  {529, 784, 256, 1},    {4624, 4624, 256, 16},
        {4625, 8720, 4096, 0}, {8721, 12816, 4096, 1},
    };
    for (const Growth& g : cases) {
        CIntArray a;
        for (int i = 0; i < g.appends; ++i)
            a.Add(&i);
        SCOPED_TRACE(g.appends);
        EXPECT_EQ(a.GetCount(), g.appends);
        EXPECT_EQ(a.GetCapacity(), g.capacity);
        EXPECT_EQ(a.GetGrowBy(), g.growBy);
        EXPECT_EQ(a.GetGrowCounter(), g.growCounter);
        EXPECT_EQ(*a.ElementAt(g.appends - 1), g.appends - 1);
    }
}

// AddMany leaves the array as that many Adds do: the same elements, capacity, grow step and counter, also on an
// array that already holds elements or has removed ones (their slots are taken again), and across the chunk size
// from which the elements' memory is a mapping of its own. A throwing init leaves the array as it was.
TEST(PtrArray, AddManyIsManyAdds) {
    struct Case {
        int before;  // elements added one by one first
        int removed; // of those, removed from the front
        int many;
    } const cases[] = {{0, 0, 0},   {0, 0, 1},   {0, 0, 16},    {0, 0, 17},   {0, 0, 5000}, {5, 0, 11},
                       {5, 0, 12},  {16, 0, 1},  {300, 0, 4400}, {40, 30, 25}, {0, 0, 300000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.removed) + " " + std::to_string(c.many));
        CIntArray one, many;
        for (CIntArray* a : {&one, &many}) {
            for (int i = 0; i < c.before; ++i)
                a->Add(&i);
            for (int i = 0; i < c.removed; ++i)
                a->RemoveAt(0);
        }
        for (int k = 0; k < c.many; ++k) {
            const int v = 1000 + k;
            one.Add(&v);
        }
        int next = 0;
        // The init callback is called once per new slot, in index order, with the slot and its
        // index; `next` checks the order.
        many.AddMany(c.many, [&](int& e, int k) {
            EXPECT_EQ(k, next++);
            e = 1000 + k;
        });
        // The count is asserted, not expected, because the loop below indexes both arrays up to
        // that count.
        ASSERT_EQ(many.GetCount(), one.GetCount());
        EXPECT_EQ(many.GetCapacity(), one.GetCapacity());
        EXPECT_EQ(many.GetGrowBy(), one.GetGrowBy());
        EXPECT_EQ(many.GetGrowCounter(), one.GetGrowCounter());
        for (int i = 0; i < one.GetCount(); ++i)
            ASSERT_EQ(*many.ElementAt(i), *one.ElementAt(i)) << i;
        // Later appends go on from there alike.
        const int v = 7;
        for (int i = 0; i < 20; ++i) {
            one.Add(&v);
            many.Add(&v);
        }
        EXPECT_EQ(many.GetCapacity(), one.GetCapacity());
    }

    // Empty, partly filled and exactly full (16) arrays all need a larger block for 40 more
    // elements. The capacity and counter checks therefore show that the growth made for the
    // failing call is not kept.
    for (const int filled : {0, 3, 16}) {
        SCOPED_TRACE(filled);
        CStrArrayW a;
        for (int i = 0; i < filled; ++i)
            a.Add(u"kept");
        const int capacity = a.GetCapacity();
        EXPECT_THROW(a.AddMany(40, [](CStrW& e, int k) {
            if (k == 30)
                throw std::bad_alloc();
            e = u"new";
        }),
                     std::bad_alloc);
        EXPECT_EQ(a.GetCount(), filled);
        EXPECT_EQ(a.GetCapacity(), capacity);
        EXPECT_EQ(a.GetGrowCounter(), 0);
        for (int i = 0; i < filled; ++i)
            EXPECT_EQ(*a.ElementAt(i), CStrW(u"kept"));
        // After the failure the array still accepts appends; index -1 reads the last element.
        a.AddMany(2, [](CStrW& e, int) { e = u"after"; });
        EXPECT_EQ(a.GetCount(), filled + 2);
        EXPECT_EQ(*a.ElementAt(-1), CStrW(u"after"));
    }
}

TEST(PtrArray, GrowStepComesFromDefaultGrowBy) {
    GrowByGuard guard;
    struct Case {
        int defaultGrowBy;
        int firstCapacity;
        int defaultAfter;
    };
    // A positive default is used as the first block size. Zero and negative defaults give a
    // 16-slot first block, and DefaultGrowBy itself reads 16 afterwards.
    const Case cases[] = {{4, 4, 4}, {0, 16, 16}, {-3, 16, 16}};
    for (const Case& c : cases) {
        DefaultGrowBy = c.defaultGrowBy;
        CStrArrayW a;
        a.Add(u"x");
        EXPECT_EQ(a.GetCapacity(), c.firstCapacity) << c.defaultGrowBy;
        EXPECT_EQ(DefaultGrowBy, c.defaultAfter) << c.defaultGrowBy;
    }
    // RemoveAll takes the step afresh; the next append allocates a block of that many slots again.
    DefaultGrowBy = 16;
    CIntArray a;
    for (int i = 0; i < 40; ++i)
        a.Add(&i);
    // The step changes only after the 40 appends. RemoveAll then drops the block and reads the new
    // step, and the next Add allocates 8 slots with the counter still 0.
    DefaultGrowBy = 8;
    a.RemoveAll();
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetGrowBy(), 8);
    const int v = 5;
    a.Add(&v);
    EXPECT_EQ(a.GetCapacity(), 8);
    EXPECT_EQ(a.GetGrowCounter(), 0);
}

TEST(PtrArray, OutOfRangeIndexesGiveTheSpare) {
    CIntArray empty;
    // On an empty array every index yields the same spare element, which starts as zero.
    int* spare = empty.ElementAt(0);
    EXPECT_EQ(*spare, 0);
    for (int i : {-1, 0, 1, -2, INT_MIN, INT_MAX})
        EXPECT_EQ(empty.ElementAt(i), spare) << i;

    // A store through the spare shows in every later out-of-range read, never in an element.
    *empty.ElementAt(-1) = 7;
    EXPECT_EQ(*empty.ElementAt(3), 7);
    const int one = 1, two = 2;
    empty.Add(&one);
    empty.Add(&two);
    // Once elements exist, -1 names the last one. -2 is not counted from the end and still yields
    // the spare holding 7.
    EXPECT_EQ(*empty.ElementAt(-1), 2);
    EXPECT_EQ(*empty.ElementAt(0), 1);
    EXPECT_EQ(*empty.ElementAt(2), 7);
    EXPECT_EQ(*empty.ElementAt(-2), 7);

    // A const array hands out a spare too; for strings it is an empty string.
    const CStrArrayW strings;
    EXPECT_EQ(strings.ElementAt(-1)->GetLength(), 0);
}

TEST(PtrArray, ElementsKeepTheirAddresses) {
    CStrArrayW a;
    std::vector<const CStrW*> seen;
    for (int i = 0; i < 300; ++i) {
        // Strings of length i % 7 are added and each element's address is recorded for the check
        // below.
        a.Add(std::u16string(static_cast<size_t>(i % 7), u'a').c_str());
        seen.push_back(a.ElementAt(-1));
    }
    for (int i = 300; i < 5000; ++i) // several growths, also past the switch to steps of 256 and 4096
        a.Add(u"z");
    ASSERT_EQ(a.RemoveAt(10), 1);
    ASSERT_EQ(a.RemoveAt(0), 1);
    // Removing index 10 and then index 0 shifts the originals. Positions 0..8 hold originals 1..9
    // and position 9 onward holds original i + 2, e.g. position 9 is original 11. Each still sits
    // at its first address.
    for (int i = 0; i < 298; ++i) {
        const int orig = i < 9 ? i + 1 : i + 2;
        ASSERT_EQ(a.ElementAt(i), seen[static_cast<size_t>(orig)]) << i;
        ASSERT_EQ(a.ElementAt(i)->GetLength(), orig % 7);
    }
}

TEST(PtrArray, RemoveAt) {
    struct Case {
        int index;
        int result;
        std::vector<int> left;
    };
    // -1 removes the last element. An index equal to the count, or -2, returns 0 and leaves all
    // three elements.
    const Case cases[] = {
        {-1, 1, {10, 20}}, {0, 1, {20, 30}}, {1, 1, {10, 30}}, {3, 0, {10, 20, 30}}, {-2, 0, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        CIntArray a;
        for (int v : {10, 20, 30})
            a.Add(&v);
        EXPECT_EQ(a.RemoveAt(c.index), c.result) << c.index;
        ASSERT_EQ(a.GetCount(), static_cast<int>(c.left.size())) << c.index;
        for (size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(*a.ElementAt(static_cast<int>(i)), c.left[i]) << c.index;
        // Removal never gives memory back: capacity stays at the first 16-slot block.
        EXPECT_EQ(a.GetCapacity(), 16);
    }
    CIntArray none;
    EXPECT_EQ(none.RemoveAt(-1), 0);
    EXPECT_EQ(none.RemoveAt(0), 0);
}

// Appends, removals and reads against a plain model; removed places are reused by the element slabs.
TEST(PtrArray, MatchesAModelUnderMixedUse) {
    std::mt19937 rng(12345);
    CStrArrayW a;
    std::deque<std::u16string> model;
    for (int step = 0; step < 20000; ++step) {
        // About 60% appends (always when the model is empty), 30% removals and 10% RemoveAll.
        const unsigned op = rng() % 10;
        if (op < 6 || model.empty()) {
            std::u16string s(rng() % 5, static_cast<char16_t>(u'a' + step % 26));
            a.Add(CStrW(s.c_str()));
            model.push_back(s);
        } else if (op < 9) {
            // The index runs from -1 to size. -1 means the last element, while size is one past
            // the end and must be refused.
            const int i = static_cast<int>(rng() % (model.size() + 2)) - 1;
            const int expect = i < static_cast<int>(model.size()) ? 1 : 0;
            ASSERT_EQ(a.RemoveAt(i), expect);
            if (expect)
                model.erase(model.begin() + (i == -1 ? static_cast<long>(model.size()) - 1 : i));
        } else {
            a.RemoveAll();
            model.clear();
        }
        ASSERT_EQ(a.GetCount(), static_cast<int>(model.size()));
    }
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(Text(*a.ElementAt(static_cast<int>(i))), model[i]);
}

TEST(PtrArray, CopyIsDeepAndTakesCapacityAndStep) {
    CStrArrayW src;
    for (int i = 0; i < 20; ++i)
        src.Add(u"abc");
    // attr is set on one element to check that copying carries it along with the text.
    src.ElementAt(0)->attr = 9;

    CStrArrayW copy;
    copy.Add(u"old");
    copy = src;
    EXPECT_EQ(copy.GetCount(), 20);
    EXPECT_EQ(copy.GetCapacity(), src.GetCapacity());
    EXPECT_EQ(copy.GetGrowBy(), src.GetGrowBy());
    // src holds 20 elements, so it grew once past 16. The copy takes its capacity and step but
    // starts its counter at 0.
    EXPECT_EQ(copy.GetGrowCounter(), 0);
    EXPECT_EQ(copy.ElementAt(0)->attr, 9);
    EXPECT_NE(copy.ElementAt(0), src.ElementAt(0));
    copy.ElementAt(0)->Append(u'd');
    EXPECT_EQ(Text(*copy.ElementAt(0)), u"abcd");
    EXPECT_EQ(Text(*src.ElementAt(0)), u"abc");

    const CStrW* first = src.ElementAt(0);
    // Copying an array onto itself leaves the elements where they were.
    src.Copy(src);
    EXPECT_EQ(src.GetCount(), 20);
    EXPECT_EQ(src.ElementAt(0), first);

    // Copy of an array whose elements were all removed keeps the block and the step.
    CIntArray holes;
    const int v = 1;
    holes.Add(&v);
    // The one element is removed, so holes has count 0 but keeps its 16-slot block.
    holes.RemoveAt(0);
    CIntArray c2;
    c2.Copy(holes);
    EXPECT_EQ(c2.GetCount(), 0);
    EXPECT_EQ(c2.GetCapacity(), 16);
    c2.Add(&v);
    // The append uses the copied block without growing it.
    EXPECT_EQ(c2.GetCapacity(), 16);
}

TEST(PtrArray, IntArrayFilledAtConstruction) {
    // The arguments are count, fill value and grow step: five 3s in a block of exactly 5.
    CIntArray a(5, 3, 100);
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a.GetCapacity(), 5);
    EXPECT_EQ(a.GetGrowBy(), 100);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*a.ElementAt(i), 3);
    const int v = 4;
    a.Add(&v);
    // The first growth adds the step: 5 + 100 = 105, counting as one growth.
    EXPECT_EQ(a.GetCapacity(), 105);
    EXPECT_EQ(a.GetGrowCounter(), 1);

    // A negative step is replaced by 16, and a zero count allocates no block.
    CIntArray b(0, 1, -4);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.GetGrowBy(), 16);

    CIntArray c;
    // Adding a null pointer stores a zero-valued element.
    c.Add(nullptr);
    EXPECT_EQ(*c.ElementAt(0), 0);
}

TEST(PtrArray, UnrepresentableCapacityIsRefused) {
    // With one element in a block of 1 and step INT_MAX, the next capacity 1 + INT_MAX does not
    // fit in int, so Add throws bad_alloc before changing anything.
    CIntArray a(1, 1, INT_MAX);
    const int v = 2;
    EXPECT_THROW(a.Add(&v), std::bad_alloc);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.GetCapacity(), 1);
    EXPECT_EQ(a.GetGrowCounter(), 0);
    EXPECT_EQ(*a.ElementAt(-1), 1);
}

// An element whose assignment can fail: a failed append leaves the array as it was.
struct Fragile {
    // `live` is constructions minus destructions. Reading 0 at the end shows every Fragile the
    // arrays made was destroyed exactly once.
    static inline int live = 0;
    int value = 0;
    bool failOnCopy = false;
    Fragile() { ++live; }
    Fragile(const Fragile& o) : value(o.value) { ++live; }
    ~Fragile() { --live; }
    // The throw happens before any field is written, so a failed assignment leaves the target's
    // value as it was.
    Fragile& operator=(const Fragile& o) {
        if (o.failOnCopy)
            throw std::bad_alloc();
        value = o.value;
        return *this;
    }
};

TEST(PtrArray, FailedAppendOrCopyChangesNothing) {
    {
        CPtrArrayT<Fragile> a;
        Fragile ok, bad;
        bad.failOnCopy = true;
        for (int i = 0; i < 16; ++i) {
            ok.value = i;
            a.Add(&ok);
        }
        const Fragile* first = a.ElementAt(0);
        // 16 elements fill the 16-slot block, so this append needs growth; capacity, counter and
        // the first element's address must be unchanged after it throws.
        EXPECT_THROW(a.Add(&bad), std::bad_alloc); // would have grown the block
        EXPECT_EQ(a.GetCount(), 16);
        EXPECT_EQ(a.GetCapacity(), 16);
        EXPECT_EQ(a.GetGrowCounter(), 0);
        EXPECT_EQ(a.ElementAt(0), first);

        CPtrArrayT<Fragile> src;
        src.Add(&ok);
        src.Add(&ok);
        // The second source element throws when assigned, so Copy fails after handling the first;
        // the target must still hold its 16 values.
        src.ElementAt(1)->failOnCopy = true;
        EXPECT_THROW(a.Copy(src), std::bad_alloc);
        EXPECT_EQ(a.GetCount(), 16);
        EXPECT_EQ(a.ElementAt(15)->value, 15);
    }
    EXPECT_EQ(Fragile::live, 0);
}

TEST(StrArray, AddForms) {
    CStrArrayW a;
    const char16_t text[] = u"hello";
    a.Add(static_cast<const char16_t*>(nullptr), 0); // n = 0 does not read the buffer
    // A count of -1 reads up to the terminator.
    a.Add(text, -1);
    a.Add(text, 2);
    a.Add(static_cast<const char16_t*>(nullptr));
    a.Add(text);
    CStrW withAttr(u"w");
    withAttr.attr = 4;
    // Add returns the array, so calls chain. Both the object and pointer forms keep attr 4, while
    // the buffer forms give attr 0.
    a.Add(withAttr).Add(&withAttr);
    const std::u16string expect[] = {u"", u"hello", u"he", u"", u"hello", u"w", u"w"};
    ASSERT_EQ(a.GetCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Text(*a.ElementAt(i)), expect[i]) << i;
    EXPECT_EQ(a.ElementAt(1)->attr, 0);
    EXPECT_EQ(a.ElementAt(5)->attr, 4);
    EXPECT_EQ(a.ElementAt(6)->attr, 4);

    // A zero unit inside the counted part is kept.
    const char16_t withZero[] = {u'a', 0, u'b', 0};
    a.Add(withZero, 3);
    EXPECT_EQ(a.ElementAt(-1)->GetLength(), 3);

    // Appending an element of the same array.
    a.Add(*a.ElementAt(1));
    EXPECT_EQ(Text(*a.ElementAt(-1)), u"hello");
}

TEST(StrArray, JoinLines) {
    CStrArrayW a;
    a.Add(u"a").Add(u"bc");
    const CStrW j = a.JoinLines();
    // Every element, the last included, is followed by CR LF.
    EXPECT_EQ(Text(j), std::u16string(u"a\r\nbc\r\n"));
    EXPECT_EQ(j.GetLength(), 7);
    // 7 units plus one for the terminator give capacity 8.
    EXPECT_EQ(j.GetCapacity(), 8);
    EXPECT_EQ(j.attr, 0);

    const CStrArrayW none;
    EXPECT_EQ(none.JoinLines().GetLength(), 0);

    CStrArrayW blanks;
    blanks.Add(u"").Add(u"");
    EXPECT_EQ(Text(blanks.JoinLines()), u"\r\n\r\n");
}

TEST(StrArray, ByteAndCodePointMembers) {
    CStrArrayA a;
    // The count 2 takes only "ab" from the byte buffer, and the null, zero-count form adds an
    // empty line to the join.
    a.Add("abc", 2).Add("xyz").Add(static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(std::string(a.ElementAt(0)->GetBuffer()), "ab");
    EXPECT_EQ(std::string(a.JoinLines().GetBuffer()), "ab\r\nxyz\r\n\r\n");

    const char32_t cps[] = {0x1F600, U'b', 0};
    CStrArray32 c;
    // In 32-bit strings the supplementary code point is one unit, so the element has length 2.
    c.Add(cps, -1);
    CStr32 one(cps);
    c.Add(&one);
    EXPECT_EQ(c.ElementAt(0)->GetLength(), 2);
    EXPECT_EQ(c.ElementAt(-1)->GetAt(0), char32_t(0x1F600));
}

TEST(StrArray, TableAppendsEmptyArrays) {
    CStrArrayTable t;
    // AddEmpty appends one empty inner array and returns 1 each time.
    EXPECT_EQ(t.AddEmpty(), 1);
    EXPECT_EQ(t.AddEmpty(), 1);
    t.ElementAt(0)->Add(u"name").Add(u"value");
    EXPECT_EQ(t.GetCount(), 2);
    EXPECT_EQ(t.ElementAt(0)->GetCount(), 2);
    EXPECT_EQ(t.ElementAt(1)->GetCount(), 0);
    // Index 5 is past the end and gives the table's spare, an empty array.
    EXPECT_EQ(t.ElementAt(5)->GetCount(), 0);

    // Copy construction duplicates the inner arrays, so clearing the copy's first row leaves the
    // original's two strings.
    CStrArrayTable copy(t);
    copy.ElementAt(0)->RemoveAll();
    EXPECT_EQ(t.ElementAt(0)->GetCount(), 2);
}

} // namespace

// A block faulted in with a tell callback: tell hears only on the calling thread (however many threads share the
// faulting), its counts rise to the block's whole pages, and the fresh memory reads as zeros and takes writes. A
// block under a megabyte is left alone and tells nothing.
TEST(PrefaultBlockTest, TellsOnTheCallingThreadUpToTheWholeBlock) {
    for (const size_t megabytes : {size_t(0), size_t(8), size_t(200)}) {
        SCOPED_TRACE(megabytes);
        // 0 stands for a 512 KiB block, below the one-megabyte limit.
        const size_t bytes = megabytes ? megabytes << 20 : size_t(512) << 10;
        auto* block = static_cast<unsigned char*>(AllocArrayBlock(bytes, 64));
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<std::pair<size_t, size_t>> told;
        bool elsewhere = false;
        // The callback receives bytes done and the total; it records the thread and each pair.
        PrefaultBlock(block, bytes, [&](size_t done, size_t total) {
            elsewhere |= std::this_thread::get_id() != caller;
            told.emplace_back(done, total);
        });
        EXPECT_FALSE(elsewhere);
        if (megabytes == 0) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_FALSE(told.empty());
            // The final report covers the whole block, and every report gives the full size as
            // total.
            EXPECT_EQ(told.back().first, bytes);
            for (size_t k = 0; k < told.size(); ++k) {
                EXPECT_EQ(told[k].second, bytes);
                EXPECT_LE(told[k].first, bytes);
                if (k > 0) {
                    EXPECT_GE(told[k].first, told[k - 1].first) << k;
                }
            }
        }
        // Every 4096th byte of a large block reads zero and then takes a write; the small block is
        // skipped.
        for (size_t at = 0; megabytes && at < bytes; at += 4096) {
            ASSERT_EQ(block[at], 0) << at;
            block[at] = 1;
        }
        // Freed with the same size and second argument that were passed to AllocArrayBlock.
        FreeArrayBlock(block, bytes, 64);
    }
}
