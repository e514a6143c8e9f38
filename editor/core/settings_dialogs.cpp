/*
 * Implements the settings dialogs' rules as free functions over AppState: choosing the language
 * pair to show first from the file's languages, spelling a code as the file does, accepting a
 * pair, describing and accepting the grid font, and parsing, checking and accepting the split
 * size. Language codes are compared ignoring case through one shared lookup. The pair and
 * split-size accepts save the settings only when a stored value changes.
 */
#include "editor/core/settings_dialogs.h"

namespace {

// Linear search ignoring case: returns the index of the first match, so a duplicate entry is never
// returned, and returns -1 when there is no match.
int FindNoCase(const CStrArrayW& list, const CStrW& text) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.ElementAt(i)->EqualsNoCase(text))
            return i;
    return -1;
}

} // namespace

LangPairLists PreselectLangPair(const AppState& state) {
    LangPairLists lists;
    if (state.FileLanguages.GetCount() == 0) {
        lists.entries.Add(state.SrcLang).Add(state.TgtLang);
        lists.source = 0;
        lists.target = 1;
        return lists;
    }
    lists.entries = state.FileLanguages;
    // The first entry that is another language than entry `other`; `other` itself when there is none.
    auto firstOtherThan = [&lists](int other) {
        const CStrW& code = *lists.entries.ElementAt(other);
        for (int i = 0; i < lists.entries.GetCount(); ++i)
            if (!lists.entries.ElementAt(i)->EqualsNoCase(code))
                return i;
        return other;
    };
    const int source = FindNoCase(lists.entries, state.SrcLang);
    const int target = FindNoCase(lists.entries, state.TgtLang);
    if (source >= 0) {
        lists.source = source;
        // Example: entries {EN, de, fr}, SrcLang "en" and TgtLang "EN" give source 0; target is
        // also 0, which equals source, so target becomes firstOtherThan(0), which is 1 ("de").
        lists.target = target >= 0 && target != source ? target : firstOtherThan(source);
    } else if (target >= 0) {
        lists.target = target;
        lists.source = firstOtherThan(target);
    } else {
        // The file has neither code: source is entry 0, and target is the first entry that differs
        // from it.
        lists.source = 0;
        lists.target = firstOtherThan(0);
    }
    return lists;
}

CStrW LanguageAsInFile(const AppState& state, const CStrW& code) {
    const int found = FindNoCase(state.FileLanguages, code);
    // Example: "en-us" comes back as "EN-US" when the file lists it that way.
    return found >= 0 ? *state.FileLanguages.ElementAt(found) : code;
}

bool AcceptLangPair(AppState& state, const CStrW& source, const CStrW& target) {
    // A pair that changes only in case, such as "en" to "EN", stores nothing and returns false.
    if (source.EqualsNoCase(state.SrcLang) && target.EqualsNoCase(state.TgtLang))
        return false;
    state.SrcLang = source;
    state.TgtLang = target;
    state.SaveSettings();
    return true;
}

FontDisplay DescribeFont(const AppState& state) {
    // Only a weight of exactly 700 shows "Yes"; 600 or 800 both show "No".
    return {state.GridFontFace, state.GridFontSize, state.GridBold == 700 ? u"Yes" : u"No",
            state.GridItalic != 0 ? u"Yes" : u"No"};
}

void AcceptChosenFont(AppState& state, const CStrW& face, int pointSize, int weight, bool italic) {
    // A face of two characters or fewer, the empty face included, keeps the previous GridFontFace.
    if (face.GetLength() > 2)
        state.GridFontFace = face;
    // A negative size is stored as its magnitude: -12 is stored as "12".
    state.GridFontSize.Format(u"%d", pointSize < 0 ? -pointSize : pointSize);
    state.GridBold = weight;
    state.GridItalic = italic ? 1 : 0;
}

// Accepts only ASCII digits and stops at the first prefix above the maximum, so the value never
// overflows. For example, "12345678901" returns 12345678 after eight digits, and "0005" returns 5.
std::optional<long long> ParseSplitCount(const CStrW& text) {
    if (text.IsEmpty() || !text.IsAllDigits())
        return std::nullopt;
    long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        value = value * 10 + (text.GetAt(i) - u'0');
        // The value is at most 1000000 before the multiplication, so it stays at or below
        // 10000009.
        if (value > kMaxSplitItems)
            return value; // enough to refuse it
    }
    return value;
}

// Example: "0" parses but falls below kMinSplitItems, giving "Please enter an integer between 1
// and 1000000."; "+5" and "" give "Please enter an integer.".
CStrW SplitCountProblem(const CStrW& text) {
    const std::optional<long long> count = ParseSplitCount(text);
    CStrW problem;
    if (!count)
        problem = u"Please enter an integer.";
    else if (*count < kMinSplitItems || *count > kMaxSplitItems)
        problem.Format(u"Please enter an integer between %d and %d.", kMinSplitItems, kMaxSplitItems);
    return problem;
}

// No range check here; the caller passes a count that SplitCountProblem has accepted.
void AcceptSplitCount(AppState& state, int count) {
    if (count == state.NumSplitItems)
        return;
    state.NumSplitItems = count;
    state.SaveSettings();
}
