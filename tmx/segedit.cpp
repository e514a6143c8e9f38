// Segment texts as the view reads and writes them, and RTF and XML tag removal on one segment or on all rows.
// An unedited segment only changes its flag word (its text is cleaned on every read); an edited segment or an
// inserted row holds its own text, which removal rewrites for good.
#include <utility>

#include "text/textutil.h"
#include "tmx/model.h"
#include "tmx/segcontent.h"
#include "tmx/tags.h"

namespace {

// Runs the XML cleaning pass over a text that holds its own copy (an edited segment or an inserted row): once
// when the text has tags whose brackets balance, and a second time for level 2 when that still holds. A text
// without such tags keeps them all, but its references are decoded all the same: with the XML flags set it is
// plain text, which the writers escape, and it must still read as the same characters.
void RemoveXmlFromOwnText(CStrW& text, int level) {
    auto hasTags = [](const CStrW& s) { return AreTagsBalanced(s) && HasBalancedTags(s); };
    if (!hasTags(text)) {
        DecodeSegmentReferences(text);
        return;
    }
    CleanXmlTags(text);
    if (level == 2 && hasTags(text))
        CleanXmlTags(text);
}

int XmlFlags(int level) { return level == 2 ? SegXml1Removed | SegXml2Removed : SegXml1Removed; }

// A text from the user as a segment with these flags keeps it: well-formed segment content, except while the
// segment's XML tags are removed: its text is then plain text, which the writers escape. Either text itself or
// changed, which holds the escaped form.
const CStrW& TextFromUser(const CStrW& text, int flags, CStrW& changed) {
    return !(flags & (SegXml1Removed | SegXml2Removed)) && WellFormedSegmentContent(text, changed) ? changed : text;
}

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
int CTmxModel::GetViewRowText(int v, bool target, CStrW& out, int limit) const {
    const int r = ViewRowToRow(v);
    if (r < 0) {
        out.Empty();
        return 0;
    }
    return GetRowText(r, target, out, limit);
}

int CTmxModel::GetViewRowSourceText(int v, CStrW& out) const { return GetViewRowText(v, false, out); }

int CTmxModel::GetViewRowTargetText(int v, CStrW& out) const { return GetViewRowText(v, true, out); }

int CTmxModel::SetUnitText(int t, bool target, const CStrW& text, const CStrW* shown) {
    // A deleted unit has no row and keeps no text: it takes no edit either.
    const int index = ResolveUnitIndex(t);
    TmxTuRecord* u = LiveUnit(index);
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    CStrW changed;
    const CStrW& stored = TextFromUser(text, flags, changed);
    CStrW current;
    if (!shown) {
        GetUnitText(index, target, current);
        shown = &current;
    }
    if (stored == *shown)
        return 1;
    // The text is stored before the flag says it is there: a store that runs out of memory leaves the segment as
    // it was.
    (target ? EditedTargets : EditedSources).SetAt(index, stored);
    flags |= SegEdited;
    return 1;
}

int CTmxModel::SetUnitSourceText(int t, const CStrW& text) { return SetUnitText(t, false, text); }

int CTmxModel::SetUnitTargetText(int t, const CStrW& text) { return SetUnitText(t, true, text); }

int CTmxModel::SetRowText(int r, bool target, const CStrW& text, const CStrW* shown) {
    TmxRowItem* row = RowAt(r);
    if (!row)
        return 0;
    if (row->Kind == RowKindUnit)
        return row->Ref == -1 ? 0 : SetUnitText(row->Ref, target, text, shown);
    CStrW* own = InsertedText(*row, target);
    if (!own)
        return 0;
    CStrW changed;
    *own = TextFromUser(text, target ? row->TargetFlags : row->SourceFlags, changed);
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

int CTmxModel::SetViewRowText(int v, bool target, const CStrW& text, const CStrW& shown) {
    const int r = ViewRowToRow(v);
    return r < 0 ? 0 : SetRowText(r, target, text, &shown);
}

// ---- Tag removal on one unit or row ----

namespace {

// What a removal of RTF (rtf) or of XML tags of level 1 or 2 reads and sets.
int ContentBit(bool rtf) { return rtf ? ContentRtf : ContentXml; }
int RemovedFlags(bool rtf, int level) { return rtf ? SegRtfRemoved : XmlFlags(level); }
int UndoneFlags(bool rtf, int level) {
    return rtf ? SegRtfRemoved : level == 2 ? SegXml2Removed : SegXml1Removed | SegXml2Removed;
}

// Strips the tags from a text that holds its own copy; false when RTF removal finds no RTF to remove.
bool StripOwnText(CStrW& text, bool rtf, int level) {
    if (rtf)
        return RemoveRtfCodes(text) != 0;
    RemoveXmlFromOwnText(text, level);
    return true;
}

} // namespace

int CTmxModel::RemoveUnitTags(int t, bool target, bool rtf, int level) {
    const int index = ResolveUnitIndex(t);
    TmxTuRecord* u = LiveUnit(index);
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    if (flags & SegEdited) {
        CSparseTextArray& edited = target ? EditedTargets : EditedSources;
        const std::u16string_view kept = edited.GetAt(index);
        CStrW text(kept.data(), 0, int(kept.size()));
        if (!StripOwnText(text, rtf, level))
            return 0;
        edited.SetAt(index, text);
    } else if (!((target ? u->TargetContent : u->SourceContent) & ContentBit(rtf))) {
        return 0;
    }
    flags |= RemovedFlags(rtf, level);
    return 1;
}

int CTmxModel::UndoUnitTags(int t, bool target, bool rtf, int level) {
    TmxTuRecord* u = LiveUnit(ResolveUnitIndex(t));
    if (!u)
        return 0;
    int& flags = target ? u->TargetFlags : u->SourceFlags;
    if ((flags & SegEdited) || !((target ? u->TargetContent : u->SourceContent) & ContentBit(rtf)))
        return 0;
    flags &= ~UndoneFlags(rtf, level);
    return 1;
}

int CTmxModel::RemoveUnitSourceRtf(int t) { return RemoveUnitTags(t, false, true, 0); }
int CTmxModel::RemoveUnitTargetRtf(int t) { return RemoveUnitTags(t, true, true, 0); }
int CTmxModel::UndoUnitSourceRtf(int t) { return UndoUnitTags(t, false, true, 0); }
int CTmxModel::UndoUnitTargetRtf(int t) { return UndoUnitTags(t, true, true, 0); }
int CTmxModel::RemoveUnitSourceXml(int t, int level) { return RemoveUnitTags(t, false, false, level); }
int CTmxModel::RemoveUnitTargetXml(int t, int level) { return RemoveUnitTags(t, true, false, level); }
int CTmxModel::UndoUnitSourceXml(int t, int level) { return UndoUnitTags(t, false, false, level); }
int CTmxModel::UndoUnitTargetXml(int t, int level) { return UndoUnitTags(t, true, false, level); }

void CTmxModel::RemoveRowTags(int r, bool target, bool rtf, int level) {
    TmxRowItem* row = RowAt(r);
    if (!row)
        return;
    if (row->Kind == RowKindUnit) {
        if (row->Ref != -1)
            RemoveUnitTags(row->Ref, target, rtf, level);
        return;
    }
    CStrW* own = InsertedText(*row, target);
    if (!own)
        return;
    // Stripped on a copy, which then takes the text's place: memory that runs out leaves the text as it was.
    CStrW text(*own);
    if (StripOwnText(text, rtf, level)) {
        *own = std::move(text);
        (target ? row->TargetFlags : row->SourceFlags) |= RemovedFlags(rtf, level);
    }
}

// Inserted rows hold their own texts: what was removed from them stays removed.
void CTmxModel::UndoRowTags(int r, bool target, bool rtf, int level) {
    const TmxRowItem* row = RowAt(r);
    if (row && row->Kind == RowKindUnit && row->Ref != -1)
        UndoUnitTags(row->Ref, target, rtf, level);
}

void CTmxModel::RemoveRowSourceRtf(int r) { RemoveRowTags(r, false, true, 0); }
void CTmxModel::RemoveRowTargetRtf(int r) { RemoveRowTags(r, true, true, 0); }
void CTmxModel::UndoRowSourceRtf(int r) { UndoRowTags(r, false, true, 0); }
void CTmxModel::UndoRowTargetRtf(int r) { UndoRowTags(r, true, true, 0); }
void CTmxModel::RemoveRowSourceXml(int r, int level) { RemoveRowTags(r, false, false, level); }
void CTmxModel::RemoveRowTargetXml(int r, int level) { RemoveRowTags(r, true, false, level); }
void CTmxModel::UndoRowSourceXml(int r, int level) { UndoRowTags(r, false, false, level); }
void CTmxModel::UndoRowTargetXml(int r, int level) { UndoRowTags(r, true, false, level); }

// ---- All rows (hidden ones included) ----

void CTmxModel::TagsAllRows(void (CTmxModel::*operation)(int, bool, bool, int), bool rtf, int level) {
    for (int r = 0; r < GetRowCount(); ++r) {
        (this->*operation)(r, false, rtf, level);
        (this->*operation)(r, true, rtf, level);
    }
}

void CTmxModel::RemoveRtfAllRows() { TagsAllRows(&CTmxModel::RemoveRowTags, true, 0); }
void CTmxModel::UndoRtfAllRows() { TagsAllRows(&CTmxModel::UndoRowTags, true, 0); }
void CTmxModel::RemoveXmlAllRows(int level) { TagsAllRows(&CTmxModel::RemoveRowTags, false, level); }
void CTmxModel::UndoXmlAllRows(int level) { TagsAllRows(&CTmxModel::UndoRowTags, false, level); }
