// The function table and the chain interpreter.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fnlib/founditemfuncs.h"
#include "fnlib/funclist.h"
#include "regex/founditem.h"

// Each FNLIB_FUNCTIONS entry becomes one record: the function instantiated for UTF-16, byte and
// code-point units, then its name, argument limits and help.
#define FNLIB_RECORD(fn, name, maxArgs, minArgs, help) {&fn<char16_t>, &fn<char>, &fn<char32_t>, name, maxArgs, minArgs, help},
const FoundItemFunc FoundItemFuncTable[kFoundItemFuncCount] = {FNLIB_FUNCTIONS(FNLIB_RECORD)};
#undef FNLIB_RECORD

// The unit width of the chain being run: 1 for UTF-16, 0 for bytes, 2 for code points. Each
// RunFoundItemChain entry point stores it before running, and the value is one for the whole
// process.
std::atomic<int> TextMode{1};

namespace {

// A linear, case-sensitive search of the table. A name matches only when it ends exactly where p
// does, so "up" does not find "upper": k stops at 2, but name[2] is not 0.
template <typename Unit> int FindFunc(const Unit* p, size_t n) {
    for (int i = 0; i < kFoundItemFuncCount; ++i) {
        const char16_t* name = FoundItemFuncTable[i].name;
        size_t k = 0;
        while (k < n && name[k] && strunits::Value(p[k]) == name[k])
            ++k;
        if (k == n && !name[k])
            return i;
    }
    return -1;
}

template <typename Unit> auto HandlerOf(const FoundItemFunc& f) {
    if constexpr (sizeof(Unit) == 1)
        return f.handlerA;
    else if constexpr (sizeof(Unit) == 2)
        return f.handler;
    else
        return f.handler32;
}

// A chain read from a template: its calls with their split arguments, and the interpreter's result (0 when the
// chain breaks off after its calls).
template <typename Unit> struct ParsedChain {
    struct Call {
        int func;
        FoundItemArgs<Unit> args;
    };
    std::vector<Call> calls;
    int result = 0;
};

// The index of the first c at or after i that does not follow a backslash, or -1.
template <typename Unit> int64_t FindUnescaped(const Unit* s, int64_t n, int64_t i, Unit c) {
    // Reads s[i - 1], so i must be at least 1; both callers start one past a known unit. Only one
    // preceding unit is checked, so "\\{" counts as escaped.
    for (; i < n; ++i)
        if (s[i] == c && s[i - 1] != Unit('\\'))
            return i;
    return -1;
}

// Reads calls of the form "&name{arguments}" one after another from position. On a clean end (no
// '&' next) the result is the units consumed plus one: one call spanning 5..9 gives 9 - 5 + 2 = 6.
// A malformed or unknown call breaks off with result 0, yet calls parsed before it are kept and
// still run.
template <typename Unit> std::shared_ptr<const ParsedChain<Unit>> ParseChain(const Unit* s, int64_t n, int64_t position) {
    auto chain = std::make_shared<ParsedChain<Unit>>();
    int64_t p = position, last = -1;
    while (true) {
        if (p < 0 || p >= n || s[p] != Unit('&')) {
            chain->result = last < 0 ? 0 : static_cast<int>(last - position + 2);
            break;
        }
        if (p + 1 >= n)
            break;
        const int64_t open = FindUnescaped(s, n, p + 1, Unit('{'));
        // A missing '{' or an empty name ("&{") ends the chain.
        if (open < 0 || open == p + 1)
            break;
        const int64_t close = FindUnescaped(s, n, open + 1, Unit('}'));
        if (close < 0)
            break;
        CStrT<Unit> name(s, static_cast<int>(p + 1), static_cast<int>(open - p - 1));
        CStrT<Unit> text(s, static_cast<int>(open + 1), static_cast<int>(close - open - 1));
        fnargs::UnescapeFuncText(name);
        // The name is unescaped before lookup, so an escaped unit in it is compared in its plain
        // form.
        const int func = FindFunc(name.GetBuffer(), static_cast<size_t>(name.GetLength()));
        if (func < 0)
            break;
        fnargs::UnescapeFuncText(text);
        typename ParsedChain<Unit>::Call call{func, {}};
        fnargs::SplitArgs(text, call.args.items);
        chain->calls.push_back(std::move(call));
        last = close;
        p = close + 1;
    }
    return chain;
}

// Parsed chains of this thread, keyed by template text and position, the latest first. Templates above the size
// limit are parsed on every call.
template <typename Unit> class ChainCache {
  public:
    // Compares position, length and every unit of each entry, newest first. A hit is rotated to
    // the front; a miss is parsed, and only templates up to 65,536 units are cached, evicting the
    // oldest of 32.
    std::shared_ptr<const ParsedChain<Unit>> Get(const Unit* s, int n, int position) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            if (e.position == position && e.text.size() == static_cast<size_t>(n) &&
                std::equal(e.text.begin(), e.text.end(), s)) {
                if (i != 0)
                    std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                                entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return entries_.front().chain;
            }
        }
        std::shared_ptr<const ParsedChain<Unit>> chain = ParseChain(s, n, position);
        if (n <= kMaxTemplateUnits) {
            if (entries_.size() == kEntries)
                entries_.pop_back();
            entries_.insert(entries_.begin(), Entry{std::basic_string<Unit>(s, static_cast<size_t>(n)), position, chain});
        }
        return chain;
    }

  private:
    static constexpr size_t kEntries = 32;
    static constexpr int kMaxTemplateUnits = 1 << 16;
    struct Entry {
        std::basic_string<Unit> text;
        int position;
        std::shared_ptr<const ParsedChain<Unit>> chain;
    };
    std::vector<Entry> entries_;
};

template <typename Unit> int RunChain(CStrT<Unit>& item, const CStrT<Unit>& templ, int position) {
    thread_local ChainCache<Unit> cache;
    // The chain stays alive while it runs, even if a call inside it evicts its cache entry.
    const std::shared_ptr<const ParsedChain<Unit>> chain = cache.Get(templ.GetBuffer(), templ.GetLength(), position);
    // Calls run in order on the same item, each seeing the previous call's output.
    for (const auto& call : chain->calls)
        HandlerOf<Unit>(FoundItemFuncTable[call.func])(item, call.args);
    return chain->result;
}

} // namespace

// Returns -1 for a name not in the table.
int FindFoundItemFunc(const CStrW& name) { return FindFunc(name.GetBuffer(), static_cast<size_t>(name.GetLength())); }

void UnescapeFuncTextW(CStrW& text) { fnargs::UnescapeFuncText(text); }
void UnescapeFuncTextA(CStrA& text) { fnargs::UnescapeFuncText(text); }
void UnescapeFuncText32(CStr32& text) { fnargs::UnescapeFuncText(text); }

void SplitFoundItemArgsW(const CStrW& argumentText, CStrArrayW& arguments) {
    std::vector<CStrW> items;
    fnargs::SplitArgs(argumentText, items);
    // Earlier contents of arguments are dropped before the split items are added.
    arguments.RemoveAll();
    for (const CStrW& a : items)
        arguments.Add(a);
}

bool ApplyFoundItemFuncW(int index, CStrW& foundItem, const CStrW& argumentText) {
    // An out-of-range index leaves foundItem unchanged and returns false.
    if (index < 0 || index >= kFoundItemFuncCount)
        return false;
    FoundItemArgs<char16_t> args;
    fnargs::SplitArgs(argumentText, args.items);
    FoundItemFuncTable[index].handler(foundItem, args);
    return true;
}

int RunFoundItemChainW(CStrW& foundItem, const CStrW& templateText, int position) {
    TextMode.store(1, std::memory_order_relaxed);
    return RunChain(foundItem, templateText, position);
}
int RunFoundItemChainA(CStrA& foundItem, const CStrA& templateText, int position) {
    TextMode.store(0, std::memory_order_relaxed);
    return RunChain(foundItem, templateText, position);
}
int RunFoundItemChain32(CStr32& foundItem, const CStr32& templateText, int position) {
    TextMode.store(2, std::memory_order_relaxed);
    return RunChain(foundItem, templateText, position);
}

// Registers the three width-specific interpreters through InstallFoundItemInterpreters.
void InstallFoundItemFunctions() {
    FoundItemInterpreters interpreters;
    interpreters.utf16 = &RunFoundItemChainW;
    interpreters.bytes = &RunFoundItemChainA;
    interpreters.codePoints = &RunFoundItemChain32;
    InstallFoundItemInterpreters(interpreters);
}
