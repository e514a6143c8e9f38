#include "regex/replacetemplate.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "regex/compound.h"
#include "regex/findall.h"
#include "regex/founditem.h"
#include "regex/rangealgebra.h"
#include "regex/regsearch.h"

namespace {

template <typename Unit> uint32_t U(Unit u) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u)); }

// One conditional group: the group its template applies to, and the template text, raw.
template <typename Unit> struct TemplateItem {
    int group;
    CStrT<Unit> text;
};

// A replacement part read: templates in the order of the conditional groups, and the groups to find.
template <typename Unit> struct ReplacementPart {
    std::vector<TemplateItem<Unit>> templates;
    CIntArray groups;
    // The first template of each group, sorted by group (made by Index once the templates are read).
    std::vector<std::pair<int, size_t>> firstOfGroup;

    void Index() {
        firstOfGroup.clear();
        for (size_t i = 0; i < templates.size(); ++i)
            firstOfGroup.emplace_back(templates[i].group, i);
        // A stable sort keeps the first template of a group in front of the later ones.
        std::stable_sort(firstOfGroup.begin(), firstOfGroup.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        firstOfGroup.erase(std::unique(firstOfGroup.begin(), firstOfGroup.end(),
                                       [](const auto& a, const auto& b) { return a.first == b.first; }),
                           firstOfGroup.end());
    }
    // The first template of group, or null.
    const TemplateItem<Unit>* Template(int group) const {
        if (firstOfGroup.size() == 1)
            return firstOfGroup[0].first == group ? &templates[firstOfGroup[0].second] : nullptr;
        const auto it = std::lower_bound(firstOfGroup.begin(), firstOfGroup.end(), group,
                                         [](const auto& e, int g) { return e.first < g; });
        return it != firstOfGroup.end() && it->first == group ? &templates[it->second] : nullptr;
    }
};

// Reads the conditional groups of a part: each "(?" with the shortest content up to a ")" that does not follow a
// backslash, the content being at least one unit long and holding no line break before its last unit (the
// contents that "/\(\?(.*?[^\\])\)/" captures, searched from the end of the previous content on). The content's
// leading number, read as the 32-bit strtol reads it, is the group; the rest is the template.
template <typename Unit> void ReadConditionalGroups(const CStrT<Unit>& part, bool keepTemplates, ReplacementPart<Unit>& out) {
    const Unit* s = part.GetBuffer();
    const int n = part.GetLength();
    auto isBreak = [](Unit u) { return u == Unit('\n') || u == Unit('\r'); };
    int i = 0;
    while (i + 1 < n) {
        if (s[i] != Unit('(') || s[i + 1] != Unit('?')) {
            ++i;
            continue;
        }
        const int content = i + 2;
        int close = -1, lineBreak = -1;
        for (int k = content + 1; k < n; ++k) {
            if (k - 2 >= content && isBreak(s[k - 2])) {
                lineBreak = k - 2;
                break;
            }
            if (s[k] == Unit(')') && s[k - 1] != Unit('\\')) {
                close = k;
                break;
            }
        }
        if (close < 0) {
            // Whether a ")" closes does not depend on where the content began: every later "(?" up to the line
            // break (or, without one, up to the end) fails the same way.
            if (lineBreak < 0)
                break;
            i = std::max(i + 1, lineBreak - 1);
            continue;
        }
        size_t used = 0;
        const int group = qtext_detail::ParseInt32(s + content, static_cast<size_t>(close - content), &used);
        out.groups.Add(&group);
        if (keepTemplates) {
            const int from = content + static_cast<int>(used);
            out.templates.push_back({group, CStrT<Unit>(s, from, close - from)});
        }
        i = close;
    }
}

// A part beginning with "(" is read as conditional groups; any other is one plain template for the gaps.
template <typename Unit> void ReadReplacementPart(const CStrT<Unit>& part, ReplacementPart<Unit>& out) {
    if (part.GetLength() > 0 && part.GetBuffer()[0] == Unit('(')) {
        ReadConditionalGroups(part, true, out);
    } else {
        out.templates.push_back({-1, part});
        const int zero = 0;
        out.groups.Add(&zero);
    }
    out.Index();
}

template <typename Unit> void AppendUnits(std::basic_string<Unit>& out, const CStrT<Unit>& s) {
    out.append(s.GetBuffer(), static_cast<size_t>(s.GetLength()));
}

// Expands a template for one found item (which function chains may change) onto out.
template <typename Unit>
void ExpandTemplate(const CStrT<Unit>& templ, CStrT<Unit>& foundItem, std::basic_string<Unit>& out) {
    const Unit* t = templ.GetBuffer();
    const int64_t n = templ.GetLength();
    int64_t k = 0;
    while (k < n) {
        const Unit c = t[k];
        if (c == Unit('\\') && k + 1 < n) {
            const uint32_t d = U(t[k + 1]);
            int64_t step = 2;
            switch (d) {
            case '\\': case '(': case ')':
                out.push_back(static_cast<Unit>(d));
                break;
            case 't':
                out.push_back(Unit('\t'));
                break;
            case 'n':
                out.push_back(Unit('\n'));
                break;
            case 'r':
                out.push_back(Unit('\r'));
                break;
            case '0':
                out.push_back(Unit(0));
                break;
            case 'x': {
                int read = 0;
                const uint32_t v = strunits::ParseHex(t + k + 2, strunits::kHexUnits<Unit>, read);
                if (read > 0) {
                    out.push_back(static_cast<Unit>(v));
                    step = read + 2;
                } else {
                    out.push_back(Unit('\\'));
                    step = 1;
                }
                break;
            }
            default:
                out.push_back(Unit('\\'));
                step = 1;
            }
            k += step;
        } else if (c == Unit('$') && k + 1 < n && t[k + 1] == Unit('&')) {
            const int chain = CallFoundItemFuncs(foundItem, templ, static_cast<int>(k + 1));
            AppendUnits(out, foundItem);
            k += chain >= 2 ? chain : 2;
        } else {
            out.push_back(c);
            ++k;
        }
    }
}

// A container this thread lends out, emptied, for one call: a nested call (a found-item function that runs a
// replacement) finds none at hand and makes its own. Its storage (up to kKept elements) stays for the next call,
// so a walk over many texts allocates it once.
template <typename Container> class Lent {
  public:
    Lent() : item_(std::move(Spare())) { item_.clear(); }
    ~Lent() {
        if (item_.capacity() <= kKept)
            Spare() = std::move(item_);
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    Container& operator*() { return item_; }
    Container* operator->() { return &item_; }

  private:
    static constexpr size_t kKept = size_t(1) << 16; // the most elements kept for the next call
    static Container& Spare() {
        thread_local Container spare;
        return spare;
    }
    Container item_;
};

// Rebuilds text from its ranges (count of them, range i at(i)) into result (another string than text): a range
// whose group has a template becomes its expansion, every other range is copied, and the text after the last
// range follows.
template <typename Unit, typename At>
void Rebuild(const CStrT<Unit>& text, int count, At&& at, const ReplacementPart<Unit>& part, CStrT<Unit>& result) {
    const Unit* s = text.GetBuffer();
    const int n = text.GetLength();
    Lent<std::basic_string<Unit>> lent;
    std::basic_string<Unit>& out = *lent;
    out.reserve(static_cast<size_t>(n));
    CStrT<Unit> foundItem;
    for (int i = 0; i < count; ++i) {
        const MatchRange& r = at(i);
        const int start = std::clamp(r.start, 0, n);
        const int end = std::clamp(r.end, start, n);
        const TemplateItem<Unit>* item = part.Template(r.group);
        if (!item) {
            out.append(s + start, static_cast<size_t>(end - start));
            continue;
        }
        foundItem.Assign(s + start, end - start);
        ExpandTemplate(item->text, foundItem, out);
    }
    const int lastEnd = count > 0 ? at(count - 1).end : -1;
    if (lastEnd >= 0 && lastEnd < n)
        out.append(s + lastEnd, static_cast<size_t>(n - lastEnd));
    // A result longer than a string can hold leaves the text as it was rather than wrapping its length.
    if (out.size() >= static_cast<size_t>(std::numeric_limits<int>::max()))
        result = text;
    else
        result.Assign(out.data(), static_cast<int>(out.size()));
}

template <typename Unit> CStrT<Unit> Rebuild(const CMatchResultT<Unit>& target, const ReplacementPart<Unit>& part) {
    CStrT<Unit> result;
    Rebuild(target.text, target.ranges.GetCount(),
            [&target](int i) -> const MatchRange& { return *target.ranges.ElementAt(i); }, part, result);
    return result;
}

int SplitPattern(const CMatchResultW& e, CItemList& out) { return SplitCompoundPatternW(e, out); }
int SplitPattern(const CMatchResultA& e, CItemListA& out) { return SplitCompoundPatternA(e, out); }
int SplitPattern(const CMatchResult32& e, CItemList32& out) { return SplitCompoundPattern32(e, out); }
int SplitReplacement(const CMatchResultW& r, CItemList& out) { return SplitCompoundReplacementW(r, out); }
int SplitReplacement(const CMatchResultA& r, CItemListA& out) { return SplitCompoundReplacementA(r, out); }
int SplitReplacement(const CMatchResult32& r, CItemList32& out) { return SplitCompoundReplacement32(r, out); }

// One search pattern and one replacement part.
template <typename Unit>
CStrT<Unit> ReplaceSinglePart(const Unit* pattern, CMatchResultT<Unit>& target, const CStrT<Unit>& replacement) {
    ReplacementPart<Unit> part;
    ReadReplacementPart(replacement, part);
    FindAllGroups(target, pattern, part.groups);
    if (target.ranges.IsEmpty())
        return target.text;
    ResolveGroupOverlaps(target, part.groups);
    if (target.ranges.IsEmpty())
        return target.text;
    return Rebuild(target, part);
}

// Several search parts joined by operators, as many replacement parts: the compound search with each part's
// conditional groups as its group list; only replacement part 0's templates are expanded.
template <typename Unit>
CStrT<Unit> ReplaceCompound(const CItemListT<Unit>& searches, const CItemListT<Unit>& replacements,
                            CMatchResultT<Unit>& target) {
    ReplacementPart<Unit> first;
    ReadConditionalGroups(replacements.items.ElementAt(0)->text, true, first);
    first.Index();
    CPtrArrayT<CIntArray> groupLists;
    groupLists.Add(&first.groups);
    for (int p = 1; p < replacements.items.GetCount(); ++p) {
        ReplacementPart<Unit> later;
        ReadConditionalGroups(replacements.items.ElementAt(p)->text, false, later);
        groupLists.Add(&later.groups);
    }
    if (FindCompoundRanges(target, searches, groupLists) == 0)
        return target.text;
    return Rebuild(target, first);
}

template <typename Unit>
CStrT<Unit> ReplaceByTemplate(const Unit* searchExpression, CMatchResultT<Unit>& target, const Unit* replacement) {
    target.ranges.RemoveAll();
    if (!searchExpression || !replacement)
        return target.text;
    const CMatchResultT<Unit> expression(searchExpression), replacementText(replacement);
    CItemListT<Unit> searches, replacements;
    if (SplitPattern(expression, searches) == 0 || SplitReplacement(replacementText, replacements) == 0)
        return target.text;
    if (searches.items.GetCount() != replacements.items.GetCount() || searches.items.GetCount() == 1)
        return ReplaceSinglePart(searchExpression, target, replacementText.text);
    return ReplaceCompound(searches, replacements, target);
}

} // namespace

CStrW ReplaceByTemplateW(const char16_t* searchExpression, CMatchResultW& target, const char16_t* replacement) {
    return ReplaceByTemplate(searchExpression, target, replacement);
}
CStrA ReplaceByTemplateA(const char* searchExpression, CMatchResultA& target, const char* replacement) {
    return ReplaceByTemplate(searchExpression, target, replacement);
}
CStr32 ReplaceByTemplate32(const char32_t* searchExpression, CMatchResult32& target, const char32_t* replacement) {
    return ReplaceByTemplate(searchExpression, target, replacement);
}

struct CPreparedReplacementW::Parts {
    enum class Form { Copy, Single, Compound };
    Form form = Form::Copy;
    std::shared_ptr<CRegEngineW> engine;
    CStrW pattern;
    CStrW replacement;
    ReplacementPart<char16_t> part;
};

CPreparedReplacementW::CPreparedReplacementW() = default;
CPreparedReplacementW::~CPreparedReplacementW() = default;

int CPreparedReplacementW::Prepare(const CStrW& pattern, const CStrW& replacement) {
    parts_ = std::make_unique<Parts>();
    parts_->pattern = pattern;
    parts_->replacement = replacement;
    parts_->engine = ThreadRegexCache<char16_t>().Get(pattern.GetBuffer());
    if (replacement.IsEmpty() || parts_->engine->status != kCompileOk)
        return parts_->engine->status;
    // The forms ReplaceByTemplate tells apart: several searches with as many replacement parts are a compound
    // replacement, anything else one pattern and one template.
    const CMatchResultW expression(pattern), replacementText(replacement);
    CItemList searches, replacements;
    if (SplitPattern(expression, searches) == 0 || SplitReplacement(replacementText, replacements) == 0)
        return parts_->engine->status;
    if (searches.items.GetCount() != replacements.items.GetCount() || searches.items.GetCount() == 1) {
        parts_->form = Parts::Form::Single;
        ReadReplacementPart(replacement, parts_->part);
    } else {
        parts_->form = Parts::Form::Compound;
    }
    return parts_->engine->status;
}

CStrW CPreparedReplacementW::Replace(const CStrW& text, bool& tooComplex) const {
    CStrW out;
    Replace(text, out, tooComplex);
    return out;
}

void CPreparedReplacementW::Replace(const CStrW& text, CStrW& out, bool& tooComplex) const {
    tooComplex = false;
    if (!parts_ || parts_->form == Parts::Form::Copy) {
        out = text;
        return;
    }
    if (parts_->form == Parts::Form::Compound) {
        CMatchResultW target(text);
        out = ReplaceByTemplateW(parts_->pattern.GetBuffer(), target, parts_->replacement.GetBuffer());
        return;
    }
    // The walk's ranges in a plain list; the usual list, which tiles the text, is already resolved.
    Lent<std::vector<MatchRange>> lent;
    std::vector<MatchRange>& found = *lent;
    FindAllGroupsCompiled(found, text, parts_->engine, parts_->pattern.GetBuffer(), parts_->pattern.GetLength(),
                          parts_->part.groups, &tooComplex);
    if (tooComplex || found.empty()) {
        out = text;
        return;
    }
    if (IsResolvedTiling(found, text.GetLength())) {
        Rebuild(text, static_cast<int>(found.size()), [&found](int i) -> const MatchRange& { return found[size_t(i)]; },
                parts_->part, out);
        return;
    }
    CMatchResultW target(text);
    for (const MatchRange& r : found)
        target.ranges.Add(&r);
    ResolveGroupOverlaps(target, parts_->part.groups);
    if (target.ranges.IsEmpty())
        out = text;
    else
        out = Rebuild(target, parts_->part);
}
