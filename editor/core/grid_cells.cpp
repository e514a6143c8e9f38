// What the cells of the page show beyond their texts: the cut of a long text and the width of the row-number
// column.
#include "editor/core/grid_view.h"

#include "tmx/model.h"

void CutForCell(CStrW& text) {
    if (text.GetLength() <= kCellShownUnits)
        return;
    int keep = kCellShownUnits;
    // The first unit of a surrogate pair goes with its partner.
    if (const char16_t last = text.GetAt(keep - 1); last >= 0xD800 && last <= 0xDBFF)
        --keep;
    // A new string, so that the long text's buffer goes.
    CStrW cut(text.GetBuffer(), 0, keep);
    cut.Append(u"\u2026");
    text = std::move(cut);
}

void GridView::CellShownText(int g, int c, CStrW& out) const {
    // A segment is read only as far as the cell shows it (one unit more tells that it goes on).
    if (const int v = ViewRowOfGridRow(g); v >= 0 && (c == 1 || c == 2))
        Model()->GetViewRowTextHead(v, c == 2, kCellShownUnits + 1, out);
    else
        CellText(g, c, out);
    CutForCell(out);
}

int GridView::NumberColumnWidth() const {
    CStrW largest;
    largest.Format(u"%d", std::max(state_.FirstRow + state_.PageRows, 1));
    const CTmxModel* m = Model();
    const bool mark = m && m->FilterActive == 1 && state_.PageRows > 0;
    return ports_.grid->TextWidth(largest) + 2 * kNumberMargin + (mark ? kFilterMarkWidth : 0);
}
