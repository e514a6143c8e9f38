// Row editing: deleting units and rows, inserting rows and restoring segments to the texts the file holds. None
// of these touches the mapped file: a deleted unit keeps its record with a flag, an inserted row keeps its texts
// in InsertedTexts, restoring resets flag words. Deleting and inserting keep the filtered-row list on its rows.
#include "tmx/model.h"
#include "tmx/segcontent.h"
#include "text/system.h"

int CTmxModel::DeleteUnit(int t) {
    const int index = ResolveUnitIndex(t);
    TmxTuRecord* u = index < 0 ? nullptr : UnitAt(index);
    if (!u)
        return 0;
    u->SourceFlags |= SegDeleted;
    u->TargetFlags |= SegDeleted;
    if (!EditedSources.GetAt(index).empty())
        EditedSources.SetAt(index, CStrW());
    if (!EditedTargets.GetAt(index).empty())
        EditedTargets.SetAt(index, CStrW());
    return 1;
}

int CTmxModel::DeleteRow(int r) {
    if (r == -1)
        r = GetRowCount() - 1;
    const TmxRowItem* row = RowAt(r);
    if (!row)
        return 0;
    const int result = row->Kind != RowKindUnit ? 1 : row->Ref == -1 ? 0 : DeleteUnit(row->Ref);
    Rows.RemoveAt(r);
    RenumberFilteredRows(r, -1);
    return result;
}

int CTmxModel::InsertRow(int r, const CStrW& source, const CStrW& target) {
    if (r == -1)
        r = GetRowCount() > 0 ? GetRowCount() - 1 : -2;
    const bool append = r == -2 || r >= GetRowCount();
    if (r < 0 && !append)
        return 0;
    InsertedTexts.AddEmpty();
    CStrArrayW* texts = InsertedTexts.ElementAt(-1);
    texts->Add(MakeWellFormedSegmentContent(source));
    texts->Add(MakeWellFormedSegmentContent(target));
    CStrW stamp, user;
    texts->Add(FormatTmxTimeStamp(stamp));
    GetUserNameStringW(user);
    texts->Add(user);
    TmxRowItem item;
    item.Kind = RowKindInserted;
    item.Ref = InsertedTexts.GetCount() - 1;
    item.SourceFlags = SegEdited;
    item.TargetFlags = SegEdited;
    item.Mark = 0;
    const int at = append ? GetRowCount() : r;
    Rows.InsertAt(at, &item);
    RenumberFilteredRows(at, 1);
    return 1;
}

const CStrW* CTmxModel::InsertedCreation(const TmxRowItem& row, bool user) const {
    if (row.Kind != RowKindInserted || row.Ref < 0 || row.Ref >= InsertedTexts.GetCount())
        return nullptr;
    const CStrArrayW& texts = *InsertedTexts.ElementAt(row.Ref);
    const int element = user ? 3 : 2;
    return element < texts.GetCount() ? texts.ElementAt(element) : nullptr;
}

// Restoring a deleted unit keeps it deleted: it has no row to come back in, and its two segments carry the
// deletion together.
int CTmxModel::RestoreUnit(int t, bool target) {
    TmxTuRecord* u = UnitAt(t);
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    flags &= SegDeleted;
    return 1;
}

int CTmxModel::RestoreRow(int r, bool target) {
    TmxRowItem* row = RowAt(r);
    if (!row)
        return 0;
    if (row->Kind == RowKindUnit)
        return row->Ref == -1 ? 0 : RestoreUnit(row->Ref, target);
    if (row->Kind != RowKindInserted)
        return 0;
    int& flags = target ? row->TargetFlags : row->SourceFlags;
    // With its XML tags removed the row holds plain text, which the writers escape; restored, the text is segment
    // content again, so it keeps that escaped form and still saves and reads as before.
    if (flags & (SegXml1Removed | SegXml2Removed))
        if (CStrW* own = InsertedText(*row, target))
            *own = EscapeSegmentText(*own);
    flags = 0;
    return 1;
}

int CTmxModel::RestoreUnitSource(int t) { return RestoreUnit(t, false); }
int CTmxModel::RestoreUnitTarget(int t) { return RestoreUnit(t, true); }
int CTmxModel::RestoreRowSource(int r) { return RestoreRow(r, false); }
int CTmxModel::RestoreRowTarget(int r) { return RestoreRow(r, true); }

void CTmxModel::RestoreAllRows() {
    for (int r = 0; r < GetRowCount(); ++r) {
        RestoreRow(r, false);
        RestoreRow(r, true);
    }
}
