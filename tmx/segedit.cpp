// Segment texts as the view reads and writes them, and RTF and XML tag removal on one segment or on all rows.
// An unedited segment only changes its flag word (its text is cleaned on every read); an edited segment or an
// inserted row holds its own text, which removal rewrites for good.
#include "text/textutil.h"
#include "tmx/model.h"
#include "tmx/tags.h"

namespace {

// Runs the XML cleaning pass over a text that holds its own copy (an edited segment or an inserted row): once
// when the text has tags whose brackets balance, and a second time for level 2 when that still holds.
void RemoveXmlFromOwnText(CStrW& text, int level) {
    auto hasTags = [](const CStrW& s) { return AreTagsBalanced(s) && HasBalancedTags(s); };
    if (!hasTags(text))
        return;
    CleanXmlTags(text);
    if (level == 2 && hasTags(text))
        CleanXmlTags(text);
}

int XmlFlags(int level) { return level == 2 ? SegXml1Removed | SegXml2Removed : SegXml1Removed; }

} // namespace

void CTmxModel::CleanSegmentText(int flags, CStrW& text) const {
    if (flags & SegRtfRemoved)
        RemoveRtfCodes(text);
    if (flags & SegXml1Removed)
        CleanXmlTags(text);
    if (flags & SegXml2Removed)
        CleanXmlTags(text);
}

// ---- Segment access shared by the source and target forms ----

int CTmxModel::ResolveUnitIndex(int t) const {
    if (t == -1)
        t = Units.GetCount() - 1;
    return t >= 0 && t < Units.GetCount() ? t : -1;
}

CStrW* CTmxModel::InsertedText(const TmxRowItem& row, bool target) {
    if (row.Kind != RowKindInserted || row.Ref < 0 || row.Ref >= InsertedTexts.GetCount())
        return nullptr;
    CStrArrayW* texts = InsertedTexts.ElementAt(row.Ref);
    const int element = target ? 1 : 0;
    return element < texts->GetCount() ? texts->ElementAt(element) : nullptr;
}

// The record of unit index (resolved: -1 is no unit) when it is not deleted.
TmxTuRecord* CTmxModel::LiveUnit(int index) {
    TmxTuRecord* u = index < 0 ? nullptr : UnitAt(index);
    return u && !((u->SourceFlags | u->TargetFlags) & SegDeleted) ? u : nullptr;
}

// ---- Texts ----

// ViewRowToRow gives -1 for a view row out of range, which the row forms would read as the last row.
int CTmxModel::GetViewRowSourceText(int v, CStrW& out) const {
    const int r = ViewRowToRow(v);
    if (r < 0) {
        out.Empty();
        return 0;
    }
    return GetRowSourceText(r, out);
}

int CTmxModel::GetViewRowTargetText(int v, CStrW& out) const {
    const int r = ViewRowToRow(v);
    if (r < 0) {
        out.Empty();
        return 0;
    }
    return GetRowTargetText(r, out);
}

int CTmxModel::SetUnitText(int t, bool target, const CStrW& text) {
    // A deleted unit has no row and keeps no text: it takes no edit either.
    const int index = ResolveUnitIndex(t);
    TmxTuRecord* u = LiveUnit(index);
    if (!u)
        return 0;
    CStrW current;
    GetUnitText(index, target, current);
    if (text == current)
        return 1;
    (target ? u->TargetFlags : u->SourceFlags) |= SegEdited;
    (target ? EditedTargets : EditedSources).SetAt(index, text);
    return 1;
}

int CTmxModel::SetUnitSourceText(int t, const CStrW& text) { return SetUnitText(t, false, text); }

int CTmxModel::SetUnitTargetText(int t, const CStrW& text) { return SetUnitText(t, true, text); }

int CTmxModel::SetRowText(int r, bool target, const CStrW& text) {
    TmxRowItem* row = RowAt(r);
    if (!row)
        return 0;
    if (row->Kind == RowKindUnit)
        return row->Ref == -1 ? 0 : SetUnitText(row->Ref, target, text);
    CStrW* own = InsertedText(*row, target);
    if (!own)
        return 0;
    *own = text;
    return 1;
}

int CTmxModel::SetRowSourceText(int r, const CStrW& text) { return SetRowText(r, false, text); }

int CTmxModel::SetRowTargetText(int r, const CStrW& text) { return SetRowText(r, true, text); }

int CTmxModel::SetViewRowSourceText(int v, const CStrW& text) {
    const int r = ViewRowToRow(v);
    return r < 0 ? 0 : SetRowText(r, false, text);
}

int CTmxModel::SetViewRowTargetText(int v, const CStrW& text) {
    const int r = ViewRowToRow(v);
    return r < 0 ? 0 : SetRowText(r, true, text);
}

// ---- Tag removal on one unit ----

int CTmxModel::RemoveUnitRtf(int t, bool target) {
    const int index = ResolveUnitIndex(t);
    TmxTuRecord* u = LiveUnit(index);
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    if (flags & SegEdited) {
        CSparseTextArray& edited = target ? EditedTargets : EditedSources;
        CStrW text = edited.GetAt(index);
        if (!RemoveRtfCodes(text))
            return 0;
        edited.SetAt(index, text);
        flags |= SegRtfRemoved;
        return 1;
    }
    if (!((target ? u->TargetContent : u->SourceContent) & ContentRtf))
        return 0;
    flags |= SegRtfRemoved;
    return 1;
}

int CTmxModel::UndoUnitRtf(int t, bool target) {
    TmxTuRecord* u = LiveUnit(ResolveUnitIndex(t));
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    if ((flags & SegEdited) || !((target ? u->TargetContent : u->SourceContent) & ContentRtf))
        return 0;
    flags &= ~SegRtfRemoved;
    return 1;
}

int CTmxModel::RemoveUnitXml(int t, bool target, int level) {
    const int index = ResolveUnitIndex(t);
    TmxTuRecord* u = LiveUnit(index);
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    if (flags & SegEdited) {
        CSparseTextArray& edited = target ? EditedTargets : EditedSources;
        CStrW text = edited.GetAt(index);
        RemoveXmlFromOwnText(text, level);
        edited.SetAt(index, text);
        flags |= XmlFlags(level);
        return 1;
    }
    if (!((target ? u->TargetContent : u->SourceContent) & ContentXml))
        return 0;
    flags |= XmlFlags(level);
    return 1;
}

int CTmxModel::UndoUnitXml(int t, bool target, int level) {
    TmxTuRecord* u = LiveUnit(ResolveUnitIndex(t));
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    if ((flags & SegEdited) || !((target ? u->TargetContent : u->SourceContent) & ContentXml))
        return 0;
    flags &= level == 2 ? ~SegXml2Removed : ~(SegXml1Removed | SegXml2Removed);
    return 1;
}

int CTmxModel::RemoveUnitSourceRtf(int t) { return RemoveUnitRtf(t, false); }
int CTmxModel::RemoveUnitTargetRtf(int t) { return RemoveUnitRtf(t, true); }
int CTmxModel::UndoUnitSourceRtf(int t) { return UndoUnitRtf(t, false); }
int CTmxModel::UndoUnitTargetRtf(int t) { return UndoUnitRtf(t, true); }
int CTmxModel::RemoveUnitSourceXml(int t, int level) { return RemoveUnitXml(t, false, level); }
int CTmxModel::RemoveUnitTargetXml(int t, int level) { return RemoveUnitXml(t, true, level); }
int CTmxModel::UndoUnitSourceXml(int t, int level) { return UndoUnitXml(t, false, level); }
int CTmxModel::UndoUnitTargetXml(int t, int level) { return UndoUnitXml(t, true, level); }

// ---- Tag removal on one row ----

void CTmxModel::RemoveRowRtf(int r, bool target) {
    TmxRowItem* row = RowAt(r);
    if (!row)
        return;
    if (row->Kind == RowKindUnit) {
        if (row->Ref != -1)
            RemoveUnitRtf(row->Ref, target);
        return;
    }
    CStrW* own = InsertedText(*row, target);
    if (own && RemoveRtfCodes(*own))
        (target ? row->TargetFlags : row->SourceFlags) |= SegRtfRemoved;
}

void CTmxModel::RemoveRowXml(int r, bool target, int level) {
    TmxRowItem* row = RowAt(r);
    if (!row)
        return;
    if (row->Kind == RowKindUnit) {
        if (row->Ref != -1)
            RemoveUnitXml(row->Ref, target, level);
        return;
    }
    if (CStrW* own = InsertedText(*row, target)) {
        RemoveXmlFromOwnText(*own, level);
        (target ? row->TargetFlags : row->SourceFlags) |= XmlFlags(level);
    }
}

// Inserted rows hold their own texts: what was removed from them stays removed.
void CTmxModel::UndoRowRtf(int r, bool target) {
    const TmxRowItem* row = RowAt(r);
    if (row && row->Kind == RowKindUnit && row->Ref != -1)
        UndoUnitRtf(row->Ref, target);
}

void CTmxModel::UndoRowXml(int r, bool target, int level) {
    const TmxRowItem* row = RowAt(r);
    if (row && row->Kind == RowKindUnit && row->Ref != -1)
        UndoUnitXml(row->Ref, target, level);
}

void CTmxModel::RemoveRowSourceRtf(int r) { RemoveRowRtf(r, false); }
void CTmxModel::RemoveRowTargetRtf(int r) { RemoveRowRtf(r, true); }
void CTmxModel::UndoRowSourceRtf(int r) { UndoRowRtf(r, false); }
void CTmxModel::UndoRowTargetRtf(int r) { UndoRowRtf(r, true); }
void CTmxModel::RemoveRowSourceXml(int r, int level) { RemoveRowXml(r, false, level); }
void CTmxModel::RemoveRowTargetXml(int r, int level) { RemoveRowXml(r, true, level); }
void CTmxModel::UndoRowSourceXml(int r, int level) { UndoRowXml(r, false, level); }
void CTmxModel::UndoRowTargetXml(int r, int level) { UndoRowXml(r, true, level); }

// ---- All rows (hidden ones included) ----

void CTmxModel::RemoveRtfAllRows() {
    for (int r = 0; r < GetRowCount(); ++r) {
        RemoveRowRtf(r, false);
        RemoveRowRtf(r, true);
    }
}

void CTmxModel::UndoRtfAllRows() {
    for (int r = 0; r < GetRowCount(); ++r) {
        UndoRowRtf(r, false);
        UndoRowRtf(r, true);
    }
}

void CTmxModel::RemoveXmlAllRows(int level) {
    for (int r = 0; r < GetRowCount(); ++r) {
        RemoveRowXml(r, false, level);
        RemoveRowXml(r, true, level);
    }
}

void CTmxModel::UndoXmlAllRows(int level) {
    for (int r = 0; r < GetRowCount(); ++r) {
        UndoRowXml(r, false, level);
        UndoRowXml(r, true, level);
    }
}
