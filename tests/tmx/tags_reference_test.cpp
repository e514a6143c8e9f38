// The tag scanners against a literal reference built on the pattern engine's find-all and the range algebra:
// escapes turned into placeholder pairs, "/\\.*? /" and "/<.*?>/" matched by FindAllCaptures. Random texts over a
// small alphabet reach the corners (line breaks inside spans, escapes beside braces, stray braces).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/findall.h"
#include "regex/rangealgebra.h"
#include "text/textutil.h"
#include "tmx/tags.h"

namespace {

std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

CStrW S(const std::u16string& s) {
    CStrW out;
    out.Assign(s.data(), int(s.size()));
    return out;
}

// Group 0 ranges of every match of pattern in text, as the find-all walk reports them (gaps dropped).
void AddMatches(const CStrW& text, const char16_t* pattern, int group, CMatchResultW& into) {
    CMatchResultW caps(text);
    FindAllCaptures(caps, pattern);
    for (int i = 0; i < caps.ranges.GetCount(); ++i)
        if (caps.GetRangeGroup(i) == 0)
            into.AddRange(caps.GetRangeStart(i), caps.GetRangeEnd(i), group);
}

CStrW ReferenceRtfRemoval(const CStrW& t) {
    // Reference for RemoveRtfCodes. It gives t back unchanged if t is shorter than 2 units, has no
    // "{\", has unequal counts of "{\" and "}", or if FindRtfGroups fails. Otherwise it deletes
    // the group ranges and the control-word ranges, then unescapes.
    const int p = t.Find(u"{\\");
    if (t.GetLength() < 2 || p < 0)
        return t;
    CMatchResultW w(t);
    // Each escape becomes a pair of placeholder units, so every offset stays the same. Escaped
    // backslashes go first, so in "\\{" the brace stays a real brace and is not read as "\{".
    w.text.ReplaceAll(u"\\\\", u"\uFDCA\uFDCB");
    w.text.ReplaceAll(u"\\{", u"\uFDCC\uFDCD");
    w.text.ReplaceAll(u"\\}", u"\uFDCE\uFDCF");
    // A tab is swapped for a space of the same length, so the " /" pattern ends a control word at
    // a tab too. This also leaves the tab as a space in the output.
    w.text.ReplaceChar(u'\t', u' ', 0);
    // The count runs after escaping, so "\{" and "\}" are not counted. For example, "{\b x}}" has
    // 1 against 2 and is given back as it stands.
    if (w.text.Count(u"{\\") != w.text.CountChar(u'}'))
        return t;
    if (FindRtfGroups(w, p) == -1)
        return t;
    // Each lazy match runs from a bare backslash to the nearest space. Escaped backslashes are
    // placeholders at this point, so they never start a match.
    AddMatches(w.text, u"/\\\\.*? /", 1, w);
    // Placeholders are restored in reverse order. Lengths do not change, so the ranges still fit
    // the restored text.
    w.text.ReplaceAll(u"\uFDCE\uFDCF", u"\\}");
    w.text.ReplaceAll(u"\uFDCC\uFDCD", u"\\{");
    w.text.ReplaceAll(u"\uFDCA\uFDCB", u"\\\\");
    // Every range is set to group 1, so MergeRanges joins group ranges and control-word ranges
    // that overlap or touch.
    for (int i = 0; i < w.ranges.GetCount(); ++i)
        w.SetRangeGroup(i, 1);
    MergeRanges(w);
    CStrW out = w.text;
    // Deleting from the last range back to the first keeps the start offsets of the earlier ranges
    // valid.
    for (int i = w.ranges.GetCount() - 1; i >= 0; --i)
        out.Delete(w.GetRangeStart(i), w.GetRangeEnd(i) - w.GetRangeStart(i));
    out.ReplaceAll(u"\\{", u"{");
    out.ReplaceAll(u"\\}", u"}");
    out.ReplaceAll(u"\\\\", u"\\");
    return out;
}

// Length is drawn uniformly from 0 to maxLength, and each unit uniformly from the alphabet. The
// alphabet must not be empty.
std::u16string RandomText(std::mt19937& gen, const std::u16string& alphabet, int maxLength) {
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::u16string s;
    for (int n = length(gen); n > 0; --n)
        s += alphabet[pick(gen)];
    return s;
}

TEST(TagsReference, RtfRemovalMatchesFindAllReference) {
    // A fixed seed makes every failing text reproducible.
    std::mt19937 gen(7);
    // Repeated units weight the draw. Backslash is 3 of the 13 units, and each brace is 2 of the
    // 13.
    const std::u16string alphabet = u"{{}}\\\\\\  \tab\n";
    int withRtf = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::u16string text = RandomText(gen, alphabet, 24);
        CStrW fast = S(text);
        const int removed = RemoveRtfCodes(fast);
        withRtf += removed;
        const CStrW expected = ReferenceRtfRemoval(S(text));
        ASSERT_EQ(U(fast), U(expected)) << "text " << std::string(text.begin(), text.end());
        // When nothing is reported as removed, the text must come back unchanged, unit for unit.
        if (!removed) {
            ASSERT_EQ(U(fast), text);
        }
    }
    EXPECT_GT(withRtf, 100); // the alphabet does reach well-formed groups
}

TEST(TagsReference, TagRangesMatchFindAllReference) {
    std::mt19937 gen(11);
    // With no braces or '&', FindMarkupRanges can only find plain tags, so the reference builds
    // group 2 alone.
    const std::u16string alphabet = u"<<>>ab \n";
    for (int i = 0; i < 20000; ++i) {
        const std::u16string text = RandomText(gen, alphabet, 20);
        if (text.empty())
            continue;
        CMatchResultW fast(S(text));
        FindMarkupRanges(fast);
        CMatchResultW expected(S(text));
        if (HasBalancedTags(expected.text))
            AddMatches(expected.text, u"/<.*?>/", 2, expected);
        // MergeRanges makes abutting tags such as "<a><b>" into one range, matching the scanner's
        // merged output.
        MergeRanges(expected);
        ASSERT_EQ(fast.ranges.GetCount(), expected.ranges.GetCount()) << std::string(text.begin(), text.end());
        for (int k = 0; k < fast.ranges.GetCount(); ++k) {
            ASSERT_EQ(fast.GetRangeStart(k), expected.GetRangeStart(k));
            ASSERT_EQ(fast.GetRangeEnd(k), expected.GetRangeEnd(k));
            ASSERT_EQ(fast.GetRangeGroup(k), expected.GetRangeGroup(k));
        }
    }
}

} // namespace
