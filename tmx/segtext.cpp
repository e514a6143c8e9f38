// Segment texts: the one place where a unit's or a row's segment text is read, from the edited texts or from
// the mapped file.
#include <algorithm>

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

int CTmxModel::GetUnitText(int t, bool target, CStrW& out, int limit) const {
    out.Empty();
    const TmxTuRecord* u = UnitAt(t);
    if (!u || ((u->SourceFlags | u->TargetFlags) & SegDeleted))
        return 0;
    const int flags = target ? u->TargetFlags : u->SourceFlags;
    if (flags & SegEdited) {
        const int index = t == -1 ? Units.GetCount() - 1 : t;
        const std::u16string_view text = target ? EditedTargets.GetAt(index) : EditedSources.GetAt(index);
        out.Assign(text.data(), std::min(int(text.size()), limit));
        return 1;
    }
    // Cleaning works on the whole text; a text without it is read only up to the limit.
    const bool cleaned = flags & (SegRtfRemoved | SegXml1Removed | SegXml2Removed);
    const int line = target ? u->TargetSegLine : u->SourceSegLine;
    if (line >= 0 && line < File.GetLineCount()) {
        const LineSpan& span = File.GetLines().ElementAt(line);
        tmx_lines::Span inner;
        if (tmx_lines::PlainSegmentLine(tmx_lines::Trim({File.GetUnits() + span.start, span.length}), true, inner)) {
            out.Assign(inner.p, cleaned ? inner.n : std::min(inner.n, limit));
            CleanSegmentText(flags, out);
            if (out.GetLength() > limit)
                out.Truncate(limit);
            return 1;
        }
    }
    ReadSegmentLine(line, out);
    out.TrimChars(u" \t");
    out.DeleteHead(tmx_lines::SegStartTagLength({out.GetBuffer(), out.GetLength()}));
    out.ReplaceAll(u"<seg>", u"", true);
    out.ReplaceAll(u"</seg>", u"", true);
    CleanSegmentText(flags, out);
    if (out.GetLength() > limit)
        out.Truncate(limit);
    return 1;
}

int CTmxModel::GetUnitSourceText(int t, CStrW& out) const { return GetUnitText(t, false, out); }

int CTmxModel::GetUnitTargetText(int t, CStrW& out) const { return GetUnitText(t, true, out); }

int CTmxModel::GetRowText(int r, bool target, CStrW& out, int limit) const {
    out.Empty();
    const TmxRowItem* row = RowAt(r);
    if (!row)
        return 0;
    if (row->Kind == RowKindUnit)
        return row->Ref == -1 ? 0 : GetUnitText(row->Ref, target, out, limit);
    if (row->Kind == RowKindInserted) {
        const CStrW& text = *InsertedTexts.ElementAt(row->Ref)->ElementAt(target ? 1 : 0);
        if (text.GetLength() <= limit)
            out = text;
        else
            out.Assign(text.GetBuffer(), limit);
        return 1;
    }
    return 0;
}

int CTmxModel::GetRowSourceText(int r, CStrW& out) const { return GetRowText(r, false, out); }

int CTmxModel::GetRowTargetText(int r, CStrW& out) const { return GetRowText(r, true, out); }
