// The plain-text exports of the view rows: the tab-delimited file (texts, attribute and property columns, one line
// per row, duplicates written once) and the monolingual files (one text per line).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/charclass.h"
#include "text/fingerprint.h"
#include "tmx/writers.h"
#include "tmx/writerutil.h"

using namespace tmxwrite;

namespace {

bool IsBlankUnit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The reference "&#10;" at p: a line break inside a segment as the open-time rewrite writes it.
bool IsLineBreakReference(const char16_t* p, const char16_t* end) {
    return end - p >= 5 && p[0] == u'&' && p[1] == u'#' && p[2] == u'1' && p[3] == u'0' && p[4] == u';';
}

// Writes text normalised to out, which has room for all of it: every TAB, CR and LF, and every "&#10;", becomes a
// space (so a line of the export stays one line), and every run of spaces one space; a leading or trailing space
// stays. Returns the end of what was written.
char16_t* Normalise(const CStrW& text, char16_t* out) {
    const char16_t* p = text.GetBuffer();
    const char16_t* end = p + text.GetLength();
    bool afterSpace = false;
    for (; p < end; ++p) {
        const bool reference = *p == u'&' && IsLineBreakReference(p, end);
        if (reference)
            p += 4;
        const bool blank = reference || IsBlankUnit(*p);
        if (!blank)
            *out++ = *p;
        else if (!afterSpace)
            *out++ = u' ';
        afterSpace = blank;
    }
    return out;
}

bool HasLetter(const char16_t* p, const char16_t* end) {
    for (; p < end; ++p)
        if (GetCharClassMask(*p) & SYM_ALPHA)
            return true;
    return false;
}

// Removes leading and trailing spaces (not tabs: an empty first or last column keeps its place).
void TrimSpaces(const char16_t*& p, int& n) {
    while (n > 0 && *p == u' ') {
        ++p;
        --n;
    }
    while (n > 0 && p[n - 1] == u' ')
        --n;
}

// ---- Monolingual ----

int ExportTexts(const CTmxModel& model, const CStrW& path, bool target, const TmxRowRange* range,
                const TmxProgress& progress) {
    if (model.GetViewRowCount() == 0 || !model.IsLoaded() || IsLoadedFile(model, path))
        return 0;
    CUtf16OutFile out;
    if (!out.Open(path))
        return 0;
    const ViewRowSpan rows = ClipRange(model, range);
    const ProgressTicker ticker(progress, rows.Count());
    CStrW text;
    std::vector<char16_t> line;
    for (int v = rows.first; v < rows.end; ++v) {
        ticker.Before(v - rows.first);
        const int r = WrittenRow(model, v, range != nullptr);
        if (r < 0)
            continue;
        if (target)
            model.GetRowTargetText(r, text);
        else
            model.GetRowSourceText(r, text);
        line.resize(size_t(text.GetLength()));
        out.PutLine(line.data(), size_t(Normalise(text, line.data()) - line.data()));
    }
    return out.Close();
}

// ---- Tab-delimited ----

// The lines of a tab-delimited export before duplicates are removed, kept in one block of memory. A line is built
// at the end of the block and then kept or dropped.
class TabLines {
  public:
    void Append(char16_t c) { units_.push_back(c); }
    void Append(const CStrW& text) {
        units_.insert(units_.end(), text.GetBuffer(), text.GetBuffer() + text.GetLength());
    }
    void AppendNormalised(const CStrW& text) {
        const size_t at = units_.size();
        units_.resize(at + size_t(text.GetLength()));
        units_.resize(size_t(Normalise(text, units_.data() + at) - units_.data()));
    }
    // Whether the line being built holds a letter.
    bool NewLineHasLetter() const { return HasLetter(units_.data() + Start(), units_.data() + units_.size()); }
    void KeepLine() { spans_.push_back({Start(), int(units_.size() - Start())}); }
    void DropLine() { units_.resize(Start()); }

    int Count() const { return int(spans_.size()); }
    // Line i with its leading and trailing spaces removed.
    void Get(int i, const char16_t*& p, int& n) const {
        p = units_.data() + spans_[size_t(i)].offset;
        n = spans_[size_t(i)].length;
        TrimSpaces(p, n);
    }

  private:
    size_t Start() const { return spans_.empty() ? 0 : spans_.back().offset + size_t(spans_.back().length); }
    struct Span {
        size_t offset;
        int length;
    };
    std::vector<char16_t> units_;
    std::vector<Span> spans_;
};

// Marks every line that repeats an earlier one (equal after trimming). Lines are grouped by fingerprint and the
// texts within a group compared, so a fingerprint collision never drops a line; the earliest line of each group of
// equal lines stays.
std::vector<bool> FindRepeatedLines(const TabLines& lines) {
    struct Entry {
        uint64_t key;
        int32_t index;
    };
    const int count = lines.Count();
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char16_t* p;
        int n;
        lines.Get(i, p, n);
        const TextFingerprint fp = ComputeTextFingerprint(p, n);
        entries[size_t(i)] = {uint64_t(fp.adler32) << 32 | fp.crc32, i};
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    auto textLess = [&lines](const Entry& a, const Entry& b) {
        const char16_t *pa, *pb;
        int na, nb;
        lines.Get(a.index, pa, na);
        lines.Get(b.index, pb, nb);
        if (std::lexicographical_compare(pa, pa + na, pb, pb + nb))
            return true;
        if (std::lexicographical_compare(pb, pb + nb, pa, pa + na))
            return false;
        return a.index < b.index;
    };
    auto sameText = [&lines](const Entry& a, const Entry& b) {
        const char16_t *pa, *pb;
        int na, nb;
        lines.Get(a.index, pa, na);
        lines.Get(b.index, pb, nb);
        return na == nb && std::equal(pa, pa + na, pb);
    };
    std::vector<bool> repeated(size_t(count), false);
    for (size_t a = 0; a < entries.size();) {
        size_t b = a + 1;
        while (b < entries.size() && entries[b].key == entries[a].key)
            ++b;
        if (b - a > 1) {
            std::sort(entries.begin() + ptrdiff_t(a), entries.begin() + ptrdiff_t(b), textLess);
            for (size_t j = a + 1; j < b; ++j)
                if (sameText(entries[j - 1], entries[j]))
                    repeated[size_t(entries[j].index)] = true;
        }
        a = b;
    }
    return repeated;
}

// What a column's name asks of its values.
struct AttributeColumn {
    const CStrW* name;
    bool date;         // shown in display form
    bool creationDate; // an inserted row shows the current time
    bool creationId;   // an inserted row shows the user name
};

int ExportTab(const CTmxModel& model, const CStrW& path, const TmxRowRange* range, const TmxProgress& progress) {
    if (model.GetViewRowCount() == 0 || !model.IsLoaded() || IsLoadedFile(model, path))
        return 0;
    CUtf16OutFile out;
    if (!out.Open(path))
        return 0;

    TabLines lines;
    std::vector<AttributeColumn> columns;
    lines.Append(CStrW(u"Source\tTranslation"));
    for (int k = 0; k < model.AttributeNames.GetCount(); ++k) {
        const CStrW& name = *model.AttributeNames.ElementAt(k);
        columns.push_back({&name, name.ContainsNoCase(CStrW(u"date")), name.ContainsNoCase(CStrW(u"creationdate")),
                           name.ContainsNoCase(CStrW(u"creationid"))});
        lines.Append(u'\t');
        lines.Append(name);
    }
    for (int k = 0; k < model.PropTypes.GetCount(); ++k) {
        lines.Append(u'\t');
        lines.Append(*model.PropTypes.ElementAt(k));
    }
    lines.KeepLine();

    const ViewRowSpan rows = ClipRange(model, range);
    const ProgressTicker ticker(progress, rows.Count());
    UserName user;
    CStrW text, value;
    CStrArrayTable table;
    for (int v = rows.first; v < rows.end; ++v) {
        ticker.Before(v - rows.first);
        const int r = WrittenRow(model, v, range != nullptr);
        if (r < 0)
            continue;
        model.GetRowSourceText(r, text);
        lines.AppendNormalised(text);
        lines.Append(u'\t');
        model.GetRowTargetText(r, text);
        lines.AppendNormalised(text);
        if (!lines.NewLineHasLetter()) {
            lines.DropLine();
            continue;
        }
        const bool inserted = model.RowAt(r)->Kind == RowKindInserted;
        if (!columns.empty() && !inserted)
            model.ParseRowAttributes(r, table);
        for (const AttributeColumn& column : columns) {
            value.Empty();
            if (!inserted)
                FindPairValue(table, *column.name, value);
            else if (column.creationDate)
                FormatTmxTimeStamp(value);
            else if (column.creationId)
                value = user.Get();
            if (column.date)
                FormatTmxDate(value, 1);
            lines.Append(u'\t');
            lines.Append(value);
        }
        if (model.PropTypes.GetCount() > 0 && !inserted)
            model.ParseRowProps(r, table);
        for (int k = 0; k < model.PropTypes.GetCount(); ++k) {
            value.Empty();
            if (!inserted)
                FindPairValue(table, *model.PropTypes.ElementAt(k), value);
            lines.Append(u'\t');
            lines.Append(value);
        }
        lines.KeepLine();
    }

    const std::vector<bool> repeated = FindRepeatedLines(lines);
    const ProgressTicker writing(progress, lines.Count());
    for (int i = 0; i < lines.Count(); ++i) {
        writing.Before(i);
        if (repeated[size_t(i)])
            continue;
        const char16_t* p;
        int n;
        lines.Get(i, p, n);
        out.PutLine(p, size_t(n));
    }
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
