/*
 * Applies ordered lists of search and replacement rules to one text, each rule working on the
 * previous rule's result. The public entry points build a rule list from a string array, a single
 * pair or two match results, and hand it to RunRules. RunRules sends plain search texts to
 * ApplyPlainRule, which does literal substitution with the "[BOF]" and "[EOF]" anchors. Pattern
 * search texts go to the width-matched ReplaceByTemplate, with two match results trading roles
 * between rules.
 */
#include "regex/replacerules.h"

#include <type_traits>
#include <utility>

#include "regex/compound.h"
#include "regex/regsearch.h"
#include "regex/replacetemplate.h"

namespace {

// The markers are spelled per unit type so that comparisons against a CStrT of any width work;
// kMarkerLength is their length without the terminating zero.
template <typename Unit> constexpr Unit kBof[] = {Unit('['), Unit('B'), Unit('O'), Unit('F'), Unit(']'), Unit(0)};
template <typename Unit> constexpr Unit kEof[] = {Unit('['), Unit('E'), Unit('O'), Unit('F'), Unit(']'), Unit(0)};
constexpr int kMarkerLength = 5;

// These overloads let the templates below reach the W, A or 32 function through the string type
// alone.
int IsPlainSearchText(const CStrW& s) { return IsPlainSearchTextW(s); }
int IsPlainSearchText(const CStrA& s) { return IsPlainSearchTextA(s); }
int IsPlainSearchText(const CStr32& s) { return IsPlainSearchText32(s); }

CStrW ReplaceByTemplate(const char16_t* search, CMatchResultW& target, const char16_t* replacement) {
    return ReplaceByTemplateW(search, target, replacement);
}
CStrA ReplaceByTemplate(const char* search, CMatchResultA& target, const char* replacement) {
    return ReplaceByTemplateA(search, target, replacement);
}
CStr32 ReplaceByTemplate(const char32_t* search, CMatchResult32& target, const char32_t* replacement) {
    return ReplaceByTemplate32(search, target, replacement);
}

// The literal a plain rule searches for: "^/text/" gives text and "^/text/i" text ignoring case (a four-unit
// "^/c/" the one unit c), anything else the whole search text; escapes resolved.
template <typename Unit> CStrT<Unit> PlainSearchLiteral(const CStrT<Unit>& search, bool& incase) {
    const Unit* s = search.GetBuffer();
    const int n = search.GetLength();
    if (n >= 4 && s[0] == Unit('^') && s[1] == Unit('/')) {
        // A four-unit "^/c/" takes its one unit raw, without resolving escapes.
        if (n == 4 && s[3] == Unit('/'))
            return CStrT<Unit>(s, 2, 1);
        // For example, "^/ab/i" (n = 6) gives Mid(2, 2) = "ab", dropping "^/" and "/i".
        if (n > 4 && s[n - 2] == Unit('/') && s[n - 1] == Unit('i')) {
            incase = true;
            return CStrT<Unit>::UnescapeText(search.Mid(2, n - 4));
        }
        // For example, "^/ab/" (n = 5) gives Mid(2, 2) = "ab".
        if (n > 4 && s[n - 1] == Unit('/'))
            return CStrT<Unit>::UnescapeText(search.Mid(2, n - 3));
    }
    return CStrT<Unit>::UnescapeText(search);
}

template <typename Unit>
void ApplyPlainRule(const CStrT<Unit>& search, const CStrT<Unit>& replacement, bool incase, CStrT<Unit>& text) {
    // incase is this function's by-value parameter, so an "i" suffix turns ignore-case on for this
    // rule only.
    CStrT<Unit> literal = PlainSearchLiteral(search, incase);
    const CStrT<Unit> with = CStrT<Unit>::UnescapeText(replacement);
    // A literal that is empty after unescaping leaves the text unchanged.
    if (literal.IsEmpty())
        return;
    // Whole-literal markers insert or append regardless of incase and of what the text holds.
    if (literal == kBof<Unit>) {
        text.Insert(with, 0);
    } else if (literal == kEof<Unit>) {
        text.Append(with);
    } else if (literal.StartsWith(kBof<Unit>)) {
        // For example, "[BOF]ab" becomes "ab"; the text "abc" with the replacement "X" then gives
        // "Xc".
        literal.Delete(0, kMarkerLength);
        if (incase ? text.StartsWithNoCase(literal) : text.StartsWith(literal))
            text.ReplaceRange(0, literal.GetLength(), with);
    } else if (const int at = literal.Find(kEof<Unit>, 0); at >= 0 && at == literal.GetLength() - kMarkerLength) {
        literal.Truncate(at);
        if (incase ? text.EndsWithNoCase(literal) : text.EndsWith(literal))
            text.ReplaceRange(text.GetLength() - literal.GetLength(), literal.GetLength(), with);
    } else {
        text.ReplaceAll(literal, with, 0, incase, 0);
    }
}

// Applies the rules of list to work in order. A pattern rule's result goes into a second match result, and the
// two change roles; a pattern rule that leaves an empty text empties work and ends the list.
template <typename Unit> void RunRules(CItemListT<Unit>& rules, CMatchResultT<Unit>& work, int ignoreCase) {
    // Items alternate search and replacement, so 5 items give 2 rules and the unpaired last one is
    // ignored.
    const int count = rules.items.GetCount() / 2;
    CMatchResultT<Unit> other;
    for (int i = 0; i < count; ++i) {
        // search is non-const because AddIgnoreCaseFlagW rewrites it inside the caller's list.
        CStrT<Unit>& search = rules.items.ElementAt(2 * i)->text;
        const CStrT<Unit>& replacement = rules.items.ElementAt(2 * i + 1)->text;
        if (search.IsEmpty())
            continue;
        // The plain test comes before the empty-replacement test, so a plain rule with an empty
        // replacement deletes its matches.
        if (IsPlainSearchText(search)) {
            ApplyPlainRule(search, replacement, ignoreCase != 0, work.text);
            continue;
        }
        if (replacement.IsEmpty())
            continue; // a pattern rule never deletes with an empty replacement
        // Only the UTF-16 form can add the ignore-case flag; the other widths reach RunRules with
        // ignoreCase 0.
        if constexpr (std::is_same_v<Unit, char16_t>) {
            if (ignoreCase)
                AddIgnoreCaseFlagW(search);
        }
        other.text = ReplaceByTemplate(search.GetBuffer(), work, replacement.GetBuffer());
        // ReplaceByTemplate left its ranges in work. Clearing other's ranges means the next rule
        // starts from the new text alone.
        other.ranges.RemoveAll();
        if (other.text.IsEmpty()) {
            work.Empty();
            return;
        }
        // The swap makes the new text current without copying it; the old state, now in other, is
        // emptied for reuse.
        std::swap(work, other);
        other.Empty();
    }
}

template <typename Unit> CStrT<Unit>& ApplyRulesToString(CItemListT<Unit>& rules, CStrT<Unit>& target) {
    // Fewer than two items hold no complete rule, so target is returned untouched.
    if (rules.items.GetCount() < 2)
        return target;
    CMatchResultT<Unit> work(target);
    RunRules(rules, work, 0);
    target = std::move(work.text);
    return target;
}

template <typename Unit>
CStrT<Unit>& ApplyRuleStrings(const CStrArrayT<Unit>& rules, CStrT<Unit>& target) {
    CItemListT<Unit> list;
    list.AssignStrings(rules);
    return ApplyRulesToString(list, target);
}

template <typename Unit>
CStrT<Unit>& SearchReplacePair(CStrT<Unit>& target, const CStrT<Unit>& search, const CStrT<Unit>& replacement) {
    CItemListT<Unit> list;
    list.items.Add(search);
    list.items.Add(replacement);
    return ApplyRulesToString(list, target);
}

} // namespace

CStrW& ApplyReplaceRulesW(const CStrArrayW& rules, CStrW& target) { return ApplyRuleStrings(rules, target); }
CStrA& ApplyReplaceRulesA(const CStrArrayA& rules, CStrA& target) { return ApplyRuleStrings(rules, target); }
CStr32& ApplyReplaceRules32(const CStrArray32& rules, CStr32& target) { return ApplyRuleStrings(rules, target); }

CMatchResultW& ApplyReplaceRuleItemsW(CItemList& rules, CMatchResultW& target, int ignoreCase) {
    if (rules.items.GetCount() < 2)
        return target;
    // Rules run on a copy, and target changes only once the whole list has run.
    CMatchResultW work(target);
    RunRules(rules, work, ignoreCase);
    target = std::move(work);
    return target;
}

CStrW& SearchReplacePairW(CStrW& target, const CStrW& search, const CStrW& replacement) {
    return SearchReplacePair(target, search, replacement);
}
CStrA& SearchReplacePairA(CStrA& target, const CStrA& search, const CStrA& replacement) {
    return SearchReplacePair(target, search, replacement);
}
CStr32& SearchReplacePair32(CStr32& target, const CStr32& search, const CStr32& replacement) {
    return SearchReplacePair(target, search, replacement);
}

CMatchResultW& SearchReplaceTextW(const CMatchResultW& search, const CMatchResultW& replacement,
                                  CMatchResultW& target, int ignoreCase) {
    CItemList rules;
    // The two match results become a one-rule list, so this path keeps the same empty-result and
    // ignore-case handling.
    rules.items.Add(&search);
    rules.items.Add(&replacement);
    return ApplyReplaceRuleItemsW(rules, target, ignoreCase);
}
