// Throughput of the whole-text string operations (case, deletions, runs, escapes) on a 10 MB UTF-16 text.
#include "text/str.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Appends random pieces until the length reaches units, so the text can run up to eight units past
// it.
CStrW MakeText(int units) {
    // Mixed-case words, digits, punctuation, tabs and line ends, and some non-Latin letters.
    const char16_t pieces[][12] = {u"Hello ", u"wörld, ", u"ΣΑΣ ", u"12\t", u"aaa  b ", u"x\\y\r\n", u"Ünïcode. "};
    CStrW s;
    uint32_t seed = 1;
    while (s.GetLength() < units) {
        seed = seed * 1103515245 + 12345;
        s.Append(pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])]);
    }
    return s;
}

// Each of the five rounds works on a fresh copy made before timing starts, so every operation sees
// the original text; ToUnescaped, for instance, does not get ToEscaped's output. The rate uses the
// input length, even for operations that change the length, and uses decimal MB.
void Measure(const char* name, const CStrW& text, const std::function<void(CStrW&)>& op) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        CStrW s(text);
        const auto t0 = std::chrono::steady_clock::now();
        op(s);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = secs < best ? secs : best;
    }
    const double mb = text.GetLength() * 2.0 / 1e6;
    std::printf("%s: %.0f MB/s\n", name, mb / best);
}

} // namespace

int main() {
    // Five million units make 10 MB of UTF-16.
    const CStrW text = MakeText(5 * 1000 * 1000);
    Measure("MakeLower", text, [](CStrW& s) { s.MakeLower(); });
    Measure("ChangeCase_capitalword", text, [](CStrW& s) { s.ChangeCase(CASE_MODE_CAPITALWORD); });
    Measure("RemoveChars_nocase", text, [](CStrW& s) { s.RemoveChars(u"aeö", true, false); });
    Measure("RemoveCharClass", text, [](CStrW& s) { s.RemoveCharClass(SYM_PUNCT | SYM_SPACE); });
    Measure("NoDupChars", text, [](CStrW& s) { s.NoDupChars(CStrW(u"a "), false); });
    Measure("NoRepeat", text, [](CStrW& s) { s.NoRepeat(true); });
    Measure("CollapseStr", text, [](CStrW& s) { s.CollapseStr(CStrW(u"aa"), false); });
    Measure("ToEscaped", text, [](CStrW& s) { s.ToEscaped(); });
    Measure("ToUnescaped", text, [](CStrW& s) { s.ToUnescaped(); });
    Measure("Reverse", text, [](CStrW& s) { s.Reverse(); });
    return 0;
}
