// Pattern search throughput: bench_regex FILE.tmx
//
// Loads the segment texts between <seg> and </seg> of a UTF-16LE TMX file and, for each pattern of the table,
// finds every match in every segment (from the end of each match on) with the pattern engine and, when built
// with it, with PCRE2's 16-bit interpreter (no JIT) on the same pattern translated. Prints per pattern
// "pattern: ours_ms pcre2_ms" (the faster of two runs each); match counts go to stderr when they differ.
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
