/*
 * Formats the page's row range, e.g. FirstRow 0, PageRows 50 and TotalRows 120 give "1 - 50 of
 * 120".
 */
#include "editor/core/status_text.h"

CStrW RowRangeText(const AppState& state) {
    CStrW text;
    if (state.TotalRows != 0)
        text.Format(u"%d - %d of %d", state.FirstRow + 1, state.FirstRow + state.PageRows, state.TotalRows);
    return text;
}
