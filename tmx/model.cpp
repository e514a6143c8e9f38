// The TMX model: lifecycle, row and view-row accessors, changes, marks and the creation time stamp.
#include "tmx/model.h"

#include <algorithm>
#include <ctime>

// ---- Sparse texts ----

// A block holds the length in its first two units (low half first), then the text.
std::u16string_view CSparseTextArray::GetAt(int t) const {
    if (t == -1)
        t = GetCount() - 1;
    if (t < 0 || t >= GetCount())
        return u"";
    // The high bits pick the chunk and the low 12 bits pick the slot: t = 5000 is chunk 1, slot
    // 5000 & 4095 = 904.
    const size_t c = size_t(t) >> kChunkBits;
    // Chunks are made only when a text in them is first set, so an index inside the count can
    // still have no chunk; it reads as unset.
    if (c >= chunks_.size() || !chunks_[c])
        return u"";
    const char16_t* block = chunks_[c][size_t(t) & (kChunkSize - 1)].get();
    if (!block)
        return u""; // empty, but never a null buffer
    // The length is rebuilt from its two halves: units 0x1170 and 0x0001 give 4464 | 1 << 16 =
    // 70000. The view points into the block, so it is valid only until SetAt replaces that slot.
    return {block + 2, size_t(block[0]) | size_t(block[1]) << 16};
}

void CSparseTextArray::SetAt(int t, const CStrW& text) {
    if (t == -1)
        t = GetCount() - 1;
    if (t < 0 || t >= GetCount())
        return;
    const size_t c = size_t(t) >> kChunkBits;
    const uint32_t n = uint32_t(text.GetLength());
    // An empty text frees the slot rather than storing a zero-length block, and it never creates a
    // chunk. GetAt then takes its null-block path.
    if (n == 0) {
        if (c < chunks_.size() && chunks_[c])
            chunks_[c][size_t(t) & (kChunkSize - 1)].reset();
        return;
    }
    // The table grows only up to chunk c. Lower chunks that were never touched stay null.
    if (c >= chunks_.size())
        chunks_.resize(c + 1);
    if (!chunks_[c])
        chunks_[c] = std::make_unique<Text[]>(kChunkSize);
    // The units are left uninitialised here; all n + 2 of them are written below.
    auto block = std::make_unique_for_overwrite<char16_t[]>(size_t(n) + 2);
    // The 32-bit length is split into two 16-bit units: n = 70000 stores 4464, then 1.
    block[0] = char16_t(n & 0xFFFF);
    block[1] = char16_t(n >> 16);
    std::copy_n(text.GetBuffer(), n, block.get() + 2);
    // Assigning the new block releases the old one, which ends any view that GetAt gave for this
    // element.
    chunks_[c][size_t(t) & (kChunkSize - 1)] = std::move(block);
}

// ---- Lifecycle ----

CTmxModel::CTmxModel() = default;

// The destructor closes the model, so the mapped file and every array are released.
CTmxModel::~CTmxModel() { Close(); }

void CTmxModel::ResetLoadState() {
    BodyLine = BodyEndLine = -1;
    FontTableFirstLine = FontTableLastLine = -1;
    StyleSheetFirstLine = StyleSheetLastLine = -1;
    HeaderEndLine = -1;
    ColumnCount = 0;
    CreationDateAttr = CreationIdAttr = -1;
    FilterActive = 0;
}

void CTmxModel::Close() {
    File.Close();
    Units.RemoveAll();
    Rows.RemoveAll();
    InsertedTexts.RemoveAll();
    EditedSources.RemoveAll();
    EditedTargets.RemoveAll();
    AttributeNames.RemoveAll();
    PropTypes.RemoveAll();
    FilteredRows.RemoveAll();
    // shrink_to_fit after clear hands the capacity back; clear alone would keep the memory of a
    // large file.
    extraAttributeBits_.clear();
    extraAttributeBits_.shrink_to_fit();
    extraPropBits_.clear();
    extraPropBits_.shrink_to_fit();
    // The line indexes and the filter are reset last, after the arrays are empty.
    ResetLoadState();
}

// ---- Rows and units ----

const TmxRowItem* CTmxModel::RowAt(int r) const {
    if (r == -1)
        r = Rows.GetCount() - 1;
    return r >= 0 && r < Rows.GetCount() ? Rows.ElementAt(r) : nullptr;
}

// The non-const form reuses the const lookup. The const_cast is sound because this object is
// non-const here.
TmxRowItem* CTmxModel::RowAt(int r) { return const_cast<TmxRowItem*>(std::as_const(*this).RowAt(r)); }

const TmxTuRecord* CTmxModel::UnitAt(int t) const {
    if (t == -1)
        t = Units.GetCount() - 1;
    return t >= 0 && t < Units.GetCount() ? Units.ElementAt(t) : nullptr;
}

TmxTuRecord* CTmxModel::UnitAt(int t) { return const_cast<TmxTuRecord*>(std::as_const(*this).UnitAt(t)); }

namespace {

// Where a row keeps a word: the unit record's field for kind 1, the item's for kind 2. Reads 0 with no rows, -1
// for a row out of range, a unit out of range (0 when there are no units) or another kind.
template <typename UnitField, typename ItemField>
int ReadRowWord(const CTmxModel& m, int r, UnitField unitField, ItemField itemField) {
    // With no rows at all the reader gives 0 for any r, not -1.
    if (m.Rows.GetCount() == 0)
        return 0;
    const TmxRowItem* row = m.RowAt(r);
    if (!row)
        return -1;
    if (row->Kind == RowKindUnit) {
        if (m.Units.GetCount() == 0)
            return 0;
        const TmxTuRecord* unit = m.UnitAt(row->Ref);
        // Ref -1 is tested by value because UnitAt would read -1 as the last unit, and an unlinked
        // row would then report that unit's word.
        return unit && row->Ref != -1 ? unitField(*unit) : -1;
    }
    if (row->Kind == RowKindInserted)
        return itemField(*row);
    return -1;
}

} // namespace

int CTmxModel::GetRowMark(int r) const {
    return ReadRowWord(*this, r, [](const TmxTuRecord& u) { return u.Mark; },
                       [](const TmxRowItem& i) { return i.Mark; });
}

void CTmxModel::SetRowMark(int r, int value) {
    TmxRowItem* row = RowAt(r);
    if (!row)
        return;
    if (row->Kind == RowKindUnit) {
        // The same guard applies here: without it, a Ref of -1 would write the mark onto the last
        // unit.
        if (row->Ref == -1)
            return;
        if (TmxTuRecord* unit = UnitAt(row->Ref))
            unit->Mark = value;
    } else if (row->Kind == RowKindInserted) {
        row->Mark = value;
    }
}

int CTmxModel::GetRowSourceFlags(int r) const {
    return ReadRowWord(*this, r, [](const TmxTuRecord& u) { return u.SourceFlags; },
                       [](const TmxRowItem& i) { return i.SourceFlags; });
}

int CTmxModel::GetRowTargetFlags(int r) const {
    return ReadRowWord(*this, r, [](const TmxTuRecord& u) { return u.TargetFlags; },
                       [](const TmxRowItem& i) { return i.TargetFlags; });
}

// Inserted rows carry no content word, so their reader is a constant 0.
int CTmxModel::GetRowSourceContentFlags(int r) const {
    return ReadRowWord(*this, r, [](const TmxTuRecord& u) { return u.SourceContent; },
                       [](const TmxRowItem&) { return 0; });
}

int CTmxModel::GetRowTargetContentFlags(int r) const {
    return ReadRowWord(*this, r, [](const TmxTuRecord& u) { return u.TargetContent; },
                       [](const TmxRowItem&) { return 0; });
}

// ---- View rows ----

int CTmxModel::GetViewRowCount() const { return FilterActive == 1 ? FilteredRows.GetCount() : Rows.GetCount(); }

int CTmxModel::GetFilteredRowCount() const { return FilterActive == 1 ? FilteredRows.GetCount() : 0; }

int CTmxModel::ViewRowToRow(int v) const {
    // With the filter off, view rows are rows one to one.
    if (FilterActive != 1) {
        if (v == -1)
            v = Rows.GetCount() - 1;
        return v >= 0 && v < Rows.GetCount() ? v : -1;
    }
    if (v == -1)
        v = FilteredRows.GetCount() - 1;
    if (v < 0 || v >= FilteredRows.GetCount())
        return -1;
    // The entry's Ref indexes Rows. It is range-checked again so that an entry pointing past the
    // end gives -1 instead of a bad row.
    const int r = FilteredRows.ElementAt(v)->Ref;
    return r >= 0 && r < Rows.GetCount() ? r : -1;
}

int CTmxModel::GetViewRowKind(int v) const {
    const int r = ViewRowToRow(v);
    // 0 is not a RowKind, so it marks a view row out of range.
    return r >= 0 ? Rows.ElementAt(r)->Kind : 0;
}

int CTmxModel::GetViewRowRef(int v) const {
    const int r = ViewRowToRow(v);
    return r >= 0 ? Rows.ElementAt(r)->Ref : 0;
}

int CTmxModel::RemoveRowFromView(int v) {
    if (FilterActive != 1 || FilteredRows.GetCount() == 0)
        return 0;
    // The index goes straight to the array, and the array's result is returned.
    return FilteredRows.RemoveAt(v);
}

// ---- Changes and marks ----

int CTmxModel::HasChanges() const {
    if (Rows.GetCount() == 0 && Units.GetCount() == 0)
        return 0;
    // Any flag bit on any unit counts as a change, deleted included; marks are not counted.
    for (int t = 0; t < Units.GetCount(); ++t) {
        const TmxTuRecord* u = Units.ElementAt(t);
        if ((u->SourceFlags | u->TargetFlags) != 0)
            return 1;
    }
    // Any inserted row is a change even when its texts are empty.
    for (int r = 0; r < Rows.GetCount(); ++r)
        if (Rows.ElementAt(r)->Kind == RowKindInserted)
            return 1;
    return 0;
}

void CTmxModel::ClearRowMarks() {
    for (int r = 0; r < Rows.GetCount(); ++r) {
        // Going through the row accessors clears the bit wherever the row keeps it, in its unit or
        // in its item. A result of -1 means the row has no readable mark.
        const int mark = GetRowMark(r);
        if (mark != -1)
            SetRowMark(r, mark & ~MarkBit);
    }
}

// The index is a view row, so under the filter it marks the row behind entry v.
void CTmxModel::MarkRowForSplit(int v) {
    const int r = ViewRowToRow(v);
    if (r < 0)
        return;
    const int mark = GetRowMark(r);
    if (mark != -1)
        SetRowMark(r, mark | MarkBit);
}

void CTmxModel::ClearTuMarks() {
    // Units are cleared directly, so units that no row shows lose the bit too.
    for (int t = 0; t < Units.GetCount(); ++t)
        Units.ElementAt(t)->Mark &= ~MarkBit;
    for (int r = 0; r < Rows.GetCount(); ++r) {
        TmxRowItem* row = Rows.ElementAt(r);
        if (row->Kind == RowKindInserted)
            row->Mark &= ~MarkBit;
    }
}

// ---- Presence of names ----

bool CTmxModel::HasPresenceBit(const std::vector<uint64_t>& extra, uint32_t bits, int t, int k) {
    if (k < 0)
        return false;
    // The first 32 names live in the unit's bit word: k = 3 with bits = 0b1000 gives true.
    if (k < 32)
        return (bits >> k) & 1u;
    // The key packs the unit above the name index: t = 2, k = 40 gives 0x0000000200000028.
    const uint64_t key = uint64_t(uint32_t(t)) << 32 | uint32_t(k);
    // Entries are in unit order; within a unit in the order met.
    auto it = std::lower_bound(extra.begin(), extra.end(), uint64_t(uint32_t(t)) << 32);
    for (; it != extra.end() && (*it >> 32) == uint64_t(uint32_t(t)); ++it)
        if (*it == key)
            return true;
    return false;
}

bool CTmxModel::HasUnitAttribute(int t, int k) const {
    const TmxTuRecord* u = UnitAt(t);
    // t = -1 is resolved to the real last index, since the packed keys hold actual unit numbers.
    return u && HasPresenceBit(extraAttributeBits_, u->AttributeBits, t == -1 ? Units.GetCount() - 1 : t, k);
}

bool CTmxModel::HasUnitProp(int t, int k) const {
    const TmxTuRecord* u = UnitAt(t);
    return u && HasPresenceBit(extraPropBits_, u->PropBits, t == -1 ? Units.GetCount() - 1 : t, k);
}

// ---- Time stamp ----

CStrW& FormatTmxTimeStamp(CStrW& out) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r is the POSIX reentrant form; it fills tm with UTC fields.
    gmtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0. The offsets give a four-digit year and a month
    // from 01 to 12.
    return out.Format(u"%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                      tm.tm_min, tm.tm_sec);
}
