// Pieces shared by the TMX writers and the text exports: the target check, the row walk with its progress and
// split marks, the lines of the loaded file, and the values put into inserted units.
#pragma once

#include <cstddef>

#include "text/files.h"
#include "text/str.h"
#include "text/system.h"
#include "text/textutil.h"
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
