// The custom-filter run over a loaded model: marks the rows that pass at least one group of a filter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "text/matchresult.h"
#include "tmx/model.h"

struct CustomFilterResult {
    // (group, row) pairs in which the row passed the group: a row that passes two groups counts twice; 0 when no
    // row passed, the filter read no tag, or the run was stopped.
    int32_t Count = 0;
    // The run was stopped before its end; the marks are as they were before it.
    bool Stopped = false;
    // Filter lines (indexes into the lines as given) whose expression does not compile: it finds nothing.
    std::vector<int> MalformedLines;
    // Filter lines whose expression ran out of its step budget on some row: the condition failed for that row.
    std::vector<int> TooComplexLines;

    bool HasExpressionProblems() const { return !MalformedLines.empty() || !TooComplexLines.empty(); }
};

// Runs the filter given by lines (normalised in place, see NormalizeFilterLines) over every row of the model and
// sets MarkBit on each row that passes at least one group; it clears no mark. The model's filter must be off, so
// that row i is model row i. Each row is judged by its own source and target texts as shown. progress (when
// given) receives (step, total, 1) while rows are tested and (-1, 0, 0) at the end; stop (when given) is asked
// between rows, and a run it stops sets no mark.
CustomFilterResult ApplyCustomFilter(CTmxModel& model, CItemList& lines, const TmxProgress& progress = {},
                                     const std::function<bool()>& stop = {});

// Sets (flag not 0) or clears MarkBit of row r's mark word, keeping its other bits; nothing when the row's mark
// reads -1 (no such row).
void SetUnitMark(CTmxModel& model, int r, int flag);
