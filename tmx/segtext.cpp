// Segment texts: the one place where a unit's or a row's segment text is read, from the edited texts or from
// the mapped file.
#include <algorithm>
#include <cstdint>

#include "text/lineend.h"
#include "tmx/linematch.h"
#include "tmx/model.h"

void CTmxModel::ReadSegmentLine(int line, CStrW& out) const {
    // A variant without a seg line (-1) reads as an empty text, never as another line of the file.
    if (line < 0 || line >= File.GetLineCount()) {
        out.Empty();
        return;
    }
    const LineSpan& span = File.GetLines().ElementAt(line);
    out.Assign(File.GetUnits() + span.start, span.length);
}

namespace {

// The text of a seg line when it is simply the part between "<seg>" and "</seg>": the line, trimmed of spaces
// and tabs, starts with "<seg>" and ends with "</seg>" (ignoring case) and neither stands anywhere between them.
// Removing every "<seg>" and then every "</seg>" from the trimmed line leaves exactly that part then: no
// occurrence can reach across its edges, since both tags begin with '<' and hold no other. False for any other
// line.
bool SegInner(tmx_lines::Span line, tmx_lines::Span& inner) {
    using namespace tmx_lines;
    const Span t = Trim(line);
    if (t.n < 11 || !LowerAt(t, 0, u"<seg>") || !LowerAt(t, t.n - 6, u"</seg>"))
        return false;
    inner = Span{t.p + 5, t.n - 11};
    // Where the next unit whose lower form is '<' stands: a vector search when '<' is the only such unit.
    static const bool onlyLess = [] {
        for (uint32_t u = 0; u < 0x10000; ++u)
            if (u != u'<' && ToLowerUnit(char16_t(u)) == u'<')
                return false;
        return true;
    }();
    const char16_t* end = inner.p + inner.n;
    auto next = [end](const char16_t* q) {
        return onlyLess ? lineend_detail::FindEitherUnit(q, end, u'<', u'<')
                        : std::find_if(q, end, [](char16_t c) { return ToLowerUnit(c) == u'<'; });
    };
    for (const char16_t* q = next(inner.p); q < end; q = next(q + 1)) {
        const int i = int(q - inner.p);
        if (LowerAt(inner, i, u"<seg>") || LowerAt(inner, i, u"</seg>"))
            return false;
    }
    return true;
}

} // namespace

int CTmxModel::GetUnitText(int t, bool target, CStrW& out) const {
    out.Empty();
    const TmxTuRecord* u = UnitAt(t);
    if (!u || ((u->SourceFlags | u->TargetFlags) & SegDeleted))
        return 0;
    const int flags = target ? u->TargetFlags : u->SourceFlags;
    if (flags & SegEdited) {
        const int index = t == -1 ? Units.GetCount() - 1 : t;
        const std::u16string_view text = target ? EditedTargets.GetAt(index) : EditedSources.GetAt(index);
        out.Assign(text.data(), int(text.size()));
        return 1;
    }
    const int line = target ? u->TargetSegLine : u->SourceSegLine;
    if (line >= 0 && line < File.GetLineCount()) {
        const LineSpan& span = File.GetLines().ElementAt(line);
        tmx_lines::Span inner;
        if (SegInner(tmx_lines::Span{File.GetUnits() + span.start, span.length}, inner)) {
            out.Assign(inner.p, inner.n);
            CleanSegmentText(flags, out);
            return 1;
        }
    }
    ReadSegmentLine(line, out);
    out.TrimChars(u" \t");
    out.ReplaceAll(u"<seg>", u"", true);
    out.ReplaceAll(u"</seg>", u"", true);
    CleanSegmentText(flags, out);
    return 1;
}

int CTmxModel::GetUnitSourceText(int t, CStrW& out) const { return GetUnitText(t, false, out); }

int CTmxModel::GetUnitTargetText(int t, CStrW& out) const { return GetUnitText(t, true, out); }

int CTmxModel::GetRowText(int r, bool target, CStrW& out) const {
    out.Empty();
    const TmxRowItem* row = RowAt(r);
    if (!row)
        return 0;
    if (row->Kind == RowKindUnit)
        return row->Ref == -1 ? 0 : GetUnitText(row->Ref, target, out);
    if (row->Kind == RowKindInserted) {
        out = *InsertedTexts.ElementAt(row->Ref)->ElementAt(target ? 1 : 0);
        return 1;
    }
    return 0;
}

int CTmxModel::GetRowSourceText(int r, CStrW& out) const { return GetRowText(r, false, out); }

int CTmxModel::GetRowTargetText(int r, CStrW& out) const { return GetRowText(r, true, out); }
