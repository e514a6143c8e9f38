/*
 * Runs a custom filter over every row of the model and sets the mark bit on rows that pass at
 * least one group. Marks are set only after the whole pass and only if it was not stopped, so a
 * stopped run leaves every mark as it was.
 */
#include "filters/customfilter.h"

#include "filters/filterlanguage.h"
#include "text/textutil.h"

void SetUnitMark(CTmxModel& model, int r, int flag) {
    const int mark = model.GetRowMark(r);
    // A mark of -1 is left untouched; otherwise only MarkBit changes and the other bits stay.
    if (mark == -1)
        return;
    model.SetRowMark(r, flag ? (mark | MarkBit) : (mark & ~MarkBit));
}

CustomFilterResult ApplyCustomFilter(CTmxModel& model, CItemList& lines, const TmxProgress& progress,
                                     const std::function<bool()>& stop) {
    CustomFilterResult result;
    CCustomFilter filter(lines);
    result.MalformedLines = filter.MalformedLines();
    const int n = model.GetRowCount();
    std::vector<int> marked;
    int64_t count = 0;
    if (filter.GroupCount() > 0) {
        const int step = GetProgressStep(n);
        CStrW source, target;
        for (int r = 0; r < n; ++r) {
            if (stop && stop()) {
                result.Stopped = true;
                break;
            }
            // For example, with n = 1000 and a step of 100, progress reports rows 1, 101, …, 901
            // and then 1000.
            if (progress && (r % step == 0 || r == n - 1))
                progress(r + 1, n, 1);
            model.GetRowSourceText(r, source);
            model.GetRowTargetText(r, target);
            if (const int passed = filter.PassedGroups(source, target)) {
                count += passed;
                marked.push_back(r);
            }
        }
    }
    result.TooComplexLines = filter.TooComplexLines();
    if (!result.Stopped) {
        for (const int r : marked)
            SetUnitMark(model, r, 1);
        // The count of passed groups is summed in 64 bits and capped at INT32_MAX.
        result.Count = count > INT32_MAX ? INT32_MAX : int32_t(count);
    }
    // The closing call goes out on every run, stopped or not, and also with no groups.
    if (progress)
        progress(-1, 0, 0);
    return result;
}
