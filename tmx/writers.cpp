// The TMX writers. They combine two sources: the lines of the loaded file, which the open-time rewrite left with
// every tag that follows another tag on a line of its own and each segment on one line, and the rows of the model
// with their edits, deletions, insertions and tag removals. Lines of the file are copied with their leading and
// trailing spaces and tabs removed; segment lines of written units are regenerated from the model's texts;
// inserted rows are written from templates.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tmx/linematch.h"
#include "tmx/unitscan.h"
#include "tmx/writers.h"
#include "tmx/writerutil.h"

using namespace tmxwrite;

namespace {

constexpr int kXmlRemoved = SegXml1Removed | SegXml2Removed;

// ---- Variant lines ----

// The variant tests of a trimmed line: whether it is a variant line, a variant of the source language, a variant
// of the target language. A file repeats the same few lines that start variants, so the results for the last
// lines seen are kept.
class VariantLines {
  public:
    enum { Variant = 1, Source = 2, Target = 4 };

    VariantLines(const CStrW& source, const CStrW& target) : source_(source), target_(target) {}

    int Classify(const char16_t* p, int n) {
        // Every test needs a line that starts with "<tuv ".
        if (!tmx_lines::LowerStartsWith(tmx_lines::Span{p, n}, u"<tuv "))
            return 0;
        if (n < 6 || n > kLongest)
            return Compute(p, n);
        Entry& entry = entries_[(size_t(n) * 31 + p[n - 2] + p[n - 4] * 7u + p[n - 6] * 13u) % kEntries];
        const std::u16string_view line(p, size_t(n));
        if (!entry.used || entry.line != line) {
            entry.line = line;
            entry.tests = Compute(p, n);
            entry.used = true;
        }
        return entry.tests;
    }

  private:
    static constexpr int kLongest = 128;
    static constexpr size_t kEntries = 16;

    // A variant line is a tuv start tag that carries a language (xml:lang, else lang); its language is that code.
    int Compute(const char16_t* p, int n) const {
        tmx_lines::Span code;
        if (!tmx_lines::VariantLanguage(tmx_lines::Span{p, n}, code))
            return 0;
        return Variant | (Is(code, source_) ? Source : 0) | (Is(code, target_) ? Target : 0);
    }
    static bool Is(tmx_lines::Span code, const CStrW& language) {
        return tmx_lines::SameLanguage(code, language.GetBuffer(), language.GetLength());
    }

    struct Entry {
        std::u16string line;
        int tests = 0;
        bool used = false;
    };
    const CStrW& source_;
    const CStrW& target_;
    Entry entries_[kEntries];
};

// ---- The writer ----

// The languages a variant-selecting writer keeps.
enum Selection { SelectSource = 1, SelectTarget = 2, SelectPair = 3 };

class TmxWriter {
  public:
    TmxWriter(const CTmxModel& model, const TmxProgress& progress)
        : model_(model), lines_(model), progress_(progress), variants_(model.SourceLanguage, model.TargetLanguage) {}

    int WriteFull(const CStrW& path);
    int WriteSelected(const CStrW& path, Selection selection, const TmxRowRange* range);

  private:
    // Lines [first, last], trimmed, empty ones kept or left out.
    void CopyLines(int first, int last, bool keepEmpty) {
        for (int k = std::max(first, 0); k <= last && k < lines_.count; ++k)
            out_.PutTrimmedLine(lines_.Text(k), lines_.Length(k), !keepEmpty);
    }
    // The lines from "</body>" to the last line of the file, trimmed, empty ones left out; nothing when the file
    // has no "</body>" line.
    void CopyTrailer() {
        if (model_.BodyEndLine >= 0)
            CopyLines(model_.BodyEndLine, lines_.count - 1, false);
    }
    int BodyEnd() const { return model_.BodyEndLine >= 0 ? model_.BodyEndLine : lines_.count; }

    void CopyStretch(int first, int last, const ProgressTicker* perLine);
    void WriteDeletedUnit(const TmxTuRecord& unit);
    void WriteUnitLines(int t, const TmxTuRecord& unit);
    void WriteSelectedUnitLines(int t, const TmxTuRecord& unit, Selection selection);
    void WriteSegment(int t, bool target, int flags);
    // Each line break of the text (CR LF, CR or LF) is written as "&#10;", as the open-time rewrite writes one: the
    // segment stays on its line, so a saved file is in the loader's layout already. The start tag is "<seg>", or
    // startTag when that is given (a start tag with attributes, kept as the file holds it).
    void WriteSegmentText(std::u16string_view text, int flags, tmx_lines::Span startTag = {}) {
        if (startTag.n > 0)
            out_.Put(startTag.p, size_t(startTag.n));
        else
            out_.PutLiteral(u"<seg>");
        const char16_t* p = text.data();
        const char16_t* const end = p + text.size();
        for (;;) {
            const char16_t* q = tmx_scan::FindAnyOf(p, end, u'\r', u'\n', u'\n');
            if (flags & kXmlRemoved)
                out_.PutXmlEscaped(p, size_t(q - p), false);
            else
                out_.Put(p, size_t(q - p));
            if (q == end)
                break;
            out_.PutLiteral(u"&#10;");
            p = q + (*q == u'\r' && q + 1 < end && q[1] == u'\n' ? 2 : 1);
        }
        out_.PutLiteral(u"</seg>\r\n");
    }
    void WriteSegmentText(const CStrW& text, int flags, tmx_lines::Span startTag = {}) {
        WriteSegmentText(std::u16string_view(text.GetBuffer(), size_t(text.GetLength())), flags, startTag);
    }
    void FindMissingSegments(const TmxTuRecord& unit, Selection selection);
    bool TakeMissingSegmentLine(int t, const TmxTuRecord& unit, int k);
    void WriteInsertedUnit(int r, Selection selection);
    void WriteInsertedVariant(const CStrW& language, const CStrW& text, int flags, bool last);

    const CTmxModel& model_;
    FileLines lines_;
    const TmxProgress& progress_;
    VariantLines variants_;
    CUtf16OutFile out_;
    CStrW text_;
    CStrW stamp_;
    UserName user_;
    // The units flagged deleted, in file order, and the first of them not yet behind the copied stretches.
    std::vector<int> deleted_;
    size_t nextDeleted_ = 0;
    // The variant lines of the unit being written whose edited segment has no seg line (source, target; -1 for
    // none), and where the walk over the unit's lines stands with such a segment.
    int missingTuv_[2] = {-1, -1};
    enum class Missing { None, Awaiting, Replacing } missingState_ = Missing::None;
    bool missingTarget_ = false;
};

void TmxWriter::CopyStretch(int first, int last, const ProgressTicker* perLine) {
    first = std::max(first, 0);
    last = std::min(last, lines_.count - 1);
    // Units are in file order, so the deleted units of later stretches lie behind those of earlier ones.
    while (nextDeleted_ < deleted_.size() && model_.UnitAt(deleted_[nextDeleted_])->TuLine < first)
        ++nextDeleted_;
    for (int k = first; k <= last; ++k) {
        if (perLine)
            perLine->Before(k);
        if (nextDeleted_ < deleted_.size()) {
            const TmxTuRecord& unit = *model_.UnitAt(deleted_[nextDeleted_]);
            if (unit.TuLine == k) {
                ++nextDeleted_;
                WriteDeletedUnit(unit);
                k = std::max(k, unit.EndLine);
                continue;
            }
        }
        out_.PutTrimmedLine(lines_.Text(k), lines_.Length(k), true);
    }
}

// A deleted unit disappears unless it holds a variant of a third language; then it stays with all its lines but
// the target language's variant, its segment lines as the file holds them.
void TmxWriter::WriteDeletedUnit(const TmxTuRecord& unit) {
    const int first = std::max(unit.TuLine, 0);
    const int last = std::min(unit.EndLine, lines_.count - 1);
    bool third = false;
    for (int k = first; k < last && !third; ++k) {
        const char16_t* p = lines_.Text(k);
        int n = lines_.Length(k);
        TrimSpacesTabs(p, n);
        third = variants_.Classify(p, n) == VariantLines::Variant;
    }
    if (!third)
        return;
    bool dropping = false;
    for (int k = first; k <= last; ++k) {
        const char16_t* p = lines_.Text(k);
        int n = lines_.Length(k);
        TrimSpacesTabs(p, n);
        if (dropping) {
            dropping = !tmx_lines::IsEndTagLine(tmx_lines::Span{p, n}, u"tuv", true);
            continue;
        }
        if (variants_.Classify(p, n) & VariantLines::Target) {
            dropping = true;
            continue;
        }
        if (n > 0)
            out_.PutLine(p, size_t(n));
    }
}

void TmxWriter::WriteSegment(int t, bool target, int flags) {
    const TmxTuRecord* unit = model_.UnitAt(t);
    const tmx_lines::Span line = TrimmedLine(lines_, unit ? (target ? unit->TargetSegLine : unit->SourceSegLine) : -1);
    if (flags == 0) {
        // The model reads such a line with flag word 0 as the text between its tags, so its regenerated line is the
        // line itself.
        tmx_lines::Span inner;
        if (tmx_lines::PlainSegmentLine(line, false, inner)) {
            out_.PutLine(line.p, size_t(line.n));
            return;
        }
    }
    // A start tag with attributes stays as the file holds it.
    const int startLength = tmx_lines::SegStartTagLength(line);
    const tmx_lines::Span startTag{line.p, startLength > 5 ? startLength : 0};
    if ((flags & SegEdited) && unit && !((unit->SourceFlags | unit->TargetFlags) & SegDeleted)) {
        // The edited text as the model keeps it (what GetUnitText gives), without a copy.
        WriteSegmentText(target ? model_.EditedTargets.GetAt(t) : model_.EditedSources.GetAt(t), flags, startTag);
        return;
    }
    if (target)
        model_.GetUnitTargetText(t, text_);
    else
        model_.GetUnitSourceText(t, text_);
    WriteSegmentText(text_, flags, startTag);
}

// An edited segment whose variant has no seg line ("<seg/>", a seg element spread over lines, or no seg element)
// reads as the edited text: its line takes the place of the variant's seg element, or goes before the line that
// ends the variant ("</tuv>", the next tuv tag or "</tu>") when it has none. The variant is the one the loader took,
// the last variant line of its language.
void TmxWriter::FindMissingSegments(const TmxTuRecord& unit, Selection selection) {
    missingTuv_[0] = missingTuv_[1] = -1;
    missingState_ = Missing::None;
    const bool source = (selection & SelectSource) && unit.SourceSegLine < 0 && (unit.SourceFlags & SegEdited);
    const bool target = (selection & SelectTarget) && unit.TargetSegLine < 0 && (unit.TargetFlags & SegEdited);
    if (!source && !target)
        return;
    for (int k = std::max(unit.TuLine + 1, 0); k < unit.EndLine && k < lines_.count; ++k) {
        const char16_t* p = lines_.Text(k);
        int n = lines_.Length(k);
        TrimSpacesTabs(p, n);
        const int tests = variants_.Classify(p, n);
        if (tests & VariantLines::Source) {
            if (source)
                missingTuv_[0] = k;
        } else if (target && (tests & VariantLines::Target)) {
            missingTuv_[1] = k;
        }
    }
}

// Line k of a unit with a missing segment: writes the segment line where it belongs; 1 when line k is part of
// the seg element it replaces (left out), 0 when the caller writes line k as usual.
bool TmxWriter::TakeMissingSegmentLine(int t, const TmxTuRecord& unit, int k) {
    const char16_t* p = lines_.Text(k);
    int n = lines_.Length(k);
    TrimSpacesTabs(p, n);
    const tmx_lines::Span s{p, n};
    if (missingState_ != Missing::None) {
        const int flags = missingTarget_ ? unit.TargetFlags : unit.SourceFlags;
        if (k == unit.EndLine || tmx_lines::IsVariantBoundary(s)) {
            if (missingState_ == Missing::Awaiting)
                WriteSegment(t, missingTarget_, flags);
            missingState_ = Missing::None;
        } else if (missingState_ == Missing::Replacing) {
            if (tmx_lines::LowerContains(s, u"</seg>"))
                missingState_ = Missing::None;
            return true;
        } else if (tmx_lines::LowerStartsWith(s, u"<seg") &&
                   (n == 4 || p[4] == u'>' || p[4] == u'/' || tmx_lines::IsBlank(p[4]))) {
            WriteSegment(t, missingTarget_, flags);
            const bool closed = (p[n - 2] == u'/' && p[n - 1] == u'>') || tmx_lines::LowerContains(s, u"</seg>");
            missingState_ = closed ? Missing::None : Missing::Replacing;
            return true;
        }
    }
    if (k == missingTuv_[0] || k == missingTuv_[1]) {
        missingTarget_ = k == missingTuv_[1];
        missingState_ = Missing::Awaiting;
    }
    return false;
}

// A unit of a row: its lines, the two segment lines regenerated from the model's texts.
void TmxWriter::WriteUnitLines(int t, const TmxTuRecord& unit) {
    const int last = std::min(unit.EndLine, lines_.count - 1);
    FindMissingSegments(unit, SelectPair);
    const bool missing = missingTuv_[0] >= 0 || missingTuv_[1] >= 0;
    for (int k = std::max(unit.TuLine, 0); k <= last; ++k) {
        if (missing && TakeMissingSegmentLine(t, unit, k))
            continue;
        if (k == unit.SourceSegLine)
            WriteSegment(t, false, unit.SourceFlags);
        else if (k == unit.TargetSegLine)
            WriteSegment(t, true, unit.TargetFlags);
        else
            out_.PutTrimmedLine(lines_.Text(k), lines_.Length(k), true);
    }
}

// A unit of a row with only the variants of the selected languages.
void TmxWriter::WriteSelectedUnitLines(int t, const TmxTuRecord& unit, Selection selection) {
    const int last = std::min(unit.EndLine, lines_.count - 1);
    FindMissingSegments(unit, selection);
    const bool missing = missingTuv_[0] >= 0 || missingTuv_[1] >= 0;
    bool dropping = false;
    for (int k = std::max(unit.TuLine, 0); k <= last; ++k) {
        const char16_t* p = lines_.Text(k);
        int n = lines_.Length(k);
        TrimSpacesTabs(p, n);
        if (n == 0)
            continue;
        if (dropping) {
            dropping = !tmx_lines::IsEndTagLine(tmx_lines::Span{p, n}, u"tuv", true);
            continue;
        }
        if (missing && TakeMissingSegmentLine(t, unit, k))
            continue;
        const int tests = variants_.Classify(p, n);
        if (tests & VariantLines::Variant) {
            const bool keep = ((selection & SelectSource) && (tests & VariantLines::Source)) ||
                              ((selection & SelectTarget) && (tests & VariantLines::Target));
            if (keep)
                out_.PutLine(p, size_t(n));
            else
                dropping = true;
        } else if (k == unit.SourceSegLine && (selection & SelectSource)) {
            WriteSegment(t, false, unit.SourceFlags);
        } else if (k == unit.TargetSegLine && (selection & SelectTarget)) {
            WriteSegment(t, true, unit.TargetFlags);
        } else {
            out_.PutLine(p, size_t(n));
        }
    }
}

void TmxWriter::WriteInsertedVariant(const CStrW& language, const CStrW& text, int flags, bool last) {
    out_.PutLiteral(u"<tuv xml:lang=\"");
    out_.PutXmlEscaped(language, true);
    out_.PutLiteral(u"\">\r\n");
    WriteSegmentText(text, flags);
    out_.PutLiteral(u"</tuv>\r\n");
    if (last)
        out_.PutLiteral(u"</tu>\r\n");
}

void TmxWriter::WriteInsertedUnit(int r, Selection selection) {
    const TmxRowItem* row = model_.RowAt(r);
    const CStrW* date = model_.InsertedCreation(*row, false);
    const CStrW* user = model_.InsertedCreation(*row, true);
    out_.PutLiteral(u"<tu creationdate=\"");
    out_.Put(date ? *date : FormatTmxTimeStamp(stamp_));
    out_.PutLiteral(u"\" creationid=\"");
    out_.PutXmlEscaped(user ? *user : user_.Get(), true);
    out_.PutLiteral(u"\">\r\n");
    if (selection & SelectSource) {
        model_.GetRowSourceText(r, text_);
        WriteInsertedVariant(model_.SourceLanguage, text_, row->SourceFlags, selection == SelectSource);
    }
    if (selection & SelectTarget) {
        model_.GetRowTargetText(r, text_);
        WriteInsertedVariant(model_.TargetLanguage, text_, row->TargetFlags, true);
    }
}

int TmxWriter::WriteFull(const CStrW& path) {
    // The loaded file itself may be replaced: the model reads its own copy of the text.
    if (!model_.IsLoaded() || !out_.Open(path))
        return 0;
    for (int t = 0; t < model_.GetUnitCount(); ++t) {
        const TmxTuRecord* unit = model_.UnitAt(t);
        if ((unit->SourceFlags | unit->TargetFlags) & SegDeleted)
            deleted_.push_back(t);
    }
    // Every row of the model, whatever the view shows: hidden rows keep their edits and inserted rows.
    const int n = model_.GetRowCount();
    if (n == 0) {
        const ProgressTicker perLine(progress_, lines_.count);
        CopyStretch(0, lines_.count - 1, &perLine);
        return out_.Close();
    }
    CopyLines(0, model_.BodyLine, true);
    const ProgressTicker ticker(progress_, n);
    int next = model_.BodyLine + 1;
    for (int r = 0; r < n; ++r) {
        ticker.Before(r);
        const TmxRowItem* row = model_.RowAt(r);
        if (row->Kind == RowKindUnit) {
            const TmxTuRecord* unit = model_.UnitAt(row->Ref);
            if (!unit || row->Ref < 0)
                continue;
            CopyStretch(next, unit->TuLine - 1, nullptr);
            next = std::max(next, unit->EndLine + 1);
            if ((unit->SourceFlags | unit->TargetFlags) & SegDeleted)
                WriteDeletedUnit(*unit);
            else
                WriteUnitLines(row->Ref, *unit);
        } else if (row->Kind == RowKindInserted) {
            WriteInsertedUnit(r, SelectPair);
        }
    }
    CopyStretch(next, BodyEnd() - 1, nullptr);
    CopyTrailer();
    return out_.Close();
}

int TmxWriter::WriteSelected(const CStrW& path, Selection selection, const TmxRowRange* range) {
    const int n = model_.GetViewRowCount();
    if (n == 0 || !model_.IsLoaded() || IsLoadedFile(model_, path) || !out_.Open(path))
        return 0;
    CopyLines(0, model_.BodyLine, true);
    const ViewRowSpan rows = ClipRange(model_, range);
    const ProgressTicker ticker(progress_, rows.Count());
    for (int v = rows.first; v < rows.end; ++v) {
        ticker.Before(v - rows.first);
        const int r = WrittenRow(model_, v, range != nullptr);
        if (r < 0)
            continue;
        const TmxRowItem* row = model_.RowAt(r);
        if (row->Kind == RowKindUnit) {
            if (const TmxTuRecord* unit = row->Ref >= 0 ? model_.UnitAt(row->Ref) : nullptr)
                WriteSelectedUnitLines(row->Ref, *unit, selection);
        } else if (row->Kind == RowKindInserted) {
            WriteInsertedUnit(r, selection);
        }
    }
    CopyTrailer();
    return out_.Close();
}

} // namespace

int SaveFullTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    return TmxWriter(model, progress).WriteFull(path);
}

int SaveLangPairTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    return TmxWriter(model, progress).WriteSelected(path, SelectPair, nullptr);
}

int SaveSourceLangTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    return TmxWriter(model, progress).WriteSelected(path, SelectSource, nullptr);
}

int SaveTargetLangTmx(const CTmxModel& model, const CStrW& path, const TmxProgress& progress) {
    return TmxWriter(model, progress).WriteSelected(path, SelectTarget, nullptr);
}

int SaveSplitLangPairTmx(const CTmxModel& model, const CStrW& path, TmxRowRange range, const TmxProgress& progress) {
    return TmxWriter(model, progress).WriteSelected(path, SelectPair, &range);
}

int SaveSplitSourceLangTmx(const CTmxModel& model, const CStrW& path, TmxRowRange range,
                           const TmxProgress& progress) {
    return TmxWriter(model, progress).WriteSelected(path, SelectSource, &range);
}

int SaveSplitTargetLangTmx(const CTmxModel& model, const CStrW& path, TmxRowRange range,
                           const TmxProgress& progress) {
    return TmxWriter(model, progress).WriteSelected(path, SelectTarget, &range);
}
