// Pattern search throughput: bench_regex FILE.tmx
//
// Loads the segment texts between <seg> and </seg> of a UTF-16LE TMX file and, for each pattern of the table,
// finds every match in every segment (from the end of each match on) with the pattern engine and, when built
// with it, with PCRE2's 16-bit interpreter (no JIT) on the same pattern translated. Prints per pattern
// "pattern: ours_ms pcre2_ms" (the faster of two runs each); match counts go to stderr when they differ. Then one
// search of each of a set of patterns on a long text built for it, and nested repetitions that must stop.
#include "regex/regengine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_segtext.h"

#ifdef QUILLON_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#endif

namespace {

struct Segment {
    const char16_t* text;
    int length;
};

struct Pattern {
    const char16_t* ours;
    const char* pcre; // the same search in PCRE2 syntax
    bool caseless;
};

// Literal, literal ignoring case, class run, alternation, lazy .*?, back-reference, look-ahead, word starts.
const Pattern kPatterns[] = {
    {u"/translation/", "translation", false},
    {u"/memory/i", "memory", true},
    {u"/[a-z]+/", "[a-z]+", false},
    {u"/(error)|(window)|(button)/", "(error)|(window)|(button)", false},
    {u"/<.*?>/", "<.*?>", false},
    {u"/(\\w)\\1/", "(\\w)\\1", false},
    {u"/\\w+(\\.)?=/", "\\w+(?=(\\.))", false},
    {u"/\\b\\w+/", "\\b\\w+", false},
};

// A long text and a pattern whose answer a backtracking engine reaches in time linear in the text.
struct LongCase {
    const char16_t* ours;
    const char* pcre;
    const char* what;
    std::u16string text;
};

std::u16string Repeat(const char16_t* piece, int times) {
    std::u16string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

std::vector<LongCase> LongCases() {
    return {
        {u"/a*b/", "a*b", "5000 a, cb", Repeat(u"a", 5000) + u"cb"},
        {u"/[^<]*>/", "[^<]*>", "10000 a, <>", Repeat(u"a", 10000) + u"<>"},
        {u"/\\s+$/", "\\s+$", "10000 spaces, x", Repeat(u" ", 10000) + u"x"},
        {u"/\\d+%/", "\\d+%", "10000 digits, space %", Repeat(u"7", 10000) + u" %"},
        {u"/(a|b)*c/", "(a|b)*c", "1000000 a, c", Repeat(u"a", 1000000) + u"c"},
        {u"/a*b/", "a*b", "20000 a, cb", Repeat(u"a", 20000) + u"cb"},
        {u"/\\w+:/", "\\w+:", "100000 word units, space :", Repeat(u"w", 100000) + u" :"},
        {u"/[a-z]+ing;/", "[a-z]+ing;", "5 times 20000 x, ing.; then going;",
         Repeat((Repeat(u"x", 20000) + u"ing.").c_str(), 5) + u"going;"},
        {u"/(\\w)*;/", "(\\w)*;", "200000 ab, ;", Repeat(u"ab", 100000) + u";"},
        {u"/(ab)*c/", "(ab)*c", "100000 ab, c", Repeat(u"ab", 100000) + u"c"},
        {u"/\\s*,\\s*$/", "\\s*,\\s*$", "100000 spaces, comma, x", Repeat(u" ", 100000) + u",x"},
    };
}

std::string Narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename F> double BestOfTwo(F run, long& count) {
    double best = 1e300;
    for (int i = 0; i < 2; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        count = run();
        best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
    }
    return best;
}

long OursFindAll(CRegEngineW& e, const std::vector<Segment>& segs) {
    long n = 0;
    for (const Segment& s : segs) {
        int pos = 0;
        while (pos <= s.length && e.Search(s.text, s.length, pos) == kRegexMatch) {
            ++n;
            pos = e.GroupEnd(0) > e.GroupStart(0) ? e.GroupEnd(0) : e.GroupEnd(0) + 1;
        }
    }
    return n;
}

#ifdef QUILLON_HAVE_PCRE2
long PcreFindAll(pcre2_code* code, pcre2_match_data* md, const std::vector<Segment>& segs) {
    long n = 0;
    for (const Segment& s : segs) {
        PCRE2_SIZE pos = 0;
        const PCRE2_SPTR16 subject = reinterpret_cast<PCRE2_SPTR16>(s.text);
        while (pos <= static_cast<PCRE2_SIZE>(s.length) &&
               pcre2_match(code, subject, static_cast<PCRE2_SIZE>(s.length), pos, 0, md, nullptr) > 0) {
            ++n;
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
    }
    return n;
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_regex FILE.tmx\n");
        return 2;
    }
    std::u16string text;
    if (!bench::ReadUtf16LeFile("bench_regex", argv[1], text))
        return 1;
    std::vector<Segment> segs;
    bench::ForEachSegment(text, [&](const char16_t* p, int n) { segs.push_back({p, n}); });

    for (const Pattern& p : kPatterns) {
        CRegEngineW e;
        if (e.Compile(p.ours) != kCompileOk)
            return 1;
        long ours = 0;
        double oursMs = BestOfTwo([&] { return OursFindAll(e, segs); }, ours);
        std::string name(p.ours, p.ours + std::char_traits<char16_t>::length(p.ours));
#ifdef QUILLON_HAVE_PCRE2
        int err;
        PCRE2_SIZE at;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(std::u16string(p.pcre, p.pcre + std::char_traits<char>::length(p.pcre)).c_str()),
                                         PCRE2_ZERO_TERMINATED, PCRE2_UCP | (p.caseless ? PCRE2_CASELESS : 0), &err, &at, nullptr);
        if (!code)
            return 1;
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
        long theirs = 0;
        double pcreMs = BestOfTwo([&] { return PcreFindAll(code, md, segs); }, theirs);
        pcre2_match_data_free(md);
        pcre2_code_free(code);
        std::printf("%s: %.1f %.1f\n", name.c_str(), oursMs, pcreMs);
        if (ours != theirs)
            std::fprintf(stderr, "  %s: %ld matches, PCRE2 %ld\n", name.c_str(), ours, theirs);
#else
        std::printf("%s: %.1f -\n", name.c_str(), oursMs);
#endif
        std::fflush(stdout);
    }

    // Long texts: each pattern once on a text built for it, ours beside PCRE2 (ms, best of three), with the span
    // found ("-" for none, "too complex" for a search that ran out, PCRE2's error code for its limits).
    for (const LongCase& c : LongCases()) {
        CRegEngineW e;
        if (e.Compile(c.ours) != kCompileOk)
            return 1;
        const int n = static_cast<int>(c.text.size());
        int r = kRegexNoMatch;
        double oursMs = 1e300;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            r = e.Search(c.text.data(), n);
            oursMs = std::min(oursMs, Ms(std::chrono::steady_clock::now() - t0));
        }
        std::string ours = r == kRegexMatch ? std::to_string(e.GroupStart(0)) + "-" + std::to_string(e.GroupEnd(0))
                           : r == kRegexNoMatch ? "-" : "too complex";
        std::printf("%s on %s: %.2f", Narrow(c.ours).c_str(), c.what, oursMs);
#ifdef QUILLON_HAVE_PCRE2
        int err;
        PCRE2_SIZE at;
        const std::u16string pattern(c.pcre, c.pcre + std::char_traits<char>::length(c.pcre));
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.c_str()), PCRE2_ZERO_TERMINATED,
                                         PCRE2_DOLLAR_ENDONLY, &err, &at, nullptr);
        if (!code)
            return 1;
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
        int pr = 0;
        double pcreMs = 1e300;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            pr = pcre2_match(code, reinterpret_cast<PCRE2_SPTR16>(c.text.data()), c.text.size(), 0, 0, md, nullptr);
            pcreMs = std::min(pcreMs, Ms(std::chrono::steady_clock::now() - t0));
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        std::string theirs = pr > 0 ? std::to_string(ov[0]) + "-" + std::to_string(ov[1])
                             : pr == PCRE2_ERROR_NOMATCH ? "-" : "error " + std::to_string(pr);
        pcre2_match_data_free(md);
        pcre2_code_free(code);
        std::printf(" %.2f (%s; PCRE2 %s)\n", pcreMs, ours.c_str(), theirs.c_str());
#else
        std::printf(" - (%s)\n", ours.c_str());
#endif
        std::fflush(stdout);
    }

    // Adversarial: nested repetition on 100,000 "a", without and with a "b" to reach; each search must end
    // within its step budget (ours reports "too complex", PCRE2 its match limit).
    for (const char16_t* tail : {u"", u"cb"}) {
        std::u16string as = std::u16string(100000, u'a') + tail;
        CRegEngineW e;
        e.Compile(u"/(a*)*b/");
        auto t0 = std::chrono::steady_clock::now();
        int r = e.Search(as.data(), static_cast<int>(as.size()));
        double oursMs = Ms(std::chrono::steady_clock::now() - t0);
        std::printf("/(a*)*b/ on 100000 a%s: %.1f", *tail ? " then cb" : "", oursMs);
#ifdef QUILLON_HAVE_PCRE2
        int err;
        PCRE2_SIZE at;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(u"(a*)*b"), PCRE2_ZERO_TERMINATED, 0, &err, &at, nullptr);
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
        t0 = std::chrono::steady_clock::now();
        int pr = pcre2_match(code, reinterpret_cast<PCRE2_SPTR16>(as.data()), as.size(), 0, 0, md, nullptr);
        std::printf(" %.1f", Ms(std::chrono::steady_clock::now() - t0));
        pcre2_match_data_free(md);
        pcre2_code_free(code);
        std::fprintf(stderr, "  result %d, PCRE2 %d\n", r, pr);
#else
        std::fprintf(stderr, "  result %d\n", r);
#endif
        std::printf("\n");
    }
    return 0;
}
