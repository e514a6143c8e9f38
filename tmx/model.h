// The TMX model: one opened TMX file seen through one language pair. The file stays mapped and indexed by
// lines; a unit is a record of line numbers into it with change flags, a row is a unit or an inserted row.
// Edited texts and inserted rows are kept beside the mapped text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "text/mappedfile.h"
#include "text/ptrarray.h"
#include "text/str.h"

// Flag word of one segment.
enum SegmentFlag : int {
    SegDeleted = 1,      // the unit is deleted (set on both segments together)
    SegEdited = 2,       // the text is the edited text kept beside the file
    SegRtfRemoved = 4,   // RTF tags are removed
    SegXml1Removed = 8,  // XML tags are removed, level 1
    SegXml2Removed = 16, // XML tags are removed, level 2 (only with level 1)
};

// Content word of one segment, set by the loader.
enum ContentFlag : int {
    ContentRtf = 1, // the text holds "{\"
    ContentXml = 2, // the text holds '<' and '>', or '&' and ';'
};

inline constexpr int MarkBit = 1; // bit of a mark word: picked by the custom filter or the split export

enum RowKind : int {
    RowKindUnit = 1,     // a unit of the file
    RowKindInserted = 2, // an inserted row
};

// How CTmxModel::LoadTmx shares the walk over the body of a large file among threads: at most `threads` (0: as
// many as the processor has, up to 4), and one thread for a body of fewer than `minLines` lines.
struct TmxLoadThreads {
    int threads = 0;
    int minLines = 20000;
};

// Progress of a long operation: (step, total, flag); flag 1 while running, the final call has step -1, flag 0.
using TmxProgress = std::function<void(int step, int total, int flag)>;

// One unit of the file.
struct TmxTuRecord {
    int32_t TuLine = -1;        // line of the unit's tu start tag
    int32_t EndLine = -1;       // line of its "</tu>"
    int32_t SourceSegLine = -1; // line of the source segment; -1 when the variant has none
    int32_t TargetSegLine = -1;
    int32_t SourceFlags = 0;    // SegmentFlag bits
    int32_t TargetFlags = 0;
    int32_t SourceContent = 0;  // ContentFlag bits
    int32_t TargetContent = 0;
    int32_t Mark = 0;           // MarkBit
    uint32_t AttributeBits = 0; // presence of AttributeNames 0 to 31 (later names: CTmxModel::HasUnitAttribute)
    uint32_t PropBits = 0;      // presence of PropTypes 0 to 31
};

// What opening keeps of the file it read (PrepareTmxFile): the text as the rewrite left the file, in private memory
// (the file's stamp with it), the index of its lines when it was made on the way, and the file's languages.
struct TmxOpenText {
    CMappedFile text;
    CLineSpanArray lines;
    bool indexed = false; // lines is the index of text
    CStrArrayW languages;
    int error = 0; // why PrepareTmxFile gave no text (see there)
};

// One grid row.
struct TmxRowItem {
    int32_t Kind = 0;        // RowKind; 0 only in a new, unfilled item
    int32_t Ref = -1;        // unit index (kind 1), InsertedTexts index (kind 2), Rows index (filtered entries)
    int32_t SourceFlags = 0; // kind 2 only
    int32_t TargetFlags = 0;
    int32_t Mark = 0;
};

class CTmxTuRecordArray : public CPtrArrayT<TmxTuRecord> {};

class CTmxRowItemArray : public CPtrArrayT<TmxRowItem> {
  public:
    // Inserts a copy of item (a new item for null) before position i: -1 is before the last element, a
    // position at or past the end appends, any other negative position inserts nothing (0). 1 when inserted.
    int InsertAt(int i, const TmxRowItem* item) {
        if (i == -1)
            i = GetCount() > 0 ? GetCount() - 1 : 0;
        if (i < 0)
            return 0;
        Emplace(i < GetCount() ? i : GetCount(), item);
        return 1;
    }
};

// Texts kept parallel to the units, stored only where a text was set: reading an unset element gives an empty
// text. The slots come in chunks of 4096 elements, made when a text of the chunk is first set, so a file of many
// units costs nothing here until its segments are edited, and a first edit does not pay for a slot per unit. A set
// text is one block of its own: its length, then its units.
class CSparseTextArray {
  public:
    int GetCount() const { return count_; }
    // Appends n empty elements.
    void AddEmpty(int n = 1) { count_ += n; }
    // The units of element t (-1 = the last), valid until it is set again; empty for an unset element or an index
    // out of range.
    std::u16string_view GetAt(int t) const;
    // Stores text at t (-1 = the last); nothing for an index out of range.
    void SetAt(int t, const CStrW& text);
    void RemoveAll() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        count_ = 0;
    }

  private:
    static constexpr int kChunkBits = 12;
    static constexpr int kChunkSize = 1 << kChunkBits;
    using Text = std::unique_ptr<char16_t[]>;
    // Chunk c holds the slots of elements c * kChunkSize onwards; a missing chunk holds only unset elements.
    std::vector<std::unique_ptr<Text[]>> chunks_;
    int count_ = 0;
};

class CTmxModel {
  public:
    CTmxModel();
    CTmxModel(const CTmxModel&) = delete;
    CTmxModel& operator=(const CTmxModel&) = delete;
    ~CTmxModel();

    // == Lifecycle ==
    // Unmaps the file and empties every array; the seven line indexes -1, ColumnCount 0, the creation
    // attributes -1, the filter off. The three strings keep their values.
    void Close();
    // A file is loaded while File holds at least one line.
    bool IsLoaded() const { return File.GetLineCount() > 0; }

    // == Loading (loader.cpp) ==
    // Fills the model from a rewritten TMX file for one language pair. 1 when the file was mapped (also when no
    // unit of the pair was found), 0 when it cannot be mapped. progress may be empty. stop (when given) is asked
    // after every progress step; once it answers true the load ends with 0 and the model empty (Close), the file
    // unmapped and unchanged. Memory that runs out (for the copy, its line index or the rows) throws
    // std::bad_alloc: the caller closes the model.
    int LoadTmx(const CStrW& path, const CStrW& sourceLanguage, const CStrW& targetLanguage,
                const TmxProgress& progress = {}, const std::function<bool()>& stop = {});
    // The same from the copy of the file at path that opening read (PrepareTmxFile), which the model takes over with
    // its line index (open.text is closed afterwards); 0 when the copy holds nothing.
    int LoadTmx(TmxOpenText& open, const CStrW& path, const CStrW& sourceLanguage, const CStrW& targetLanguage,
                const TmxProgress& progress = {}, const std::function<bool()>& stop = {});

    // How the loads of this model use threads; whatever it is set to, a load gives the same model.
    TmxLoadThreads LoadThreads;

    // == Unit attributes, props and columns (loader.cpp) ==
    int GetUnitTuLine(int t, CStrW& out) const;
    int ParseUnitAttributes(int t, CStrArrayTable& table) const;
    int ParseRowAttributes(int r, CStrArrayTable& table) const;
    int ParseUnitProps(int t, CStrArrayTable& table) const;
    int ParseRowProps(int r, CStrArrayTable& table) const;
    int GetRowAttribute(int r, const CStrW& name, CStrW& out) const;
    // The text of grid column `column` (0 source, 1 target, then AttributeNames, then PropTypes) of row r.
    void GetRowCellText(int column, CStrW& out, int r) const;
    // While the filter is on, the cell of the row behind entry v of FilteredRows; else an empty text.
    void GetFilteredRowCellText(int v, int column, CStrW& out) const;
    // Presence of AttributeNames[k] / PropTypes[k] on unit t, for every k.
    bool HasUnitAttribute(int t, int k) const;
    bool HasUnitProp(int t, int k) const;

    // == Segment texts (segtext.cpp) ==
    // Every read of a segment's text goes through these: the unit's text as shown (the edited text, or its seg
    // line read from the file and cleaned by its flags); 1, or 0 with an empty text for an invalid or deleted unit.
    int GetUnitSourceText(int t, CStrW& out) const;
    int GetUnitTargetText(int t, CStrW& out) const;
    // Row forms: a unit row reads its unit, an inserted row its own texts.
    int GetRowSourceText(int r, CStrW& out) const;
    int GetRowTargetText(int r, CStrW& out) const;
    // The raw seg line `line` of the file (an empty text for -1 or a line out of range), without allocating when
    // out is large enough.
    void ReadSegmentLine(int line, CStrW& out) const;

    // == Row accessors ==
    // Row access: the item of row r (-1 = the last), or null when r is out of range. Every row operation reads
    // rows through this; filtered views map their entries onto it.
    const TmxRowItem* RowAt(int r) const;
    TmxRowItem* RowAt(int r);
    // The record of unit t (-1 = the last), or null when t is out of range.
    const TmxTuRecord* UnitAt(int t) const;
    TmxTuRecord* UnitAt(int t);
    int GetRowCount() const { return Rows.GetCount(); }
    int GetUnitCount() const { return Units.GetCount(); }

    int GetRowMark(int r) const;
    void SetRowMark(int r, int value);
    int GetRowSourceFlags(int r) const;
    int GetRowTargetFlags(int r) const;
    int GetRowSourceContentFlags(int r) const;
    int GetRowTargetContentFlags(int r) const;

    // == View rows (FilteredRows entries while FilterActive, else rows) ==
    int GetViewRowCount() const;
    int GetFilteredRowCount() const;
    // The row index behind view row v (-1 = the last view row), or -1 when v or its entry is out of range.
    int ViewRowToRow(int v) const;
    int GetViewRowKind(int v) const;
    int GetViewRowRef(int v) const;
    int RemoveRowFromView(int v);

    // == Changes and marks ==
    int HasChanges() const;
    void ClearRowMarks();
    void MarkRowForSplit(int v);
    void ClearTuMarks();

    // == Members ==
    CTmxTuRecordArray Units;
    CTmxRowItemArray Rows;
    CMappedLineReader File;
    // Per inserted row: element 0 source, element 1 target, 2 the creation date and 3 the user its unit is written
    // with (fixed when the row is inserted).
    CStrArrayTable InsertedTexts;
    CSparseTextArray EditedSources; // parallel to Units
    CSparseTextArray EditedTargets;
    CStrW SourceLanguage;
    CStrW TargetLanguage;
    CStrW Path;
    CStrArrayW AttributeNames;
    CStrArrayW PropTypes;
    int32_t BodyLine = -1;
    int32_t BodyEndLine = -1;
    int32_t FontTableFirstLine = -1;
    int32_t FontTableLastLine = -1;
    int32_t StyleSheetFirstLine = -1;
    int32_t StyleSheetLastLine = -1;
    int32_t HeaderEndLine = -1;
    int32_t ColumnCount = 0;
    int32_t CreationDateAttr = -1;
    int32_t CreationIdAttr = -1;
    int32_t FilterActive = 0;
    CTmxRowItemArray FilteredRows; // entries' Ref: index into Rows

    // ==== Segment editing and tag removal (segedit.cpp), row editing (rowedit.cpp) ====
    // Indexes: t a unit, r a row, v a view row; -1 the last. Invalid indexes give 0 (an empty text) and change
    // nothing. Every row is reached through RowAt, every view row through ViewRowToRow.

    // View-row forms of the text getters and setters.
    int GetViewRowSourceText(int v, CStrW& out) const;
    int GetViewRowTargetText(int v, CStrW& out) const;
    // The first `limit` units of the text that the getter of that side gives (all of it when shorter), without
    // copying the rest of a long segment where its tags need no cleaning; 1, or 0 as the getter.
    int GetViewRowTextHead(int v, bool target, int limit, CStrW& out) const {
        return GetViewRowText(v, target, out, limit);
    }
    // Editing: the text is first made well-formed segment content (MakeWellFormedSegmentContent), unless the
    // segment's XML tags are removed (its text is then plain text). A text that differs from the one shown becomes
    // the segment's edited text (SegEdited); the other flags stay. 0 for an invalid or deleted unit. Inserted rows
    // take the text without comparing.
    int SetUnitSourceText(int t, const CStrW& text);
    int SetUnitTargetText(int t, const CStrW& text);
    int SetRowSourceText(int r, const CStrW& text);
    int SetRowTargetText(int r, const CStrW& text);
    int SetViewRowSourceText(int v, const CStrW& text);
    int SetViewRowTargetText(int v, const CStrW& text);
    // The view-row setters when shown is the text the getter of the same view row and side gives now: the edit
    // is compared with it instead of reading the text again.
    int SetViewRowText(int v, bool target, const CStrW& text, const CStrW& shown);

    // Tag removal on one unit: an unedited segment with such content only gets its flag (undone by the Undo
    // forms); an edited one has its text stripped for good. Level 1 or 2 for XML. 1 when something was done.
    int RemoveUnitSourceRtf(int t);
    int RemoveUnitTargetRtf(int t);
    int UndoUnitSourceRtf(int t);
    int UndoUnitTargetRtf(int t);
    int RemoveUnitSourceXml(int t, int level);
    int RemoveUnitTargetXml(int t, int level);
    int UndoUnitSourceXml(int t, int level);
    int UndoUnitTargetXml(int t, int level);
    // Row forms: a unit row works on its unit; an inserted row strips its own text (the Undo forms leave it).
    void RemoveRowSourceRtf(int r);
    void RemoveRowTargetRtf(int r);
    void UndoRowSourceRtf(int r);
    void UndoRowTargetRtf(int r);
    void RemoveRowSourceXml(int r, int level);
    void RemoveRowTargetXml(int r, int level);
    void UndoRowSourceXml(int r, int level);
    void UndoRowTargetXml(int r, int level);
    // Every row of Rows, hidden ones included, source then target.
    void RemoveRtfAllRows();
    void UndoRtfAllRows();
    void RemoveXmlAllRows(int level);
    void UndoXmlAllRows(int level);

    // Row editing. DeleteUnit marks both segments deleted and drops the edited texts; DeleteRow removes the row
    // (deleting its unit). InsertRow adds an inserted row, its texts made well-formed segment content, before row
    // r (-1: before the last; -2 or r at or past the end: after the last; other negative r: 0). Restoring sets a
    // segment's flag word to 0 (a deleted unit stays deleted); an inserted row keeps its texts (escaped, when their
    // XML tags were removed). Deleting and inserting rows keep FilteredRows on their rows: a deleted row's entry
    // goes, the later entries follow their rows.
    int DeleteUnit(int t);
    int DeleteRow(int r);
    int InsertRow(int r, const CStrW& source, const CStrW& target);
    // The creation date ("YYYYMMDDThhmmssZ") or user (user set) of an inserted row, as taken when it was inserted;
    // null for other rows.
    const CStrW* InsertedCreation(const TmxRowItem& row, bool user) const;
    int RestoreUnitSource(int t);
    int RestoreUnitTarget(int t);
    int RestoreRowSource(int r);
    int RestoreRowTarget(int r);
    void RestoreAllRows();

  private:
    int ResolveUnitIndex(int t) const;
    TmxTuRecord* LiveUnit(int t);
    CStrW* InsertedText(const TmxRowItem& row, bool target);
    // shown: the unit's (row's) text as its getter gives it now, or null to read it.
    int SetUnitText(int t, bool target, const CStrW& text, const CStrW* shown = nullptr);
    int SetRowText(int r, bool target, const CStrW& text, const CStrW* shown = nullptr);
    // Tag removal and its undoing: RTF (rtf set) or XML tags of the given level.
    int RemoveUnitTags(int t, bool target, bool rtf, int level);
    int UndoUnitTags(int t, bool target, bool rtf, int level);
    void RemoveRowTags(int r, bool target, bool rtf, int level);
    void UndoRowTags(int r, bool target, bool rtf, int level);
    // Runs a row form on both segments of every row.
    void TagsAllRows(void (CTmxModel::*operation)(int, bool, bool, int), bool rtf, int level);
    int RestoreUnit(int t, bool target);
    int RestoreRow(int r, bool target);
    // ==== end of segment and row editing ====

  public:
    // ==== Filtered rows and standard filters (filteredrows.cpp) ====
    // i is an entry of FilteredRows (-1 the last). While the filter is off or the list is empty, the twins give
    // 0 and change nothing; for an entry out of range they give 0 (the word readers -1). Otherwise each runs the
    // row form on the row behind the entry and gives its result (1 for the row forms without one).
    int GetFilteredRowSourceText(int i, CStrW& out) const; // out emptied first
    int GetFilteredRowTargetText(int i, CStrW& out) const;
    int SetFilteredRowSourceText(int i, const CStrW& text);
    int SetFilteredRowTargetText(int i, const CStrW& text);
    int RemoveFilteredRowSourceRtf(int i);
    int RemoveFilteredRowTargetRtf(int i);
    int UndoFilteredRowSourceRtf(int i);
    int UndoFilteredRowTargetRtf(int i);
    int RemoveFilteredRowSourceXml(int i, int level);
    int RemoveFilteredRowTargetXml(int i, int level);
    int UndoFilteredRowSourceXml(int i, int level);
    int UndoFilteredRowTargetXml(int i, int level);
    int RestoreFilteredRowSource(int i);
    int RestoreFilteredRowTarget(int i);
    int ParseFilteredRowAttributes(int i, CStrArrayTable& table) const; // table emptied first
    int ParseFilteredRowProps(int i, CStrArrayTable& table) const;
    int GetFilteredRowAttribute(int i, const CStrW& name, CStrW& out) const; // out left alone when off
    int GetFilteredRowMark(int i) const;
    void SetFilteredRowMark(int i, int value);
    int GetFilteredRowSourceFlags(int i) const;
    int GetFilteredRowTargetFlags(int i) const;
    int GetFilteredRowFlags(int i) const; // source flags OR target flags
    int GetFilteredRowSourceContentFlags(int i) const;
    int GetFilteredRowTargetContentFlags(int i) const;
    // The row forms on every shown row in list order, source before target; nothing while off.
    void RemoveRtfAllFilteredRows();
    void UndoRtfAllFilteredRows();
    void RemoveXmlAllFilteredRows(int level);
    void UndoXmlAllFilteredRows(int level);
    void RestoreAllFilteredRows();

    // Deletes the row behind entry i and drops the entry; the later entries follow their rows down. 0 while off
    // or out of range, else DeleteRow's result.
    int DeleteFilteredRow(int i);
    // Inserts a new row just before the row that entry i shows (i at or past the end, or -2: just after the last
    // shown row) and shows it at position i. With the filter on and no entries the row is appended to the model
    // and shown; with the filter off it is appended to the model only. 0 when nothing was inserted.
    int InsertFilteredRow(int i, const CStrW& source, const CStrW& target);

    // Turns the filter off and empties the list.
    void ClearFilter();
    // Builds the list from the rows that markRows marks (MarkBit): the filter goes off and every mark is cleared,
    // markRows runs, every marked row is listed in row order, and the marks are cleared again (so a later split
    // export starts from clear marks). 1 when the filter is on with at least one row; 0 when no row was marked,
    // the filter then off. When markRows answers false (stopped), the marks are cleared and the filter and its
    // list are as they were before; 0. A model without rows: 0, nothing changes. Where memory runs out (std::bad_alloc
    // from markRows or the list), the filter, its list and the marks are as they were before, and it is thrown on.
    int FilterMarkedRows(const std::function<bool()>& markRows);
    // Shows the rows that pass standard filter n (StandardFilter): 1 with the filter on (also with no row
    // passing), or 1 with the filter off for StdFilterNone; 0 and the filter off for n out of range; a model
    // without rows: 0, nothing changes. Where memory for the list runs out, the filter and its list are as they were
    // and std::bad_alloc is thrown on.
    int ApplyStandardFilter(int n);

  private:
    // The row behind entry i; FilteredOff while off, -1 out of range.
    static constexpr int FilteredOff = -2;
    int FilteredEntryRow(int i) const;
    int FilteredRowWord(int i, int (CTmxModel::*read)(int) const) const;
    int OnFilteredRow(int i, void (CTmxModel::*operation)(int));
    int OnFilteredRow(int i, void (CTmxModel::*operation)(int, int), int level);
    // The entry of row r: the row's kind and flag words, Ref r, no mark.
    void SetEntryFromRow(TmxRowItem& entry, int r) const;
    void AddFilteredEntry(int r);
    // Keeps the list on the rows after row r was removed from Rows (delta -1) or a row was inserted at r (+1).
    void RenumberFilteredRows(int r, int delta);

    // ==== end of filtered rows ====

  private:
    void ResetLoadState();
    // limit: at most that many units of the text; a segment whose tags need no cleaning is then read only so far.
    int GetUnitText(int t, bool target, CStrW& out, int limit = INT32_MAX) const;
    int GetRowText(int r, bool target, CStrW& out, int limit = INT32_MAX) const;
    int GetViewRowText(int v, bool target, CStrW& out, int limit = INT32_MAX) const;
    // Cleans an unedited segment text by its flag word (tag removal).
    void CleanSegmentText(int flags, CStrW& text) const;
    static bool HasPresenceBit(const std::vector<uint64_t>& extra, uint32_t bits, int t, int k);
    // The walk of LoadTmx over File, which is open.
    int Load(const CStrW& path, const CStrW& sourceLanguage, const CStrW& targetLanguage, const TmxProgress& progress,
             const std::function<bool()>& stop);

    // Presence of names 32 and later: (unit << 32 | name index), in unit order.
    std::vector<uint64_t> extraAttributeBits_;
    std::vector<uint64_t> extraPropBits_;
    friend class CTmxLoader;
};

// The standard filters, numbered as the settings store them.
enum StandardFilter : int {
    StdFilterNone = 0,        // no filter: the filter is turned off
    StdFilterChanged = 1,     // (source OR target flags) has SegEdited
    StdFilterNotChanged = 2,  // ... has SegEdited clear
    StdFilterAdded = 3,       // an inserted row
    StdFilterNotAdded = 4,    // not an inserted row
    StdFilterModified = 5,    // a flag set, or an inserted row
    StdFilterNotModified = 6, // no flag set and not an inserted row
    StdFilterCount = 7,
};

// Their names as the filter choice lists them, in number order.
inline constexpr const char16_t* StandardFilterNames[StdFilterCount] = {
    u"None", u"Changed", u"Not Changed", u"Added", u"Not Added", u"Modified", u"Not Modified"};

// The current UTC time as "YYYYMMDDThhmmssZ".
CStrW& FormatTmxTimeStamp(CStrW& out);

// The value of the first pair of table whose name equals name ignoring case: 1, or 0 with an empty out.
int FindPairValue(const CStrArrayTable& table, const CStrW& name, CStrW& out);
