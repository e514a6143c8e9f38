// Throughput of the string searches and replacements on a 10 MB UTF-16 text (MB of UTF-16 bytes per second).
#include "text/str.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Sets the size to 10 << 20 bytes, which is 5,242,880 UTF-16 units; Report divides by 1048576, so
// its MB are mebibytes.
constexpr size_t kTextBytes = 10u << 20;

// A deterministic mix of English, accented and Cyrillic words with punctuation.
CStrW MakeText() {
    const char16_t* words[] = {u"the",      u"Translation", u"memory",     u"segment", u"caf\u00E9",
                               u"\u00C9T\u00C9", u"\u0441\u043B\u043E\u0432\u043E", u"unit", u"source",
                               u"target",   u"TRANSLATIONS", u"tuv,",      u"(seg)",   u"42"};
    std::u16string s;
    s.reserve(kTextBytes / 2 + 32);
    uint32_t x = 12345;
    // Appends words until the byte size reaches kTextBytes; the resize below then trims to exactly
    // kTextBytes / 2 units, which may cut the last word.
    while (s.size() * 2 < kTextBytes) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % (sizeof words / sizeof *words)];
        // Bits 8 to 10 are all zero for one value in eight, so about one separator in eight is a
        // line end.
        s += (x & 0x700) == 0 ? u'\n' : u' ';
    }
    s.resize(kTextBytes / 2);
    return CStrW(s.c_str());
}

template <typename F> double BestSeconds(int runs, F&& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// The rate goes to stdout, while the count or length goes to stderr, apart from the figures.
void Report(const char* name, double seconds, const long& result) {
    std::printf("%s: %.0f MB/s\n", name, kTextBytes / 1048576.0 / seconds);
    std::fprintf(stderr, "  (%s: result %ld)\n", name, result);
}

} // namespace

int main() {
    const CStrW text = MakeText();
    long result = 0;

    // Counts hits by starting at S_DEFAULT_OFFSET and then searching from one past each hit, so
    // overlapping hits count too. It stops at the first negative position.
    auto findAll = [&](auto find) {
        result = 0;
        for (int p = find(S_DEFAULT_OFFSET); p >= 0; p = find(p + 1))
            ++result;
    };
    // The second needle is a 14-unit case-insensitive search that spans three words of the text.
    const CStrW needle(u"translation"), rare(u"caf\u00C9 \u00E9t\u00E9 \u0421\u041B\u041E\u0412\u041E");
    // The needle is built anew on every call, so its construction is timed along with each search.
    Report("find_exact", BestSeconds(5, [&] { findAll([&](int s) { return text.Find(CStrW(u"Translation"), s); }); }),
           result);
    Report("find_nocase", BestSeconds(5, [&] { findAll([&](int s) { return text.FindNoCase(needle, s); }); }),
           result);
    Report("find_nocase_long_needle",
           BestSeconds(5, [&] { findAll([&](int s) { return text.FindNoCase(rare, s); }); }), result);

    // Each of the five rounds copies text outside the timed call, because BestSeconds(1, ...)
    // times only ReplaceAll. The result is the length after replacement, which shows how much the
    // text grew or shrank.
    auto replace = [&](const char* name, const char16_t* from, const char16_t* to, bool incase) {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            CStrW copy(text);
            best = std::min(best, BestSeconds(1, [&] { copy.ReplaceAll(CStrW(from), CStrW(to), 0, incase, 0); }));
            result = copy.GetLength();
        }
        Report(name, best, result);
    };
    replace("replace_all_longer", u"unit", u"translation unit", false);
    replace("replace_all_same_length", u"unit", u"UNIT", false);
    replace("replace_all_shorter", u"segment", u"seg", false);
    // Ignoring case, this needle also matches Translation and the first eleven units of
    // TRANSLATIONS.
    replace("replace_all_nocase_shorter", u"translation", u"rendering", true);
    replace("replace_all_nocase_longer", u"THE", u"the one", true);
    return 0;
}
