// The TMX loader: one walk over the lines of a rewritten file for one language pair, and the unit columns read
// on demand from the tu line and the prop lines.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/parallel.h"
#include "text/system.h"
#include "text/textutil.h"
#include "tmx/linematch.h"
#include "tmx/model.h"

using tmx_lines::Span;

namespace {

using NameIndexMap = std::unordered_map<std::u16string_view, int>;

// Attribute names or prop types in the order met, as views into the mapped file, with their presence on units.
struct NameTable {
    std::vector<Span> names;
    NameIndexMap index;
    std::vector<uint64_t> extra; // presence of names 32 and later: unit << 32 | name index, in unit order
    size_t next = 0;             // the index after the one found last

    // Index of name (exact comparison), appended when new: found in an index, so a file with a new name in every
    // unit loads in linear time. Units mostly list the same names in the same order, so the name after the one
    // found last (or the first) is tried before the index.
    int Index(Span name) {
        const size_t guess = next < names.size() ? next : 0;
        if (guess < names.size() && names[guess].n == name.n &&
            std::equal(name.p, name.p + name.n, names[guess].p)) {
            next = guess + 1;
            return int(guess);
        }
        const auto [it, added] = index.try_emplace(std::u16string_view(name.p, size_t(name.n)), int(names.size()));
        if (added)
            names.push_back(name);
        next = size_t(it->second) + 1;
        return it->second;
    }
    // Marks name k present on unit t, whose bits for the names 0 to 31 are bits.
    void SetPresence(uint32_t& bits, int t, int k) {
        if (k < 32)
            bits |= uint32_t(1) << k;
        else
            extra.push_back(uint64_t(uint32_t(t)) << 32 | uint32_t(k));
    }
};

// What the walk over one stretch of the body found: the units that start in it, unit and name indexes counted
// from the stretch's start.
struct LoadPart {
    int from = 0; // the stretch's first line: the body's first, or the line of a tu start tag
    int to = 0;   // the line the walk ends before: the next stretch's first, or the end of the file
    std::vector<TmxTuRecord> units;
    NameTable attributes, props;
    int bodyEndLine = -1;        // the "</body>" line that ended the walk
    int noEndFrom = -1;          // a unit from here on has no end: none follows before the end of the file
    std::vector<Span> propLines; // the prop lines of the unit being loaded
    std::exception_ptr error;    // what the walk threw on a thread of its own
};

} // namespace

// The walk of CTmxModel::LoadTmx; a friend of the model for the presence bits of later names.
//
// The header is walked on the calling thread. The body of a large file is then cut into stretches that each
// begin at a tu start tag, a line at which the walk over the whole body is also between units (a unit's search
// for its end stops before such a line), so the stretches are walked on threads of their own, each into its own
// tables, and joined in file order. The callbacks are only ever called on the calling thread.
class CTmxLoader {
  public:
    CTmxLoader(CTmxModel& m, const TmxProgress& progress, const std::function<bool()>& stop)
        : m_(m), progress_(progress), stop_(stop), n_(m.File.GetLineCount()), s_(GetProgressStep(n_)) {}

    // False when stop asked the walk to end (it is asked after every progress step).
    bool Run() {
        // Progress on the calling thread: when i is a multiple of the step, the last line, or a step after the
        // last report; stop is asked after every report.
        int last = 0;
        auto step = [&](int i) {
            if (i % s_ == 0 || i == n_ - 1 || i >= last + s_) {
                if (progress_)
                    progress_(i + 1, n_, 1);
                last = i;
                if (stop_ && stop_())
                    return false;
            }
            return true;
        };
        if (!WalkHeader(step))
            return false;
        if (m_.BodyLine >= 0) {
            std::vector<LoadPart> parts = SplitBody(m_.BodyLine + 1);
            if (parts.size() > 1) {
                switch (WalkOnThreads(parts, last)) {
                case Walked::Done:
                    break;
                case Walked::Stopped:
                    return false;
                case Walked::NoThreads:
                    parts = SplitBody(m_.BodyLine + 1, 1);
                    break;
                }
            }
            if (parts.size() == 1) {
                if (!WalkBody(parts[0], step))
                    return false;
                if (parts[0].bodyEndLine >= 0 && progress_)
                    progress_(n_, n_, 1);
            }
            Join(parts);
        }
        FinishColumns();
        return true;
    }

  private:
    enum class Walked { Done, Stopped, NoThreads };

    // Line i trimmed of spaces and tabs at both ends.
    Span Line(int i) const {
        const LineSpan& span = m_.File.GetLines().GetData()[i];
        return tmx_lines::Trim(Span{m_.File.GetUnits() + span.start, span.length});
    }

    // The lines before "<body>": the header's font table, style sheet and end. False when step says stop.
    template <typename Step> bool WalkHeader(Step& step) {
        bool fontOpen = false, styleOpen = false;
        for (int i = 0; i < n_; ++i) {
            if (!step(i))
                return false;
            const Span line = Line(i);
            if (line.n == 0 || !tmx_lines::HasUnit(line, u'<'))
                continue;
            if (tmx_lines::LowerEquals(line, u"<body>")) {
                m_.BodyLine = i;
                return true;
            } else if (tmx_lines::LowerContains(line, u"<prop type=\"rtffonttable\"")) {
                m_.FontTableFirstLine = i;
                fontOpen = true;
            } else if (tmx_lines::LowerContains(line, u"<prop type=\"rtfstylesheet\"")) {
                m_.StyleSheetFirstLine = i;
                styleOpen = true;
            } else if (tmx_lines::LowerContains(line, u"</header>")) {
                m_.HeaderEndLine = i;
            } else if (fontOpen && tmx_lines::LowerContains(line, u"</prop>")) {
                m_.FontTableLastLine = i;
                fontOpen = false;
            } else if (styleOpen && tmx_lines::LowerContains(line, u"</prop>")) {
                m_.StyleSheetLastLine = i;
                styleOpen = false;
            }
        }
        return true;
    }

    // The body from line from to the end of the file in stretches, one per thread (threads 0: as
    // LoadThreads allows); one stretch for a small body. Each later stretch begins at the first tu start tag at
    // or after its share's first line; a share without one is left to the stretch before.
    std::vector<LoadPart> SplitBody(int from, int threads = 0) const {
        if (threads == 0) {
            threads = m_.LoadThreads.threads;
            if (threads <= 0)
                threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
            if (n_ - from < m_.LoadThreads.minLines)
                threads = 1;
        }
        std::vector<int> starts{from};
        auto share = [&](int k) { return from + int(int64_t(n_ - from) * k / threads); };
        for (int k = 1; k < threads; ++k)
            for (int i = std::max(share(k), starts.back() + 1); i < share(k + 1); ++i)
                if (IsUnitStartTag(Line(i))) {
                    starts.push_back(i);
                    break;
                }
        std::vector<LoadPart> parts(starts.size());
        for (size_t k = 0; k < parts.size(); ++k) {
            parts[k].from = starts[k];
            parts[k].to = k + 1 < starts.size() ? starts[k + 1] : n_;
            // A loaded unit takes at least four lines (its tu line, two tuv lines and its end).
            parts[k].units.reserve(size_t(parts[k].to - parts[k].from) / 4 + 1);
        }
        return parts;
    }

    // The walk over the lines of one stretch; lines inside a unit are passed over. False when step says stop.
    template <typename Step> bool WalkBody(LoadPart& part, Step& step) const {
        for (int i = part.from; i < part.to; ++i) {
            if (!step(i))
                return false;
            const Span line = Line(i);
            if (line.n == 0 || !tmx_lines::HasUnit(line, u'<'))
                continue;
            if (tmx_lines::LowerEquals(line, u"</body>")) {
                part.bodyEndLine = i;
                return true;
            }
            if (tmx_lines::IsUnitStartLine(line))
                i = LoadUnit(part, i);
        }
        return true;
    }

    // What the threads of WalkOnThreads share.
    struct Shared {
        std::mutex mutex;
        std::condition_variable progressed;
        int running = 0;                   // threads not yet done (under mutex)
        std::atomic<int> walked{0};        // lines walked: the header's and the stretches' so far
        std::atomic<bool> cancel{false};   // every thread ends at its next step
        std::atomic<int> endedAt{INT_MAX}; // the first stretch whose walk met "</body>": later ones end
    };

    // Walks parts on a thread each while the calling thread reports their joint progress and asks stop after
    // each report; last is the line of the header walk's last report.
    Walked WalkOnThreads(std::vector<LoadPart>& parts, int last) {
        Shared shared;
        shared.walked = parts[0].from;
        std::vector<CPooledThread> threads;
        // Every thread is ended and joined however this function is left.
        struct JoinAll {
            Shared& shared;
            std::vector<CPooledThread>& threads;
            ~JoinAll() {
                shared.cancel = true;
                for (CPooledThread& t : threads)
                    t.join();
            }
        } joinAll{shared, threads};
        shared.running = int(parts.size());
        threads.reserve(parts.size());
        for (size_t k = 0; k < parts.size(); ++k) {
            try {
                threads.emplace_back([this, &shared, &part = parts[k], k = int(k)] { WalkOnThread(part, k, shared); });
            } catch (const std::system_error&) {
                return Walked::NoThreads; // the threads made so far end at their next step
            }
        }

        // A report at each step the threads have walked together, and every few milliseconds while none comes (a
        // thread waiting for a processor holds the step back: the caller hears that the load goes on meanwhile).
        // Once stop has said stop, no more reports: the caller waits only for the threads to end at their next step.
        bool stopped = false;
        std::unique_lock<std::mutex> lock(shared.mutex);
        for (;;) {
            shared.progressed.wait_for(lock, std::chrono::milliseconds(10), [&] {
                return shared.running == 0 || (!stopped && shared.walked >= last + s_);
            });
            if (shared.running == 0)
                break;
            if (stopped)
                continue;
            const int walked = shared.walked;
            lock.unlock();
            if (progress_)
                progress_(walked, n_, 1);
            last = std::max(last, walked);
            if (stop_ && stop_()) {
                stopped = true;
                shared.cancel = true;
            }
            lock.lock();
        }
        lock.unlock();
        for (LoadPart& part : parts)
            if (part.error)
                std::rethrow_exception(part.error);
        if (stopped)
            return Walked::Stopped;
        if (progress_ && last < n_)
            progress_(n_, n_, 1);
        return Walked::Done;
    }

    // The walk over part k on a thread of its own: it tells shared the lines it has walked at each step and ends
    // there when asked to, or when an earlier stretch has met "</body>".
    void WalkOnThread(LoadPart& part, int k, Shared& shared) const {
        int told = part.from, next = part.from;
        auto tell = [&](int i) {
            shared.walked += i - told;
            told = i;
            { std::lock_guard<std::mutex> lock(shared.mutex); }
            shared.progressed.notify_one();
        };
        auto step = [&](int i) {
            if (i < next)
                return true;
            tell(i);
            next = i + s_;
            return !shared.cancel && shared.endedAt > k;
        };
        try {
            WalkBody(part, step);
        } catch (...) {
            part.error = std::current_exception();
            shared.cancel = true;
        }
        if (part.bodyEndLine >= 0) {
            int ended = shared.endedAt;
            while (k < ended && !shared.endedAt.compare_exchange_weak(ended, k)) {
            }
        }
        shared.walked += part.to - told;
        std::lock_guard<std::mutex> lock(shared.mutex);
        --shared.running;
        shared.progressed.notify_one();
    }

    // A unit start line that is a tu start tag ("<tu>", "<tu ...>"), not a tuv one.
    static bool IsUnitStartTag(Span line) {
        return line.n > 3 && (line.p[3] == u'>' || tmx_lines::IsBlank(line.p[3])) && tmx_lines::IsUnitStartLine(line);
    }
    // Whether a variant whose code is code is one of language (codes equal ignoring case).
    static bool IsVariantOf(Span code, const CStrW& language) {
        return tmx_lines::SameLanguage(code, language.GetBuffer(), language.GetLength());
    }

    // The unit whose tu line is i, loaded into part; returns the line after which the walk goes on.
    int LoadUnit(LoadPart& part, int i) const {
        // Its end is the first later line that is exactly the end tag "</tu>" (blanks allowed before its '>'); the
        // variants are looked for on the way. Once a search has run to the end of the file without an end, no later
        // unit can have one either. A unit whose end is missing before the next tu start tag is not loaded (the walk
        // goes on at that tag): taken together with the next unit, it would show that unit's texts, and deleting the
        // row would drop both.
        if (part.noEndFrom >= 0 && i >= part.noEndFrom)
            return i;
        int j = i + 1, sourceTuv = -1, targetTuv = -1;
        part.propLines.clear();
        for (; j < n_; ++j) {
            const Span line = Line(j);
            if (line.n == 0 || line.p[0] != u'<')
                continue;
            if (tmx_lines::IsEndTagLine(line, u"tu", false))
                break;
            if (IsUnitStartTag(line))
                return j - 1;
            if (line.n >= 6 && tmx_lines::LowerStartsWith(line, u"<prop ")) {
                part.propLines.push_back(line);
                continue;
            }
            Span code;
            if (!tmx_lines::VariantLanguage(line, code))
                continue;
            if (IsVariantOf(code, m_.SourceLanguage))
                sourceTuv = j;
            else if (IsVariantOf(code, m_.TargetLanguage))
                targetTuv = j;
        }
        if (j >= n_) {
            part.noEndFrom = i;
            return i;
        }
        if (sourceTuv < 0 || targetTuv < 0)
            return j;

        const int t = int(part.units.size());
        TmxTuRecord& record = part.units.emplace_back();
        record.TuLine = i;
        record.EndLine = j;
        record.SourceSegLine = FindSegment(sourceTuv, j, record.SourceContent);
        record.TargetSegLine = FindSegment(targetTuv, j, record.TargetContent);
        ScanAttributes(part, t, i, record);
        ScanProps(part, t, record);
        return j;
    }

    // The seg line of the variant whose tuv line is tuv: the first line before the unit's end that starts with
    // "<seg>", or with a seg start tag with attributes and ends with "</seg>" (the whole element on its line, as the
    // rewrite leaves it), looked for up to the variant's "</tuv>" or, when that is missing, the next tuv tag; -1
    // when there is none. Sets the content flags.
    int FindSegment(int tuv, int end, int32_t& content) const {
        for (int k = tuv + 1; k < end; ++k) {
            const Span line = Line(k);
            if (line.n == 0 || line.p[0] != u'<')
                continue;
            if (tmx_lines::IsVariantBoundary(line))
                return -1;
            const int start = tmx_lines::SegStartTagLength(line);
            if (start == 0 || (start > 5 && (line.n < start + 6 || !tmx_lines::LowerAt(line, line.n - 6, u"</seg>"))))
                continue;
            content = ContentOf(line, start);
            return k;
        }
        return -1;
    }

    // ContentRtf when the seg line holds "{\"; ContentXml when the text inside the start tag (its first start
    // units) and "</seg>" (the last 6) holds '<' and '>', or '&' and ';'.
    static int32_t ContentOf(Span line, int start) {
        bool rtf = false;
        unsigned seen = 0; // 1 '<', 2 '>', 4 '&', 8 ';'
        const int innerEnd = line.n - 6;
        auto take = [&](int i) {
            const char16_t c = line.p[i];
            if (c == u'{')
                rtf = rtf || (i + 1 < line.n && line.p[i + 1] == u'\\');
            else if (i >= start && i < innerEnd)
                seen |= c == u'<' ? 1u : c == u'>' ? 2u : c == u'&' ? 4u : c == u';' ? 8u : 0u;
        };
        int i = 0;
#if defined(__SSE2__)
        // Eight units at a time; only the five units that count are looked at one by one.
        const __m128i brace = _mm_set1_epi16(u'{'), lt = _mm_set1_epi16(u'<'), gt = _mm_set1_epi16(u'>'),
                      amp = _mm_set1_epi16(u'&'), semi = _mm_set1_epi16(u';');
        for (; i + 8 <= line.n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.p + i));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(v, brace), _mm_cmpeq_epi16(v, lt)),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, gt), _mm_cmpeq_epi16(v, amp)), _mm_cmpeq_epi16(v, semi)));
            for (unsigned mask = unsigned(_mm_movemask_epi8(hit)) & 0x5555u; mask; mask &= mask - 1)
                take(i + __builtin_ctz(mask) / 2);
        }
#endif
        for (; i < line.n; ++i)
            take(i);
        return (rtf ? ContentRtf : 0) | ((seen & 3u) == 3u || (seen & 12u) == 12u ? ContentXml : 0);
    }

    // The attribute names of the tu line: the line without its first 4 units and its last one.
    void ScanAttributes(LoadPart& part, int t, int tuLine, TmxTuRecord& record) const {
        const Span line = Line(tuLine);
        const int skip = line.n < 4 ? line.n : 4;
        const Span inner{line.p + skip, line.n - skip > 0 ? line.n - skip - 1 : 0};
        tmx_lines::ScanAttributePairs(inner, [&](Span name, Span) {
            part.attributes.SetPresence(record.AttributeBits, t, part.attributes.Index(name));
        });
    }

    // The prop types of every prop line inside the unit (those of its variants too), as LoadUnit found them.
    static void ScanProps(LoadPart& part, int t, TmxTuRecord& record) {
        for (const Span line : part.propLines)
            tmx_lines::ScanPropTypes(line, [&](Span type) {
                part.props.SetPresence(record.PropBits, t, part.props.Index(type));
            });
    }

    // Appends what the parts found to the model, in file order, up to the part whose walk met "</body>".
    void Join(std::vector<LoadPart>& parts) {
        size_t used = 0;
        int count = 0;
        while (used < parts.size()) {
            LoadPart& part = parts[used++];
            JoinNames(part.attributes, part.units, &TmxTuRecord::AttributeBits, m_.AttributeNames, attributeIndex_,
                      m_.extraAttributeBits_, count);
            JoinNames(part.props, part.units, &TmxTuRecord::PropBits, m_.PropTypes, propIndex_, m_.extraPropBits_,
                      count);
            count += int(part.units.size());
            if (part.bodyEndLine >= 0) {
                m_.BodyEndLine = part.bodyEndLine;
                break;
            }
        }
        // The records are copied in one pass over the parts, unit t after unit t - 1.
        size_t k = 0, at = 0;
        AddReporting(m_.Units, count, [&](TmxTuRecord& record, int) {
            while (at == parts[k].units.size()) {
                ++k;
                at = 0;
            }
            record = parts[k].units[at++];
        });
        m_.EditedSources.AddEmpty(count);
        m_.EditedTargets.AddEmpty(count);
        AddReporting(m_.Rows, count, [](TmxRowItem& row, int t) {
            row.Kind = RowKindUnit;
            row.Ref = t;
        });
    }

    // Appends count elements to array in one block, element t made by init(element, t), with a report after every
    // few thousand: a busy machine can make the appending of a large file's rows take a while. (The array takes its
    // new elements only once all are made: what a report lets run sees the array as it was.)
    template <typename Array, typename Init> void AddReporting(Array& array, int count, Init&& init) {
        constexpr int kRun = 8192;
        array.AddMany(count, [&](auto& element, int t) {
            init(element, t);
            if (progress_ && t % kRun == kRun - 1)
                progress_(n_, n_, 1);
        });
    }

    // Adds the names of a part's table that the model has not met yet, in the part's order (so the model's
    // names stay in the order of their first appearance in the file), and moves the part's presence bits to the
    // model's name indexes (a part's first unit becomes unit base). Nothing moves while every name keeps its
    // index, as it does in the first part and in most others.
    static void JoinNames(const NameTable& table, std::vector<TmxTuRecord>& units, uint32_t TmxTuRecord::*bits,
                          CStrArrayW& names, NameIndexMap& index, std::vector<uint64_t>& extra, int base) {
        std::vector<int> to(table.names.size());
        bool same = true;
        for (size_t k = 0; k < table.names.size(); ++k) {
            const Span name = table.names[k];
            const auto [it, added] = index.try_emplace(std::u16string_view(name.p, size_t(name.n)), names.GetCount());
            if (added)
                names.Add(name.p, name.n);
            to[k] = it->second;
            same = same && to[k] == int(k);
        }
        const uint64_t shift = uint64_t(uint32_t(base)) << 32;
        if (same) {
            for (const uint64_t e : table.extra)
                extra.push_back(e + shift);
            return;
        }
        size_t e = 0;
        for (size_t t = 0; t < units.size(); ++t) {
            uint32_t moved = 0;
            auto set = [&](int k) {
                if (to[size_t(k)] < 32)
                    moved |= uint32_t(1) << to[size_t(k)];
                else
                    extra.push_back(shift + (uint64_t(t) << 32 | uint32_t(to[size_t(k)])));
            };
            for (uint32_t b = units[t].*bits; b; b &= b - 1)
                set(__builtin_ctz(b));
            for (; e < table.extra.size() && (table.extra[e] >> 32) == t; ++e)
                set(int(uint32_t(table.extra[e])));
            units[t].*bits = moved;
        }
    }

    void FinishColumns() {
        m_.ColumnCount = 2 + m_.AttributeNames.GetCount() + m_.PropTypes.GetCount();
        for (int k = 0; k < m_.AttributeNames.GetCount(); ++k) {
            const CStrW& name = *m_.AttributeNames.ElementAt(k);
            if (m_.CreationDateAttr < 0 && name.FindNoCase(u"creationdate") >= 0)
                m_.CreationDateAttr = k;
            if (m_.CreationIdAttr < 0 && name.FindNoCase(u"creationid") >= 0)
                m_.CreationIdAttr = k;
        }
    }

    CTmxModel& m_;
    const TmxProgress& progress_;
    const std::function<bool()>& stop_;
    const int n_; // lines of the file
    const int s_; // progress step in lines
    NameIndexMap attributeIndex_, propIndex_; // the model's names, as views into the mapped file
};

int CTmxModel::LoadTmx(const CStrW& path, const CStrW& sourceLanguage, const CStrW& targetLanguage,
                       const TmxProgress& progress, const std::function<bool()>& stop) {
    Close();
    if (!File.Open(path.GetBuffer()))
        return 0;
    return Load(path, sourceLanguage, targetLanguage, progress, stop);
}

int CTmxModel::LoadTmx(TmxOpenText& open, const CStrW& path, const CStrW& sourceLanguage,
                       const CStrW& targetLanguage, const TmxProgress& progress, const std::function<bool()>& stop) {
    Close();
    const bool indexed = open.indexed;
    open.indexed = false;
    if (!File.Open(open.text, indexed ? &open.lines : nullptr))
        return 0;
    return Load(path, sourceLanguage, targetLanguage, progress, stop);
}

int CTmxModel::Load(const CStrW& path, const CStrW& sourceLanguage, const CStrW& targetLanguage,
                    const TmxProgress& progress, const std::function<bool()>& stop) {
    SourceLanguage = sourceLanguage;
    TargetLanguage = targetLanguage;
    Path = path;
    if (!CTmxLoader(*this, progress, stop).Run()) {
        Close();
        return 0;
    }
    return 1;
}

// ---- Columns ----

namespace {

Span TrimmedLine(const CMappedLineReader& file, int line) {
    if (line < 0 || line >= file.GetLineCount())
        return Span{};
    const LineSpan& span = file.GetLines().GetData()[line];
    return tmx_lines::Trim(Span{file.GetUnits() + span.start, span.length});
}

void AddPair(CStrArrayTable& table, Span name, Span value) {
    table.AddEmpty();
    CStrArrayW* pair = table.ElementAt(-1);
    pair->Add(name.p, name.n);
    pair->Add(value.p, value.n);
}

} // namespace

int CTmxModel::GetUnitTuLine(int t, CStrW& out) const {
    const TmxTuRecord* u = UnitAt(t);
    if (!u) {
        out.Empty();
        return 0;
    }
    const Span line = TrimmedLine(File, u->TuLine);
    out.Assign(line.p, line.n);
    return 1;
}

int CTmxModel::ParseUnitAttributes(int t, CStrArrayTable& table) const {
    table.RemoveAll();
    const TmxTuRecord* u = UnitAt(t);
    if (!u)
        return 0;
    const Span line = TrimmedLine(File, u->TuLine);
    const int skip = line.n < 4 ? line.n : 4;
    const Span inner{line.p + skip, line.n - skip > 0 ? line.n - skip - 1 : 0};
    tmx_lines::ScanAttributePairs(inner, [&](Span name, Span value) { AddPair(table, name, value); });
    return table.GetCount();
}

int CTmxModel::ParseUnitProps(int t, CStrArrayTable& table) const {
    table.RemoveAll();
    const TmxTuRecord* u = UnitAt(t);
    if (!u)
        return 0;
    for (int k = u->TuLine + 1; k < u->EndLine; ++k) {
        const Span line = TrimmedLine(File, k);
        if (line.n < 6 || !tmx_lines::LowerStartsWith(line, u"<prop "))
            continue;
        tmx_lines::ScanPropPairs(line, [&](Span type, Span value) { AddPair(table, type, value); });
    }
    return table.GetCount();
}

int CTmxModel::ParseRowAttributes(int r, CStrArrayTable& table) const {
    const TmxRowItem* row = RowAt(r);
    if (!row || row->Kind != RowKindUnit || row->Ref == -1) {
        table.RemoveAll();
        return 0;
    }
    return ParseUnitAttributes(row->Ref, table);
}

int CTmxModel::ParseRowProps(int r, CStrArrayTable& table) const {
    const TmxRowItem* row = RowAt(r);
    if (!row || row->Kind != RowKindUnit || row->Ref == -1) {
        table.RemoveAll();
        return 0;
    }
    return ParseUnitProps(row->Ref, table);
}

int FindPairValue(const CStrArrayTable& table, const CStrW& name, CStrW& out) {
    for (int i = 0; i < table.GetCount(); ++i) {
        const CStrArrayW* pair = table.ElementAt(i);
        if (pair->GetCount() >= 2 && pair->ElementAt(0)->EqualsNoCase(name)) {
            out = *pair->ElementAt(1);
            return 1;
        }
    }
    out.Empty();
    return 0;
}

int CTmxModel::GetRowAttribute(int r, const CStrW& name, CStrW& out) const {
    out.Empty();
    CStrArrayTable table;
    if (ParseRowAttributes(r, table) == 0)
        return 0;
    return FindPairValue(table, name, out);
}

void CTmxModel::GetRowCellText(int column, CStrW& out, int r) const {
    out.Empty();
    if (column < 0 || r < 0 || column >= ColumnCount || r >= Rows.GetCount())
        return;
    if (column == 0) {
        GetRowSourceText(r, out);
        return;
    }
    if (column == 1) {
        GetRowTargetText(r, out);
        return;
    }
    const TmxRowItem* row = RowAt(r);
    const int k = column - 2;
    if (row->Kind == RowKindInserted) {
        const CStrW* fixed = k == CreationDateAttr || k == CreationIdAttr ? InsertedCreation(*row, k == CreationIdAttr)
                                                                          : nullptr;
        if (fixed)
            out = *fixed;
        else if (k == CreationDateAttr)
            FormatTmxTimeStamp(out);
        else if (k == CreationIdAttr)
            GetUserNameStringW(out);
        return;
    }
    if (row->Kind != RowKindUnit || row->Ref == -1)
        return;
    CStrArrayTable table;
    if (k < AttributeNames.GetCount()) {
        if (HasUnitAttribute(row->Ref, k)) {
            ParseUnitAttributes(row->Ref, table);
            FindPairValue(table, *AttributeNames.ElementAt(k), out);
        }
        return;
    }
    const int p = k - AttributeNames.GetCount();
    if (p < PropTypes.GetCount() && HasUnitProp(row->Ref, p)) {
        ParseUnitProps(row->Ref, table);
        FindPairValue(table, *PropTypes.ElementAt(p), out);
    }
}

void CTmxModel::GetFilteredRowCellText(int v, int column, CStrW& out) const {
    out.Empty();
    if (FilterActive != 1)
        return;
    const int r = ViewRowToRow(v);
    if (r >= 0)
        GetRowCellText(column, out, r);
}
