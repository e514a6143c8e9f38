// The TMX loader: one walk over the lines of a rewritten file for one language pair, and the unit columns read
// on demand from the tu line and the prop lines.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/system.h"
#include "text/textutil.h"
#include "tmx/linematch.h"
#include "tmx/model.h"

using tmx_lines::Span;

// The walk of CTmxModel::LoadTmx; a friend of the model for the presence bits of later names.
class CTmxLoader {
  public:
    CTmxLoader(CTmxModel& m, const TmxProgress& progress, const std::function<bool()>& stop)
        : m_(m), progress_(progress), stop_(stop) {}

    // False when stop asked the walk to end (it is asked after every progress step).
    bool Run() {
        const int n = m_.File.GetLineCount();
        const int s = GetProgressStep(n);
        int last = 0;
        bool inBody = false, fontOpen = false, styleOpen = false;
        for (int i = 0; i < n; ++i) {
            if (i % s == 0 || i == n - 1 || i >= last + s) {
                if (progress_)
                    progress_(i + 1, n, 1);
                last = i;
                if (stop_ && stop_())
                    return false;
            }
            const Span line = Line(i);
            if (line.n == 0 || !tmx_lines::HasUnit(line, u'<'))
                continue;
            if (!inBody) {
                if (tmx_lines::LowerEquals(line, u"<body>")) {
                    m_.BodyLine = i;
                    inBody = true;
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
                continue;
            }
            if (tmx_lines::LowerEquals(line, u"</body>")) {
                m_.BodyEndLine = i;
                if (progress_)
                    progress_(n, n, 1);
                break;
            }
            if (tmx_lines::IsUnitStartLine(line))
                i = LoadUnit(i, n);
        }
        FinishColumns();
        return true;
    }

  private:
    // Line i trimmed of spaces and tabs at both ends.
    Span Line(int i) const {
        const LineSpan& span = m_.File.GetLines().GetData()[i];
        return tmx_lines::Trim(Span{m_.File.GetUnits() + span.start, span.length});
    }

    // A unit start line that is a tu start tag ("<tu>", "<tu ...>"), not a tuv one.
    static bool IsUnitStartTag(Span line) {
        return line.n > 3 && (line.p[3] == u'>' || tmx_lines::IsBlank(line.p[3])) && tmx_lines::IsUnitStartLine(line);
    }
    // Whether a variant whose code is code is one of language (codes equal ignoring case).
    static bool IsVariantOf(Span code, const CStrW& language) {
        return tmx_lines::SameLanguage(code, language.GetBuffer(), language.GetLength());
    }

    // The unit whose tu line is i; returns the line after which the walk goes on.
    int LoadUnit(int i, int n) {
        // Its end is the first later line that is exactly the end tag "</tu>" (blanks allowed before its '>'); the
        // variants are looked for on the way. Once a search has run to the end of the file without an end, no later
        // unit can have one either. A unit whose end is missing before the next tu start tag is not loaded (the walk
        // goes on at that tag): taken together with the next unit, it would show that unit's texts, and deleting the
        // row would drop both.
        if (noEndFrom_ >= 0 && i >= noEndFrom_)
            return i;
        int j = i + 1, sourceTuv = -1, targetTuv = -1;
        propLines_.clear();
        for (; j < n; ++j) {
            const Span line = Line(j);
            if (line.n == 0 || line.p[0] != u'<')
                continue;
            if (tmx_lines::IsEndTagLine(line, u"tu", false))
                break;
            if (IsUnitStartTag(line))
                return j - 1;
            if (line.n >= 6 && tmx_lines::LowerStartsWith(line, u"<prop ")) {
                propLines_.push_back(line);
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
        if (j >= n) {
            noEndFrom_ = i;
            return i;
        }
        if (sourceTuv < 0 || targetTuv < 0)
            return j;

        const int t = m_.Units.GetCount();
        TmxTuRecord record;
        record.TuLine = i;
        record.EndLine = j;
        record.SourceSegLine = FindSegment(sourceTuv, j, record.SourceContent);
        record.TargetSegLine = FindSegment(targetTuv, j, record.TargetContent);
        ScanAttributes(t, i, record);
        ScanProps(t, record);
        m_.Units.Add(&record);
        m_.EditedSources.AddEmpty();
        m_.EditedTargets.AddEmpty();
        TmxRowItem row;
        row.Kind = RowKindUnit;
        row.Ref = t;
        m_.Rows.Add(&row);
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

    // Index of name in names (exact comparison), appended when new. index holds the names met so far as views
    // into the mapped file, so a file with a new name in every unit loads in linear time.
    using NameIndexMap = std::unordered_map<std::u16string_view, int>;
    static int NameIndex(CStrArrayW& names, NameIndexMap& index, Span name) {
        const auto [it, added] = index.try_emplace(std::u16string_view(name.p, size_t(name.n)), names.GetCount());
        if (added)
            names.Add(name.p, name.n);
        return it->second;
    }
    static void SetPresence(uint32_t& bits, std::vector<uint64_t>& extra, int t, int k) {
        if (k < 32)
            bits |= uint32_t(1) << k;
        else
            extra.push_back(uint64_t(uint32_t(t)) << 32 | uint32_t(k));
    }

    // The attribute names of the tu line: the line without its first 4 units and its last one.
    void ScanAttributes(int t, int tuLine, TmxTuRecord& record) {
        const Span line = Line(tuLine);
        const int skip = line.n < 4 ? line.n : 4;
        const Span inner{line.p + skip, line.n - skip > 0 ? line.n - skip - 1 : 0};
        tmx_lines::ScanAttributePairs(inner, [&](Span name, Span) {
            SetPresence(record.AttributeBits, m_.extraAttributeBits_, t,
                        NameIndex(m_.AttributeNames, attributeIndex_, name));
        });
    }

    // The prop types of every prop line inside the unit (those of its variants too), as LoadUnit found them.
    void ScanProps(int t, TmxTuRecord& record) {
        for (const Span line : propLines_)
            tmx_lines::ScanPropTypes(line, [&](Span type) {
                SetPresence(record.PropBits, m_.extraPropBits_, t, NameIndex(m_.PropTypes, propIndex_, type));
            });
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
    NameIndexMap attributeIndex_, propIndex_;
    std::vector<Span> propLines_; // the prop lines of the unit being loaded
    int noEndFrom_ = -1;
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
