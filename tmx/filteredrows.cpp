// The filtered-row list: the twins of the row operations that address a shown row by its entry, insertion and
// deletion through the list, and the builders (rows picked by marks, the standard filters).
//
// The list holds one entry per shown row, in increasing row order, each entry's Ref being its row's index in
// Rows; it is empty while the filter is off. DeleteRow and InsertRow keep the entries on their rows whatever
// called them (rowedit.cpp).
#include "tmx/model.h"

// ---- Entry access ----

int CTmxModel::FilteredEntryRow(int i) const {
    if (FilterActive != 1 || FilteredRows.GetCount() == 0)
        return FilteredOff;
    return ViewRowToRow(i);
}

int CTmxModel::FilteredRowWord(int i, int (CTmxModel::*read)(int) const) const {
    const int r = FilteredEntryRow(i);
    return r == FilteredOff ? 0 : r < 0 ? -1 : (this->*read)(r);
}

int CTmxModel::OnFilteredRow(int i, void (CTmxModel::*operation)(int)) {
    const int r = FilteredEntryRow(i);
    if (r < 0)
        return 0;
    (this->*operation)(r);
    return 1;
}

int CTmxModel::OnFilteredRow(int i, void (CTmxModel::*operation)(int, int), int level) {
    const int r = FilteredEntryRow(i);
    if (r < 0)
        return 0;
    (this->*operation)(r, level);
    return 1;
}

// ---- Texts ----

int CTmxModel::GetFilteredRowSourceText(int i, CStrW& out) const {
    out.Empty();
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : GetRowSourceText(r, out);
}

int CTmxModel::GetFilteredRowTargetText(int i, CStrW& out) const {
    out.Empty();
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : GetRowTargetText(r, out);
}

int CTmxModel::SetFilteredRowSourceText(int i, const CStrW& text) {
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : SetRowSourceText(r, text);
}

int CTmxModel::SetFilteredRowTargetText(int i, const CStrW& text) {
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : SetRowTargetText(r, text);
}

// ---- Tags and restoring ----

int CTmxModel::RemoveFilteredRowSourceRtf(int i) { return OnFilteredRow(i, &CTmxModel::RemoveRowSourceRtf); }
int CTmxModel::RemoveFilteredRowTargetRtf(int i) { return OnFilteredRow(i, &CTmxModel::RemoveRowTargetRtf); }
int CTmxModel::UndoFilteredRowSourceRtf(int i) { return OnFilteredRow(i, &CTmxModel::UndoRowSourceRtf); }
int CTmxModel::UndoFilteredRowTargetRtf(int i) { return OnFilteredRow(i, &CTmxModel::UndoRowTargetRtf); }

int CTmxModel::RemoveFilteredRowSourceXml(int i, int level) {
    return OnFilteredRow(i, &CTmxModel::RemoveRowSourceXml, level);
}
int CTmxModel::RemoveFilteredRowTargetXml(int i, int level) {
    return OnFilteredRow(i, &CTmxModel::RemoveRowTargetXml, level);
}
int CTmxModel::UndoFilteredRowSourceXml(int i, int level) {
    return OnFilteredRow(i, &CTmxModel::UndoRowSourceXml, level);
}
int CTmxModel::UndoFilteredRowTargetXml(int i, int level) {
    return OnFilteredRow(i, &CTmxModel::UndoRowTargetXml, level);
}

int CTmxModel::RestoreFilteredRowSource(int i) {
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : RestoreRowSource(r);
}

int CTmxModel::RestoreFilteredRowTarget(int i) {
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : RestoreRowTarget(r);
}

void CTmxModel::RemoveRtfAllFilteredRows() {
    for (int i = 0; i < GetFilteredRowCount(); ++i) {
        RemoveFilteredRowSourceRtf(i);
        RemoveFilteredRowTargetRtf(i);
    }
}

void CTmxModel::UndoRtfAllFilteredRows() {
    for (int i = 0; i < GetFilteredRowCount(); ++i) {
        UndoFilteredRowSourceRtf(i);
        UndoFilteredRowTargetRtf(i);
    }
}

void CTmxModel::RemoveXmlAllFilteredRows(int level) {
    for (int i = 0; i < GetFilteredRowCount(); ++i) {
        RemoveFilteredRowSourceXml(i, level);
        RemoveFilteredRowTargetXml(i, level);
    }
}

void CTmxModel::UndoXmlAllFilteredRows(int level) {
    for (int i = 0; i < GetFilteredRowCount(); ++i) {
        UndoFilteredRowSourceXml(i, level);
        UndoFilteredRowTargetXml(i, level);
    }
}

void CTmxModel::RestoreAllFilteredRows() {
    for (int i = 0; i < GetFilteredRowCount(); ++i) {
        RestoreFilteredRowSource(i);
        RestoreFilteredRowTarget(i);
    }
}

// ---- Attributes, props, marks and flags ----

int CTmxModel::ParseFilteredRowAttributes(int i, CStrArrayTable& table) const {
    table.RemoveAll();
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : ParseRowAttributes(r, table);
}

int CTmxModel::ParseFilteredRowProps(int i, CStrArrayTable& table) const {
    table.RemoveAll();
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : ParseRowProps(r, table);
}

int CTmxModel::GetFilteredRowAttribute(int i, const CStrW& name, CStrW& out) const {
    const int r = FilteredEntryRow(i);
    return r < 0 ? 0 : GetRowAttribute(r, name, out);
}

int CTmxModel::GetFilteredRowMark(int i) const { return FilteredRowWord(i, &CTmxModel::GetRowMark); }

void CTmxModel::SetFilteredRowMark(int i, int value) {
    const int r = FilteredEntryRow(i);
    if (r >= 0)
        SetRowMark(r, value);
}

int CTmxModel::GetFilteredRowSourceFlags(int i) const { return FilteredRowWord(i, &CTmxModel::GetRowSourceFlags); }
int CTmxModel::GetFilteredRowTargetFlags(int i) const { return FilteredRowWord(i, &CTmxModel::GetRowTargetFlags); }

int CTmxModel::GetFilteredRowFlags(int i) const {
    const int r = FilteredEntryRow(i);
    return r == FilteredOff ? 0 : r < 0 ? -1 : GetRowSourceFlags(r) | GetRowTargetFlags(r);
}

int CTmxModel::GetFilteredRowSourceContentFlags(int i) const {
    return FilteredRowWord(i, &CTmxModel::GetRowSourceContentFlags);
}
int CTmxModel::GetFilteredRowTargetContentFlags(int i) const {
    return FilteredRowWord(i, &CTmxModel::GetRowTargetContentFlags);
}

// ---- Deleting and inserting through the list ----

int CTmxModel::DeleteFilteredRow(int i) {
    const int r = FilteredEntryRow(i);
    // DeleteRow drops the entry of row r and moves the later entries down with their rows.
    return r < 0 ? 0 : DeleteRow(r);
}

int CTmxModel::InsertFilteredRow(int i, const CStrW& source, const CStrW& target) {
    if (FilterActive != 1)
        return InsertRow(GetRowCount(), source, target);
    const int count = FilteredRows.GetCount();
    int r = GetRowCount(); // where the new row goes in Rows
    int position = 0;      // and its entry in the list
    if (count > 0) {
        if (i == -1)
            i = count - 1;
        if (i >= 0 && i < count) {
            r = FilteredRows.ElementAt(i)->Ref;
            position = i;
        } else if (i >= count || i == -2) {
            r = FilteredRows.ElementAt(count - 1)->Ref + 1;
            position = count;
        } else {
            return 0;
        }
    }
    if (r < 0 || r > GetRowCount() || !InsertRow(r, source, target))
        return 0;
    // InsertRow moved the entries from row r on down by one; the new row's entry goes before them.
    FilteredRows.InsertAt(position, nullptr);
    SetEntryFromRow(*FilteredRows.ElementAt(position), r);
    return 1;
}

void CTmxModel::RenumberFilteredRows(int r, int delta) {
    for (int k = FilteredRows.GetCount() - 1; k >= 0; --k) {
        TmxRowItem* entry = FilteredRows.ElementAt(k);
        if (entry->Ref > r || (entry->Ref == r && delta > 0))
            entry->Ref += delta;
        else if (entry->Ref == r)
            FilteredRows.RemoveAt(k);
        else
            break; // entries stand in increasing row order
    }
}

// ---- Builders ----

void CTmxModel::ClearFilter() {
    FilteredRows.RemoveAll();
    FilterActive = 0;
}

void CTmxModel::SetEntryFromRow(TmxRowItem& entry, int r) const {
    entry = *Rows.ElementAt(r);
    entry.Ref = r;
    entry.Mark = 0;
}

void CTmxModel::AddFilteredEntry(int r) {
    FilteredRows.AddDefault();
    SetEntryFromRow(*FilteredRows.ElementAt(-1), r);
}

int CTmxModel::FilterMarkedRows(const std::function<bool()>& markRows) {
    if (GetRowCount() == 0)
        return 0;
    CTmxRowItemArray previous(std::move(FilteredRows));
    const int previousActive = FilterActive;
    auto putBack = [&] {
        ClearRowMarks();
        FilteredRows = std::move(previous);
        FilterActive = previousActive;
    };
    ClearFilter();
    ClearRowMarks();
    // Memory that runs out while the rows are marked or listed leaves the filter as it was too.
    try {
        if (!markRows()) {
            putBack();
            return 0;
        }
        for (int r = 0; r < GetRowCount(); ++r) {
            const int mark = GetRowMark(r);
            if (mark != -1 && (mark & MarkBit))
                AddFilteredEntry(r);
        }
    } catch (...) {
        putBack();
        throw;
    }
    ClearRowMarks();
    if (FilteredRows.GetCount() == 0)
        return 0;
    FilterActive = 1;
    return 1;
}

namespace {

bool PassesStandardFilter(int n, int kind, int flags) {
    const bool inserted = kind == RowKindInserted;
    switch (n) {
    case StdFilterChanged:
        return (flags & SegEdited) != 0;
    case StdFilterNotChanged:
        return (flags & SegEdited) == 0;
    case StdFilterAdded:
        return inserted;
    case StdFilterNotAdded:
        return !inserted;
    case StdFilterModified:
        return flags != 0 || inserted;
    case StdFilterNotModified:
        return flags == 0 && !inserted;
    default:
        return false;
    }
}

} // namespace

int CTmxModel::ApplyStandardFilter(int n) {
    if (GetRowCount() == 0)
        return 0;
    if (n <= StdFilterNone || n >= StdFilterCount) {
        ClearFilter();
        return n == StdFilterNone ? 1 : 0;
    }
    // The new list is written over the entries of the old one (the same result as emptying it first), so
    // switching between filters on a large file reuses the entries' memory instead of allocating it again. The
    // entries it needs beyond the old ones are added first: where memory for them runs out, the added ones go again
    // and the filter and its list stay as they were.
    auto passes = [&](int r) {
        return PassesStandardFilter(n, Rows.ElementAt(r)->Kind, GetRowSourceFlags(r) | GetRowTargetFlags(r));
    };
    int needed = 0;
    for (int r = 0; r < GetRowCount(); ++r)
        needed += passes(r) ? 1 : 0;
    const int had = FilteredRows.GetCount();
    try {
        while (FilteredRows.GetCount() < needed)
            FilteredRows.AddDefault();
    } catch (...) {
        while (FilteredRows.GetCount() > had)
            FilteredRows.RemoveAt(-1);
        throw;
    }
    int count = 0;
    for (int r = 0; r < GetRowCount(); ++r)
        if (passes(r))
            SetEntryFromRow(*FilteredRows.ElementAt(count++), r);
    while (FilteredRows.GetCount() > count)
        FilteredRows.RemoveAt(-1);
    FilterActive = 1;
    return 1;
}
