// The plain-text exports of the view rows: the tab-delimited file (texts, attribute and property columns, one line
// per row, duplicates written once) and the monolingual files (one text per line).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/charclass.h"
#include "tmx/writers.h"
#include "tmx/writerutil.h"

using namespace tmxwrite;

namespace {

using tmx_lines::Span;

bool IsBlankUnit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The reference "&#10;" at p: a line break inside a segment as the open-time rewrite writes it.
bool IsLineBreakReference(const char16_t* p, const char16_t* end) {
    return end - p >= 5 && p[0] == u'&' && p[1] == u'#' && p[2] == u'1' && p[3] == u'0' && p[4] == u';';
}

// Writes text normalised to out, which has room for all of it: every TAB, CR and LF, and every "&#10;", becomes a
// space (so a line of the export stays one line), and every run of spaces one space; a leading or trailing space
// stays. Returns the end of what was written.
char16_t* Normalise(Span text, char16_t* out) {
    const char16_t* p = text.p;
    const char16_t* end = p + text.n;
    bool afterSpace = false; // whether the unit before p is blank
    // Takes the unit at p, or the whole reference starting there (p then stands on its last unit).
    auto step = [&] {
        const bool reference = *p == u'&' && IsLineBreakReference(p, end);
        if (reference)
            p += 4;
        const bool blank = reference || IsBlankUnit(*p);
        if (!blank)
            *out++ = *p;
        else if (!afterSpace)
            *out++ = u' ';
        afterSpace = blank;
    };
#if defined(__SSE2__)
    // A unit is written as it is unless it is a TAB, CR or LF, a space after a blank or the "&" that may start a
    // line-break reference: blocks of 8 units without such a unit are copied whole.
    const __m128i space = _mm_set1_epi16(u' '), tab = _mm_set1_epi16(u'\t'), cr = _mm_set1_epi16(u'\r'),
                  lf = _mm_set1_epi16(u'\n'), amp = _mm_set1_epi16(u'&'),
                  firstLane = _mm_set_epi16(0, 0, 0, 0, 0, 0, 0, -1);
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i isSpace = _mm_cmpeq_epi16(v, space);
        const __m128i isBreak =
            _mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
        const __m128i isAmp = _mm_cmpeq_epi16(v, amp);
        __m128i blankBefore = _mm_slli_si128(_mm_or_si128(isSpace, isBreak), 2);
        if (afterSpace)
            blankBefore = _mm_or_si128(blankBefore, firstLane);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(isBreak, isAmp), _mm_and_si128(isSpace, blankBefore))) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += 8;
            p += 8;
            afterSpace = p[-1] == u' ';
        } else {
            for (const char16_t* stop = p + 8; p < stop; ++p)
                step();
        }
    }
#endif
    for (; p < end; ++p)
        step();
    return out;
}

bool HasLetter(const char16_t* p, const char16_t* end) {
    for (; p < end; ++p)
        if (GetCharClassMask(*p) & SYM_ALPHA)
            return true;
    return false;
}

// Removes leading and trailing spaces (not tabs: an empty first or last column keeps its place).
void TrimSpaces(const char16_t*& p, size_t& n) {
    while (n > 0 && *p == u' ') {
        ++p;
        --n;
    }
    while (n > 0 && p[n - 1] == u' ')
        --n;
}

// ---- Monolingual ----

// The text normalised and CR LF, straight into the file's buffer.
void PutNormalisedLine(CUtf16OutFile& out, Span text, std::vector<char16_t>& spare) {
    if (char16_t* room = out.Room(size_t(text.n) + 2)) {
        char16_t* end = Normalise(text, room);
        *end++ = u'\r';
        *end++ = u'\n';
        out.Advance(size_t(end - room));
        return;
    }
    spare.resize(size_t(text.n));
    out.PutLine(spare.data(), size_t(Normalise(text, spare.data()) - spare.data()));
}

int ExportTexts(const CTmxModel& model, const CStrW& path, bool target, const TmxRowRange* range,
                const TmxProgress& progress) {
    if (model.GetViewRowCount() == 0 || !model.IsLoaded() || IsLoadedFile(model, path))
        return 0;
    CUtf16OutFile out;
    if (!out.Open(path))
        return 0;
    const FileLines lines(model);
    const ViewRowSpan rows = ClipRange(model, range);
    const ProgressTicker ticker(progress, rows.Count());
    CStrW scratch;
    std::vector<char16_t> spare;
    for (int v = rows.first; v < rows.end; ++v) {
        ticker.Before(v - rows.first);
        const int r = WrittenRow(model, v, range != nullptr);
        if (r >= 0)
            PutNormalisedLine(out, RowText(model, lines, r, target, scratch), spare);
    }
    return out.Close();
}

// ---- Tab-delimited ----

// A line while it is built.
class TabLine {
  public:
    void Clear() { size_ = 0; }
    void Put(const char16_t* p, size_t n) {
        std::copy_n(p, n, Room(n));
        size_ += n;
    }
    void Put(Span s) { Put(s.p, size_t(s.n)); }
    void Put(const CStrW& text) { Put(text.GetBuffer(), size_t(text.GetLength())); }
    void Put(char16_t c) {
        *Room(1) = c;
        ++size_;
    }
    void PutNormalised(Span text) { size_ = size_t(Normalise(text, Room(size_t(text.n))) - units_.get()); }
    bool HasLetter() const { return ::HasLetter(units_.get(), units_.get() + size_); }
    // The line without its leading and trailing spaces, as it is compared and written.
    std::u16string_view Trimmed() const {
        const char16_t* p = units_.get();
        size_t n = size_;
        TrimSpaces(p, n);
        return {p, n};
    }

  private:
    // Room for n more units after the line.
    char16_t* Room(size_t n) {
        if (n > capacity_ - size_) {
            const size_t capacity = std::max({size_ + n, capacity_ * 2, size_t(256)});
            std::unique_ptr<char16_t[]> units(new char16_t[capacity]);
            std::copy_n(units_.get(), size_, units.get());
            units_ = std::move(units);
            capacity_ = capacity;
        }
        return units_.get() + size_;
    }

    std::unique_ptr<char16_t[]> units_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// What a column's name asks of its values.
struct AttributeColumn {
    const CStrW* name;
    bool date;         // shown in display form
    bool creationDate; // an inserted row shows the current time
    bool creationId;   // an inserted row shows the user name
};

// The value of each column in one row: the first pair whose name equals the column's ignoring case.
class ColumnValues {
  public:
    explicit ColumnValues(const CStrArrayW& names) : names_(names), values_(size_t(names.GetCount())) {}
    void Clear() { std::fill(values_.begin(), values_.end(), Span{}); }
    void Offer(Span name, Span value) {
        for (size_t k = 0; k < values_.size(); ++k)
            if (!values_[k].p && EqualsNoCase(name, *names_.ElementAt(int(k))))
                values_[k] = value.p ? value : Span{name.p, 0};
    }
    Span Get(size_t k) const { return values_[k]; }
    bool Empty() const { return values_.empty(); }

  private:
    const CStrArrayW& names_;
    std::vector<Span> values_; // p null: no value yet
};

// The lines of the export: the header line and the line of a row. A unit row gives the same line every time; an
// inserted row's time stamp may differ from one call to the next.
class TabLineBuilder {
  public:
    explicit TabLineBuilder(const CTmxModel& model)
        : model_(model), lines_(model), attributes_(model.AttributeNames), props_(model.PropTypes) {
        for (int k = 0; k < model.AttributeNames.GetCount(); ++k) {
            const CStrW& name = *model.AttributeNames.ElementAt(k);
            columns_.push_back({&name, name.ContainsNoCase(CStrW(u"date")),
                                name.ContainsNoCase(CStrW(u"creationdate")), name.ContainsNoCase(CStrW(u"creationid"))});
        }
    }

    void Header(TabLine& line) const {
        line.Clear();
        line.Put(CStrW(u"Source\tTranslation"));
        for (int k = 0; k < model_.AttributeNames.GetCount(); ++k) {
            line.Put(u'\t');
            line.Put(*model_.AttributeNames.ElementAt(k));
        }
        for (int k = 0; k < model_.PropTypes.GetCount(); ++k) {
            line.Put(u'\t');
            line.Put(*model_.PropTypes.ElementAt(k));
        }
    }

    // The line of row r: false when its texts hold no letter (the row is left out).
    bool Row(int r, TabLine& line) {
        line.Clear();
        line.PutNormalised(RowText(model_, lines_, r, false, scratch_));
        line.Put(u'\t');
        line.PutNormalised(RowText(model_, lines_, r, true, scratch_));
        if (!line.HasLetter())
            return false;
        const TmxRowItem* row = model_.RowAt(r);
        const bool inserted = row->Kind == RowKindInserted;
        const bool unit = row->Kind == RowKindUnit && row->Ref != -1;
        attributes_.Clear();
        if (!attributes_.Empty() && unit)
            ScanUnitAttributes(model_, lines_, row->Ref, [&](Span name, Span value) { attributes_.Offer(name, value); });
        for (size_t k = 0; k < columns_.size(); ++k) {
            const AttributeColumn& column = columns_[k];
            Span value = attributes_.Get(k);
            if (inserted && (column.creationDate || column.creationId)) {
                const CStrW* fixed = model_.InsertedCreation(*row, column.creationId);
                const CStrW& v = fixed ? *fixed : column.creationId ? user_.Get() : FormatTmxTimeStamp(stamp_);
                value = {v.GetBuffer(), v.GetLength()};
            }
            line.Put(u'\t');
            if (column.date)
                PutDisplayDate(line, value);
            else
                line.Put(value);
        }
        props_.Clear();
        if (!props_.Empty() && unit)
            ScanUnitProps(model_, lines_, row->Ref, [&](Span type, Span value) { props_.Offer(type, value); });
        for (int k = 0; k < model_.PropTypes.GetCount(); ++k) {
            line.Put(u'\t');
            line.Put(props_.Get(size_t(k)));
        }
        return true;
    }

  private:
    const CTmxModel& model_;
    const FileLines lines_;
    std::vector<AttributeColumn> columns_;
    ColumnValues attributes_, props_;
    UserName user_;
    CStrW scratch_, stamp_;
};

// A hash of a line's units for the table of distinct lines: 16 bytes a step in two lanes, each mixed by a
// rotation and a multiplication, and a final mix that spreads every bit over the low bits the table uses.
uint64_t HashLine(std::u16string_view line) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
    size_t n = line.size() * sizeof(char16_t);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n, g = 0xC2B2AE3D27D4EB4Full;
    auto mix = [&](const unsigned char* q) {
        uint64_t x, y;
        std::memcpy(&x, q, 8);
        std::memcpy(&y, q + 8, 8);
        h = std::rotl(h ^ x, 31) * 0x87C37B91114253D5ull;
        g = std::rotl(g ^ y, 27) * 0x4CF5AD432745937Full;
    };
    for (; n >= 16; p += 16, n -= 16)
        mix(p);
    unsigned char tail[16] = {};
    std::memcpy(tail, p, n);
    mix(tail);
    h ^= std::rotl(g, 32);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// The distinct lines written so far, in a hash table over their texts. A line is kept as its hash and the unit row
// that gives it again, so memory grows with the number of lines and not with their length; the header line and
// the lines of inserted rows are kept as copies. Lines with equal hashes are compared unit by unit, so a hash
// collision never drops a line.
class DistinctLines {
  public:
    // The table is made at least twice as large as the number of lines that will be added (at most lines), so
    // it is never more than half full.
    DistinctLines(TabLineBuilder& builder, size_t lines) : builder_(builder) {
        size_t size = 1024;
        while (size < lines * 2)
            size *= 2;
        slots_.resize(size);
    }

    // Adds a line, built from unit row r or (r -1) from anything else, unless an equal one was added before;
    // true when it was added.
    bool Add(std::u16string_view line, int r) {
        const uint64_t hash = HashLine(line);
        const uint32_t check = uint32_t(hash >> 32);
        const size_t mask = slots_.size() - 1;
        size_t i = size_t(hash) & mask;
        for (; slots_[i].ref != kEmpty; i = (i + 1) & mask)
            if (slots_[i].check == check && Text(slots_[i].ref) == line)
                return false;
        if (r < 0) {
            r = kFirstCopy - int32_t(copies_.size());
            copies_.emplace_back(line);
        }
        slots_[i] = {check, r};
        return true;
    }

  private:
    // A slot holds the high half of a line's hash (the low half picks the slot) and where the line is: a unit row
    // (0 and up), or copy k (kFirstCopy - k).
    static constexpr int32_t kEmpty = -1, kFirstCopy = -2;
    struct Slot {
        uint32_t check = 0;
        int32_t ref = kEmpty;
    };

    std::u16string_view Text(int32_t ref) {
        if (ref <= kFirstCopy)
            return copies_[size_t(kFirstCopy - ref)];
        builder_.Row(ref, other_);
        return other_.Trimmed();
    }

    TabLineBuilder& builder_;
    std::vector<Slot> slots_;
    std::vector<std::u16string> copies_;
    TabLine other_;
};

int ExportTab(const CTmxModel& model, const CStrW& path, const TmxRowRange* range, const TmxProgress& progress) {
    if (model.GetViewRowCount() == 0 || !model.IsLoaded() || IsLoadedFile(model, path))
        return 0;
    CUtf16OutFile out;
    if (!out.Open(path))
        return 0;

    // Every line is written unless an equal one (after trimming) came before it.
    TabLineBuilder builder(model);
    const ViewRowSpan rows = ClipRange(model, range);
    DistinctLines seen(builder, size_t(rows.Count()) + 1);
    TabLine line;
    int offered = 0;
    auto offer = [&](int r) {
        const std::u16string_view text = line.Trimmed();
        ++offered;
        if (seen.Add(text, r))
            out.PutLine(text.data(), text.size());
    };
    builder.Header(line);
    offer(-1);

    const ProgressTicker ticker(progress, rows.Count());
    for (int v = rows.first; v < rows.end; ++v) {
        ticker.Before(v - rows.first);
        const int r = WrittenRow(model, v, range != nullptr);
        if (r >= 0 && builder.Row(r, line))
            offer(model.RowAt(r)->Kind == RowKindUnit ? r : -1);
    }

    // Progress of the writing, which went along with the rows.
    const ProgressTicker writing(progress, offered);
    for (int i = 0; i < offered; ++i)
        writing.Before(i);
    return out.Close();
}

} // namespace

int ExportTabTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    return ExportTab(model, path, nullptr, progress);
}

int ExportSplitTabTxt(const CTmxModel& model, const CStrW& path, TmxRowRange range, const TmxProgress& progress) {
    return ExportTab(model, path, &range, progress);
}

int ExportSourceTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    return ExportTexts(model, path, false, nullptr, progress);
}

int ExportTargetTxt(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    return ExportTexts(model, path, true, nullptr, progress);
}

int ExportSplitSourceTxt(const CTmxModel& model, const CStrW& path, TmxRowRange range,
                         const TmxProgress& progress) {
    return ExportTexts(model, path, false, &range, progress);
}

int ExportSplitTargetTxt(const CTmxModel& model, const CStrW& path, TmxRowRange range,
                         const TmxProgress& progress) {
    return ExportTexts(model, path, true, &range, progress);
}
