/*
 * Turns a go-to-line entry into a view row and pages the row window from the scroll-pages track
 * bar. MulDiv scales both ways: PositionOf maps FirstRow to a thumb position, and OnTick maps a
 * requested position back to a first row. OnThumbMoved records a request, OnTick serves it only
 * once the thumb has rested kStillMs, and Sync, called after each fill, sets the shown and
 * requested positions to the row window again.
 */
#include "editor/core/paging.h"

#include <algorithm>
#include <cstdlib>

#include "editor/core/app_state.h"
#include "editor/core/grid_view.h"

namespace {

// a * b / c rounded to the nearest integer, halves away from zero; 0 for c = 0.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return 0;
    const int64_t p = int64_t{a} * b;
    // The sign is worked out apart from the magnitudes so that halves round away from zero:
    // MulDiv(1, 100, 3) is (100 + 1) / 3 = 33, MulDiv(2, 100, 3) is 67, and MulDiv(-2, 100, 3) is
    // -67.
    const int64_t q = (p < 0) != (c < 0) ? -((std::abs(p) + std::abs(int64_t{c}) / 2) / std::abs(int64_t{c}))
                                         : (std::abs(p) + std::abs(int64_t{c}) / 2) / std::abs(int64_t{c});
    return int(q);
}

} // namespace

namespace gotoline {

CStrW Label(int totalRows) { return CStrW().Format(u"Line Number (1 - %d):", totalRows); }

// OnTick selects grid row 1 for the first row of the page, so FirstRow + CurRow is a 1-based line
// number; with no current row (-1) this is FirstRow + 1.
int Proposed(const AppState& state) { return state.FirstRow + (state.CurRow != -1 ? state.CurRow : 1); }

int TargetRow(const CStrW& text, int totalRows) {
    const char16_t* p = text.GetBuffer();
    const int n = text.GetLength();
    int line = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < u'0' || p[i] > u'9')
            return -1;
        line = line * 10 + (p[i] - u'0');
        // The check after each digit keeps line below 10 * totalRows + 10. With totalRows 5, "7"
        // gives -1; leading zeros pass, so "03" gives view row 2.
        if (line > totalRows)
            return -1; // also before a long number overflows
    }
    // Empty text and "0" both give -1.
    return n > 0 && line >= 1 ? line - 1 : -1;
}

CStrW RangeMessage(int totalRows) { return CStrW().Format(u"Please enter a number between 1 and %d.", totalRows); }

} // namespace gotoline

void GoToTargetRow(GridView& view) {
    if (view.State().TotalRows > 0 && view.ViewRowCount() > 0)
        view.ShowViewRow(view.State().TargetRow);
}

int ScrollPager::TrackRange(int totalRows, int pageRows) {
    // For example, 50,000 rows at 40 per page make 1,250 pages, so the track gets 1000 positions.
    return pageRows > 0 && totalRows / pageRows > 100 ? 1000 : 100;
}

int ScrollPager::PositionOf(const AppState& s) {
    return s.TotalRows > 0 ? MulDiv(s.FirstRow, TrackRange(s.TotalRows, s.PageRows), s.TotalRows) : 0;
}

void ScrollPager::OnThumbMoved(int position, uint32_t now) {
    // Compared with the position shown, so that dragging back to it drops a pending request.
    requestPos_ = position;
    if (position != shownPos_) {
        idle_ = false;
        moveTick_ = now;
    }
}

int ScrollPager::Sync(const AppState& s, int thumb) {
    const int range = TrackRange(s.TotalRows, s.PageRows);
    int shown = PositionOf(s);
    // On the last page, rounding can give a position short of range; keeping range when the thumb
    // already stands there stops the thumb from jumping back.
    if (s.FirstRow >= s.TotalRows - s.PageRows && thumb == range)
        shown = range;
    requestPos_ = shownPos_ = shown;
    idle_ = true;
    return shown;
}

bool ScrollPager::OnTick(GridView& view, uint32_t now) {
    AppState& s = view.State();
    if (s.TotalRows == 0 || idle_ || requestPos_ == shownPos_)
        return false;
    // The unsigned subtraction still measures the interval when the tick count wraps.
    if (now - moveTick_ < kStillMs)
        return false;
    const int n = view.ViewRowCount();
    const int steps = TrackRange(s.TotalRows, s.PageRows);
    const int q = requestPos_;
    // The request counts as served before the row count is checked, so an empty view is not
    // retried on every tick.
    idle_ = true;
    shownPos_ = requestPos_;
    moveTick_ = now;
    if (n <= 0)
        return false;
    int first = 0, select = 1;
    if (q <= 0) {
        first = 0;
    } else if (q >= steps) {
        first = n - s.PageRows;
        select = s.PageRows;
    } else {
        // For example, q 500 of 1000 steps over 10,000 rows gives row 5,000; the cap keeps the
        // last page full.
        first = std::min(MulDiv(q, s.TotalRows, steps), n - s.PageRows);
    }
    if (first == s.FirstRow)
        return false;
    view.SaveColumnWidths();
    s.FirstRow = first;
    view.FillGrid(false);
    view.Ports().grid->SelectCell(select, s.CurCol);
    s.PrevRow = s.CurRow;
    s.CurRow = select;
    view.RefreshDetail();
    view.Ports().grid->Refresh();
    // The fill moved the thumb to the row window; the request stays what the user chose.
    shownPos_ = requestPos_ = q;
    return true;
}
