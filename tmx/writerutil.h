// Pieces shared by the TMX writers and the text exports: the target check, the row walk with its progress and
// split marks, the lines of the loaded file, and the values put into inserted units.
#pragma once

#include <algorithm>
#include <cstddef>

#include "text/charclass.h"
#include "text/files.h"
#include "text/lineend.h"
#include "text/str.h"
#include "text/system.h"
#include "text/textutil.h"
#include "tmx/linematch.h"
#include "tmx/model.h"
#include "tmx/outfile.h"
#include "tmx/writers.h"

namespace tmxwrite {

// A writer refuses a target that is the loaded file itself (one device and inode; see IsSameFileW).
inline bool IsLoadedFile(const CTmxModel& model, const CStrW& path) {
    return IsSameFileW(path.GetBuffer(), model.Path.GetBuffer()) != 0;
}

// Line k of the loaded file, without its break; k must be a valid line index.
struct FileLines {
    explicit FileLines(const CTmxModel& model)
        : units(model.File.GetUnits()), spans(model.File.GetLines().GetData()), count(model.File.GetLineCount()) {}
    const char16_t* Text(int k) const { return units + spans[k].start; }
    int Length(int k) const { return spans[k].length; }

    const char16_t* units;
    const LineSpan* spans;
    int count;
};

// Line k of the loaded file without its leading and trailing spaces and tabs; empty for k out of range.
inline tmx_lines::Span TrimmedLine(const FileLines& lines, int k) {
    if (k < 0 || k >= lines.count)
        return {};
    return tmx_lines::Trim(tmx_lines::Span{lines.Text(k), lines.Length(k)});
}

// The source (target) text of row r as CTmxModel::GetRowSourceText (GetRowTargetText) gives it, without copying
// where the text stands as it is: an edited or inserted text in the model, or an unchanged segment in the file.
// Any other text is read into scratch.
inline tmx_lines::Span RowText(const CTmxModel& model, const FileLines& lines, int r, bool target, CStrW& scratch) {
    auto of = [](const CStrW& text) { return tmx_lines::Span{text.GetBuffer(), text.GetLength()}; };
    if (const TmxRowItem* row = model.RowAt(r)) {
        if (row->Kind == RowKindUnit && row->Ref >= 0) {
            const TmxTuRecord* unit = model.UnitAt(row->Ref);
            if (unit && !((unit->SourceFlags | unit->TargetFlags) & SegDeleted)) {
                const int flags = target ? unit->TargetFlags : unit->SourceFlags;
                if (flags & SegEdited) {
                    const std::u16string_view text =
                        target ? model.EditedTargets.GetAt(row->Ref) : model.EditedSources.GetAt(row->Ref);
                    return {text.data(), int(text.size())};
                }
                const tmx_lines::Span line = TrimmedLine(lines, target ? unit->TargetSegLine : unit->SourceSegLine);
                // A line of flag word 0 whose tags stand exactly so is read as the text between them.
                tmx_lines::Span inner;
                if (flags == 0 && tmx_lines::PlainSegmentLine(line, false, inner))
                    return inner;
            }
        } else if (row->Kind == RowKindInserted && row->Ref >= 0 && row->Ref < model.InsertedTexts.GetCount()) {
            const CStrArrayW& texts = *model.InsertedTexts.ElementAt(row->Ref);
            if (texts.GetCount() > (target ? 1 : 0))
                return of(*texts.ElementAt(target ? 1 : 0));
        }
    }
    if (target)
        model.GetRowTargetText(r, scratch);
    else
        model.GetRowSourceText(r, scratch);
    return of(scratch);
}

// Whether a name read from the file equals name ignoring case.
inline bool EqualsNoCase(tmx_lines::Span s, const CStrW& name) {
    if (s.n != name.GetLength())
        return false;
    const char16_t* q = name.GetBuffer();
    for (int i = 0; i < s.n; ++i)
        if (s.p[i] != q[i] && ToLowerUnit(s.p[i]) != ToLowerUnit(q[i]))
            return false;
    return true;
}

// Calls found(name, value) for each attribute pair of unit t's start line, in the order in which
// CTmxModel::ParseUnitAttributes lists them.
template <typename Found> void ScanUnitAttributes(const CTmxModel& model, const FileLines& lines, int t, Found&& found) {
    const TmxTuRecord* unit = model.UnitAt(t);
    if (!unit)
        return;
    const tmx_lines::Span line = TrimmedLine(lines, unit->TuLine);
    const int skip = line.n < 4 ? line.n : 4;
    tmx_lines::ScanAttributePairs(tmx_lines::Span{line.p + skip, line.n - skip > 0 ? line.n - skip - 1 : 0}, found);
}

// Calls found(type, value) for each property of unit t, in the order in which CTmxModel::ParseUnitProps lists
// them.
template <typename Found> void ScanUnitProps(const CTmxModel& model, const FileLines& lines, int t, Found&& found) {
    const TmxTuRecord* unit = model.UnitAt(t);
    if (!unit)
        return;
    for (int k = unit->TuLine + 1; k < unit->EndLine; ++k) {
        const tmx_lines::Span line = TrimmedLine(lines, k);
        if (line.n >= 6 && tmx_lines::LowerStartsWith(line, u"<prop "))
            tmx_lines::ScanPropPairs(line, found);
    }
}

// Puts a date value in the display form of FormatTmxDate with style 1: a TMX date "YYYYMMDDThhmmssZ" as
// "DDMMYYYY, hh:mm:ss", any other value unchanged. out takes Put(units, count) and Put(unit).
template <typename Out> void PutDisplayDate(Out& out, tmx_lines::Span d) {
    if (d.n != 16 || d.p[15] != u'Z' || d.p[8] != u'T') {
        out.Put(d.p, size_t(d.n));
        return;
    }
    out.Put(d.p + 6, 2);
    out.Put(d.p + 4, 2);
    out.Put(d.p, 4);
    out.Put(u", ", 2);
    out.Put(d.p + 9, 2);
    out.Put(u':');
    out.Put(d.p + 11, 2);
    out.Put(u':');
    out.Put(d.p + 13, 2);
}

// Reports progress before item i of total items: at every step-th item and at the last one.
class ProgressTicker {
  public:
    ProgressTicker(const TmxProgress& progress, int total)
        : progress_(progress), total_(total), step_(GetProgressStep(total)) {}
    void Before(int i) const {
        if (progress_ && (i % step_ == 0 || i == total_ - 1))
            progress_(i + 1, total_, 2);
    }

  private:
    const TmxProgress& progress_;
    int total_;
    int step_;
};

// The view rows a writer walks: all of them, or the range of a split part clipped to the view.
struct ViewRowSpan {
    int first = 0;
    int end = 0;
    int Count() const { return end - first; }
};

inline ViewRowSpan ClipRange(const CTmxModel& model, const TmxRowRange* range) {
    const int n = model.GetViewRowCount();
    if (!range)
        return {0, n};
    const int first = range->first < 0 ? 0 : (range->first > n ? n : range->first);
    const int end = range->count < 0 || range->count > n - first ? n : first + range->count;
    return {first, end};
}

// The model row behind view row v that a writer writes, or -1: a split writer passes over rows without MarkBit,
// every writer over deleted rows.
inline int WrittenRow(const CTmxModel& model, int v, bool split) {
    const int r = model.ViewRowToRow(v);
    if (r < 0)
        return -1;
    if (split) {
        const int mark = model.GetRowMark(r);
        if (mark == -1 || !(mark & MarkBit))
            return -1;
    }
    if ((model.GetRowSourceFlags(r) | model.GetRowTargetFlags(r)) & SegDeleted)
        return -1;
    return r;
}

// The user name put into inserted units, read once per writer run.
class UserName {
  public:
    const CStrW& Get() {
        if (!read_) {
            GetUserNameStringW(name_);
            read_ = true;
        }
        return name_;
    }

  private:
    CStrW name_;
    bool read_ = false;
};

} // namespace tmxwrite
